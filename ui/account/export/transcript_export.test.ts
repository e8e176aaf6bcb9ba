// The settings menu's transcript export as the user reads it in the status line: in the app the
// shell reports where it saved the file (or why it could not), in preview mode the browser keeps
// the file to itself.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DownloadSaved } from "../../core/bridge";
import { useStore } from "../../core/store";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../../core/testing/fake_bridge";
import { savedDownloadWaitMs } from "./saved_download";
import { exportLiveTranscript } from "./transcript_export";

vi.mock("../../core/telemetry", () => ({ reportEvent: vi.fn() }));

// What the shell sends once the page's link was clicked, given the name the page asked for.
type ShellAnswer = (requested: string) => DownloadSaved[];

let clicked: string[] = [];

// The page's download link: records the name and lets the fake shell answer on a later turn,
// as the real one does once the file is written.
function onDownloadClick(bridge: FakeBridge | null, answer: ShellAnswer) {
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
    const requested = this.download;
    clicked.push(requested);
    if (bridge) {
      setTimeout(() => {
        for (const event of answer(requested)) bridge.emit("halcyra-download-saved", event);
      }, 0);
    }
  });
}

beforeEach(() => {
  clicked = [];
  useStore.setState({ turns: [] });
  vi.stubGlobal(
    "URL",
    Object.assign(URL, { createObjectURL: () => "blob:halcyra://app/pdf", revokeObjectURL: () => {} }),
  );
});

afterEach(() => {
  removeFakeBridge();
  vi.useRealTimers();
});

describe("exporting the live transcript in the app", () => {
  const saved = "/home/u/Downloads/halcyraai-transcript-2026-12-20 (1).pdf";
  const cases: { name: string; answer: ShellAnswer; status: string; kind: string }[] = [
    {
      name: "names the file the shell saved",
      answer: (requested) => [{ requested, name: "halcyraai-transcript-2026-12-20 (1).pdf", path: saved }],
      status: `Transcript saved · ${saved}`,
      kind: "ready",
    },
    {
      name: "ignores another download's news and waits for its own",
      answer: (requested) => [
        { requested: "halcyra-session-2026-01-01.pdf", name: "x.pdf", path: "/elsewhere/x.pdf" },
        { requested: "halcyra-session-2026-01-01.pdf", error: "Disk full" },
        { requested, name: requested, path: `/d/${requested}` },
      ],
      status: "Transcript saved · /d/halcyraai-transcript-",
      kind: "ready",
    },
    {
      name: "reports a failed save as a failure, not as downloaded",
      answer: (requested) => [{ requested, error: "Error opening file: Permission denied" }],
      status: "Could not export transcript PDF",
      kind: "error",
    },
    {
      name: "takes a failure before the shell chose a name as its own",
      answer: () => [{ requested: "", error: "Download was cancelled" }],
      status: "Could not export transcript PDF",
      kind: "error",
    },
  ];

  it.each(cases)("$name", async ({ answer, status, kind }) => {
    onDownloadClick(installFakeBridge(), answer);
    await exportLiveTranscript();
    expect(clicked).toEqual([expect.stringMatching(/^halcyraai-transcript-\d{4}-\d{2}-\d{2}\.pdf$/)]);
    expect(useStore.getState().statusText.startsWith(status)).toBe(true);
    expect(useStore.getState().status).toBe(kind);
  });

  it("says downloaded, without a path, when the shell never reports the file", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"], shouldAdvanceTime: true });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    onDownloadClick(installFakeBridge(), () => []);
    const done = exportLiveTranscript();
    await vi.waitFor(() => expect(clicked).toHaveLength(1));
    await vi.advanceTimersByTimeAsync(savedDownloadWaitMs);
    expect(await done).toEqual({ ok: true });
    expect(useStore.getState().statusText).toBe("Transcript PDF downloaded");
    expect(warn).toHaveBeenCalledWith(expect.stringMatching(/did not report where halcyraai-transcript-/));
  });
});

describe("exporting the live transcript in preview mode", () => {
  it("says downloaded at once, as the browser keeps the file's place to itself", async () => {
    onDownloadClick(null, () => []);
    expect(await exportLiveTranscript()).toEqual({ ok: true });
    expect(clicked).toHaveLength(1);
    expect(useStore.getState().statusText).toBe("Transcript PDF downloaded");
  });
});
