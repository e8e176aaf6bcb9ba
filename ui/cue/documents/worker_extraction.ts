// Runs one extraction in a document worker of its own, ended when it answers or when the time
// budget runs out (then the document is unreadable, and the worker is stopped mid-work).
import type { ExtractionKind, ExtractionMessage } from "./extraction_work";
import type { ProgressHandler } from "./pdf_extractor";
import { UnreadableDocumentError } from "./unreadable_document";

// Reading a document, all of its steps together, may take this long.
export const extractionBudgetMs = 15_000;

export function deadlineFrom(now = Date.now()): number {
  return now + extractionBudgetMs;
}

export function extractInWorker(
  kind: ExtractionKind,
  bytes: Uint8Array,
  deadline: number,
  onProgress?: ProgressHandler,
): Promise<string> {
  const worker = new Worker(new URL("./document_worker.ts", import.meta.url), { type: "module" });
  return new Promise<string>((resolve, reject) => {
    const finish = (outcome: () => void) => {
      clearTimeout(timer);
      worker.terminate();
      outcome();
    };
    const timer = setTimeout(
      () => finish(() => reject(new UnreadableDocumentError("reading took longer than the time budget"))),
      Math.max(0, deadline - Date.now()),
    );
    worker.onmessage = (event: MessageEvent<ExtractionMessage>) => {
      const message = event.data;
      if (message.type === "progress") onProgress?.(message.fraction);
      else if (message.type === "done") finish(() => resolve(message.text));
      else if (message.unreadable) finish(() => reject(new UnreadableDocumentError(message.reason)));
      else finish(() => reject(new Error(message.reason)));
    };
    worker.onerror = (event) =>
      finish(() => reject(new Error(event.message || "the document worker failed")));
    // A copy goes to the worker; the caller keeps its bytes.
    const copy = bytes.slice();
    worker.postMessage({ kind, bytes: copy }, [copy.buffer]);
  });
}
