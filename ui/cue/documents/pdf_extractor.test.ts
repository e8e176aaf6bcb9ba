// @vitest-environment node
// The PDF library runs for real here, on files made for the test.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { extractDocumentText } from "./extract_document";
import { extractTextFromPdf } from "./pdf_extractor";
import { InProcessWorker } from "./in_process_worker";
import { damagedPdf, streamOnlyPdf, textLayerPdf } from "./pdf_fixtures";

// The stream fallback's worker, run on the test's thread.
beforeEach(() => {
  vi.stubGlobal("Worker", InProcessWorker);
});

vi.mock("pdfjs-dist/legacy/build/pdf.worker.min.mjs?url", () => ({
  default: new URL("../../node_modules/pdfjs-dist/legacy/build/pdf.worker.min.mjs", import.meta.url).href,
}));

function file(name: string, bytes: Uint8Array) {
  return { name, arrayBuffer: async () => bytes.slice().buffer };
}

describe("PDF extraction", () => {
  it("reads the text layer with a line per row and a blank line between pages", async () => {
    const bytes = textLayerPdf([["First line of page one", "Second line"], ["Page two text"]]);
    expect(await extractTextFromPdf(bytes)).toBe("First line of page one\nSecond line\n\nPage two text");
  });

  it("falls back to the stream scan when the text layer yields 8 characters", async () => {
    const hidden = "BT /F1 10 Tf (Senior engineer, payments) Tj [(Ka) -120 (fka) 30 (\\(Kraft\\))] TJ ET";
    const text = await extractTextFromPdf(streamOnlyPdf(hidden));
    expect(text).toContain("Senior engineer, payments Kafka(Kraft)");
  });

  it("gives the unreadable-file message for a damaged PDF instead of hanging", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await expect(extractDocumentText(file("broken.pdf", damagedPdf()))).rejects.toThrow(
      "Could not extract text from broken.pdf. Please ensure the file is valid.",
    );
    expect(warn.mock.calls.some((call) => String(call[0]).startsWith("[pdf-extractor]"))).toBe(true);
  });
});
