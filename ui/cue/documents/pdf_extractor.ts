// PDF text: the page text items from the PDF library, else the stream fallback. The library
// parses in its own worker, and the fallback runs in the document worker, both loaded from the
// bundle itself (the page's policy allows workers only from 'self'), so a large or hostile file
// never blocks the overlay; both stop at the document's time budget.
import { lazyModule } from "../../core/lazy_module";
import { joinPages, pageText, type PositionedItem } from "./pdf_lines";
import { UnreadableDocumentError } from "./unreadable_document";
import { deadlineFrom, extractInWorker } from "./worker_extraction";

export type ProgressHandler = (fraction: number) => void;

const loadPdfLibrary = lazyModule(async () => {
  const [library, worker] = await Promise.all([
    import("pdfjs-dist/legacy/build/pdf.mjs"),
    import("pdfjs-dist/legacy/build/pdf.worker.min.mjs?url"),
  ]);
  library.GlobalWorkerOptions.workerSrc = worker.default;
  return library;
});

const minimumText = 10;

async function textLayer(bytes: Uint8Array, deadline: number, onProgress?: ProgressHandler): Promise<string> {
  const library = await loadPdfLibrary();
  // The library takes ownership of the buffer it is given; keep the caller's bytes for the fallback.
  const task = library.getDocument({ data: bytes.slice(), useSystemFonts: true, isEvalSupported: false });
  let timer: ReturnType<typeof setTimeout> | undefined;
  const overdue = new Promise<never>((_, reject) => {
    timer = setTimeout(
      () => reject(new UnreadableDocumentError("reading took longer than the time budget")),
      Math.max(0, deadline - Date.now()),
    );
  });
  const read = async () => {
    const document = await task.promise;
    const pages: string[] = [];
    for (let number = 1; number <= document.numPages; number += 1) {
      const page = await document.getPage(number);
      const content = await page.getTextContent();
      pages.push(pageText(content.items as PositionedItem[]));
      page.cleanup();
      onProgress?.(number / document.numPages);
    }
    return joinPages(pages);
  };
  try {
    return await Promise.race([read(), overdue]);
  } finally {
    clearTimeout(timer);
    // Also ends the library's worker when the budget ran out mid-page.
    await task.destroy();
  }
}

export async function extractTextFromPdf(
  bytes: Uint8Array,
  onProgress?: ProgressHandler,
  deadline = deadlineFrom(),
): Promise<string> {
  try {
    const text = await textLayer(bytes, deadline, onProgress);
    if (text.length > minimumText) return text;
  } catch (error) {
    if (error instanceof UnreadableDocumentError) throw error;
    console.warn("[pdf-extractor] text layer unavailable, scanning streams:", error);
  }
  try {
    const text = await extractInWorker("pdf-streams", bytes, deadline, onProgress);
    return text.length > minimumText ? text : "";
  } catch (error) {
    if (error instanceof UnreadableDocumentError) throw error;
    console.warn("[pdf-extractor] Stream decompression failed:", error);
    return "";
  }
}
