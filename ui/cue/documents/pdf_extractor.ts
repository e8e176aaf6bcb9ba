// PDF text: the page text items from the PDF library, else the stream fallback. The library
// parses in its own worker, loaded from the bundle itself (the page's policy allows workers
// only from 'self'), so a large file never blocks the overlay.
import { lazyModule } from "../../core/lazy_module";
import { joinPages, pageText, type PositionedItem } from "./pdf_lines";
import { extractStreamText } from "./pdf_stream_fallback";
import { loadInflaters } from "./zip_library";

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

async function textLayer(bytes: Uint8Array, onProgress?: ProgressHandler): Promise<string> {
  const library = await loadPdfLibrary();
  // The library takes ownership of the buffer it is given; keep the caller's bytes for the fallback.
  const task = library.getDocument({ data: bytes.slice(), useSystemFonts: true, isEvalSupported: false });
  try {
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
  } finally {
    await task.destroy();
  }
}

export async function extractTextFromPdf(bytes: Uint8Array, onProgress?: ProgressHandler): Promise<string> {
  try {
    const text = await textLayer(bytes, onProgress);
    if (text.length > minimumText) return text;
  } catch (error) {
    console.warn("[pdf-extractor] text layer unavailable, scanning streams:", error);
  }
  try {
    const text = await extractStreamText(bytes, await loadInflaters(), onProgress);
    return text.length > minimumText ? text : "";
  } catch (error) {
    console.warn("[pdf-extractor] Stream decompression failed:", error);
    return "";
  }
}
