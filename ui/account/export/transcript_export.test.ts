// The transcript export as the user reads it in the status line: in the app the shell draws and
// saves the file and names where (or says why it could not); in preview mode the browser
// downloads the page's own PDF and keeps its place to itself.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useStore } from "../../core/store";
import { installFakeBridge, removeFakeBridge } from "../../core/testing/fake_bridge";
import { exportLiveTranscript, exportSessionTranscript } from "./transcript_export";

vi.mock("../../core/telemetry", () => ({ reportEvent: vi.fn() }));

let clicked: string[] = [];

beforeEach(() => {
  clicked = [];
  useStore.setState({ turns: [] });
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
    clicked.push(this.download);
  });
  vi.stubGlobal(
    "URL",
    Object.assign(URL, { createObjectURL: () => "blob:halcyra://app/pdf", revokeObjectURL: () => {} }),
  );
});

afterEach(() => {
  removeFakeBridge();
  vi.restoreAllMocks();
});

describe("exporting in the app", () => {
  const saved = "/home/u/Downloads/halcyraai-transcript-2026-12-20 (1).pdf";
  const cases = [
    {
      name: "names the file the shell saved",
      shell: (args: Record<string, unknown> | undefined) => ({
        requested: args?.file_name,
        name: "halcyraai-transcript-2026-12-20 (1).pdf",
        path: saved,
      }),
      status: `Transcript saved · ${saved}`,
      kind: "ready",
    },
    {
      name: "reports a failed save as a failure, not as downloaded",
      shell: () => {
        throw new Error("Permission denied");
      },
      status: "Could not export transcript PDF",
      kind: "error",
    },
  ];

  it.each(cases)("$name", async ({ shell, status, kind }) => {
    const bridge = installFakeBridge({ export_transcript_pdf: shell });
    useStore.setState({
      turns: [
        { id: "t", timestamp: "10:00", source: "typed", transcript: "Привет", aiAnswer: "مرحبا" },
      ] as never,
    });
    await exportLiveTranscript();
    expect(useStore.getState().statusText).toBe(status);
    expect(useStore.getState().status).toBe(kind);
    // The shell draws the file: the page's own writer and download link are not used.
    expect(clicked).toEqual([]);
    const [args] = bridge.callsOf("export_transcript_pdf");
    expect(args?.file_name).toMatch(/^halcyraai-transcript-\d{4}-\d{2}-\d{2}\.pdf$/);
    expect(args?.document).toMatchObject({
      title: "Live session",
      turns: [{ heading: "Turn 1  ·  10:00  ·  typed", question: "Привет", user_text: "", answer: "مرحبا" }],
    });
  });

  it("sends a stored session under its own title and date", async () => {
    const bridge = installFakeBridge({
      export_transcript_pdf: () => ({ requested: "", name: "", path: "/p" }),
    });
    const result = await exportSessionTranscript({
      title: "Σύστημα",
      updated_at: "2026-12-19T23:30:00Z",
      turns: [{ interviewer_text: "Q", ai_answer: "A" }],
    });
    expect(result).toEqual({ ok: true, path: "/p" });
    expect(useStore.getState().statusText).toBe("Transcript saved · /p");
    const [args] = bridge.callsOf("export_transcript_pdf");
    expect(args?.file_name).toBe("halcyra-session-2026-12-19.pdf");
    expect(args?.document).toMatchObject({ title: "Σύστημα", turns: [{ question: "Q", answer: "A" }] });
  });
});

describe("exporting in preview mode", () => {
  it("downloads the page's PDF and says downloaded", async () => {
    expect(await exportLiveTranscript()).toEqual({ ok: true });
    expect(clicked).toEqual([expect.stringMatching(/^halcyraai-transcript-\d{4}-\d{2}-\d{2}\.pdf$/)]);
    expect(useStore.getState().statusText).toBe("Transcript PDF downloaded");
  });
});
