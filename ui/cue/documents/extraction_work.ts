// What the document worker does with one file: the extractions that inflate and scan the
// file's bytes, each within the document's inflated-size cap.
import { cappedInflate, cappedUnzlib, InflateBudget } from "./capped_inflate";
import { extractTextFromDoc } from "./doc_extractor";
import { extractTextFromDocx } from "./docx_extractor";
import { extractStreamText, type Inflaters } from "./pdf_stream_fallback";
import { UnreadableDocumentError } from "./unreadable_document";

export type ExtractionKind = "docx" | "doc" | "pdf-streams";

export interface ExtractionRequest {
  kind: ExtractionKind;
  bytes: Uint8Array;
}

// Messages from the worker: progress as a fraction, then the text or why there is none.
export type ExtractionMessage =
  | { type: "progress"; fraction: number }
  | { type: "done"; text: string }
  | { type: "failed"; unreadable: boolean; reason: string };

export function cappedInflaters(budget: InflateBudget): Inflaters {
  return {
    unzlib: (data) => cappedUnzlib(data, budget),
    inflate: (data) => cappedInflate(data, budget),
  };
}

export async function runExtraction(
  request: ExtractionRequest,
  onProgress: (fraction: number) => void,
): Promise<string> {
  const budget = new InflateBudget();
  switch (request.kind) {
    case "docx":
      return extractTextFromDocx(request.bytes, budget);
    case "doc":
      return extractTextFromDoc(request.bytes);
    case "pdf-streams":
      return extractStreamText(request.bytes, cappedInflaters(budget), onProgress);
  }
}

// One request answered through `post`: progress, then the text or the failure.
export async function answerRequest(
  request: ExtractionRequest,
  post: (message: ExtractionMessage) => void,
): Promise<void> {
  try {
    const text = await runExtraction(request, (fraction) => post({ type: "progress", fraction }));
    post({ type: "done", text });
  } catch (error) {
    const unreadable = error instanceof UnreadableDocumentError;
    post({ type: "failed", unreadable, reason: unreadable ? error.reason : String(error) });
  }
}
