// For tests, where the page has no workers: the document worker's own answer, given on the
// test's thread a turn after the request, and dropped once the worker was stopped.
import { answerRequest, type ExtractionMessage, type ExtractionRequest } from "./extraction_work";

export class InProcessWorker {
  static started: InProcessWorker[] = [];
  onmessage: ((event: MessageEvent<ExtractionMessage>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  terminated = false;

  constructor() {
    InProcessWorker.started.push(this);
  }

  postMessage(request: ExtractionRequest): void {
    setTimeout(() => {
      void answerRequest(request, (message) => {
        if (!this.terminated) this.onmessage?.({ data: message } as MessageEvent<ExtractionMessage>);
      });
    }, 0);
  }

  terminate(): void {
    this.terminated = true;
  }
}

// A worker that never answers, as one stuck in a file would.
export class SilentWorker extends InProcessWorker {
  override postMessage(): void {}
}
