// The document worker: reads one file off the page's thread, so a large or hostile file never
// freezes the overlay, and the page can stop it when it runs past its time budget.
import { answerRequest, type ExtractionMessage, type ExtractionRequest } from "./extraction_work";

self.onmessage = (event: MessageEvent<ExtractionRequest>) =>
  void answerRequest(event.data, (message: ExtractionMessage) => self.postMessage(message));
