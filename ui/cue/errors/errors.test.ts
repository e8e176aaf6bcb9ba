import { describe, expect, it } from "vitest";
import { catalogue, findRow } from "./catalogue";
import { diagnosticsText, messageShown, supportDraft } from "./diagnostics";

describe("findRow", () => {
  it.each([
    ["Your session has expired. Please sign in again.", undefined, "HY-AUTH-001"],
    ["The microphone took too long", undefined, "HY-NET-002"],
    ["Your session has expired.", "context_missing", "HY-CTX-001"],
    ["anything", "HY-CAP-001", "HY-CAP-001"],
    ["Failed to fetch", "some_new_code", "HY-NET-001"],
    ["The answer connection was interrupted. Please retry.", "stream_interrupted", "HY-CUE-004"],
    ["The AI service did not return a cue.", "", "HY-CUE-001"],
    ["Something odd", null, "HY-UNK-000"],
  ])("%j with server code %j is %s", (message, code, expected) => {
    expect(findRow(message, code).code).toBe(expected);
  });

  it("keeps every code unique and ends with the unknown row", () => {
    expect(new Set(catalogue.map((row) => row.code)).size).toBe(catalogue.length);
    expect(catalogue.at(-1)!.code).toBe("HY-UNK-000");
  });
});

describe("diagnostics", () => {
  const at = new Date("2026-01-02T03:04:05.000Z");
  it("keeps only safe characters of the request id", () => {
    expect(diagnosticsText("HY-NET-001", "ab c/12", "Linux x86_64", at)).toBe(
      [
        "HalcyraAI diagnostics",
        "code: HY-NET-001",
        "request_id: abc12",
        "app_version: 6.0.0",
        "time: 2026-01-02T03:04:05.000Z",
        "platform: Linux x86_64",
      ].join("\n"),
    );
    expect(diagnosticsText("HY-UNK-000", null, "", at)).toContain(
      "request_id: -\napp_version: 6.0.0\ntime: 2026-01-02T03:04:05.000Z\nplatform: -",
    );
  });

  it("drops the reference from the shown message and builds the support draft", () => {
    const shown = messageShown("The answer connection was interrupted. Please retry. Reference: HY-1234");
    expect(shown).toBe("The answer connection was interrupted. Please retry.");
    const row = findRow(shown, "stream_interrupted");
    const draft = supportDraft(row, "DIAG", shown, "stream_interrupted", {
      status: "error",
      statusText: "Something went wrong.",
      sttStatus: "error",
      sttError: "closed",
      invisible: false,
      language: "en",
      compact: false,
    });
    expect(draft.subject).toBe("HY-CUE-004 Answer connection interrupted");
    expect(draft.message.split("\n")).toEqual([
      "DIAG",
      "title: Answer connection interrupted",
      "area: Cue",
      "message: The answer connection was interrupted. Please retry.",
      `fix: ${row.fix}`,
      "server_code: stream_interrupted",
      "status: error — Something went wrong.",
      "speech: error (closed)",
      "invisible: off",
      "language: en",
      "compact: no",
      "What I was doing:",
    ]);
  });
});
