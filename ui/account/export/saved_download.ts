// Where a file the page downloaded ended up. In the app the shell saves the page's downloads
// into the desktop's download folder and then reports the saved path (or the failure); in
// preview mode the browser keeps that to itself, so the outcome stays unconfirmed.
import { isDesktop, listenShell, shellEvents, type DownloadSaved } from "../../core/bridge";

export type SaveOutcome =
  { kind: "saved"; path: string } | { kind: "failed"; error: string } | { kind: "unconfirmed" };

// The shell reports within moments of the file being written; past this the file is taken as
// handed over, without a path.
export const savedDownloadWaitMs = 10_000;

// The outcome an event gives for `fileName`, or null when it is about another download. A
// failure before the shell chose a name carries no name and is taken as this download's.
export function outcomeFor(event: DownloadSaved, fileName: string): SaveOutcome | null {
  if ("error" in event) {
    return event.requested === fileName || event.requested === ""
      ? { kind: "failed", error: event.error }
      : null;
  }
  return event.requested === fileName ? { kind: "saved", path: event.path } : null;
}

// Starts listening for the download of `fileName`; call it before starting the download.
export function watchSavedDownload(fileName: string, timeoutMs = savedDownloadWaitMs): Promise<SaveOutcome> {
  if (!isDesktop()) return Promise.resolve({ kind: "unconfirmed" });
  return new Promise((resolve) => {
    // Both are set before either can fire: events and the timer only arrive on later turns.
    const finish = (outcome: SaveOutcome) => {
      clearTimeout(timer);
      stop();
      resolve(outcome);
    };
    const timer = setTimeout(() => {
      console.warn(`[export] the shell did not report where ${fileName} was saved`);
      finish({ kind: "unconfirmed" });
    }, timeoutMs);
    const stop = listenShell(shellEvents.downloadSaved, (event) => {
      const outcome = outcomeFor(event, fileName);
      if (outcome) finish(outcome);
    });
  });
}
