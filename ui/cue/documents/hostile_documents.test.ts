// Documents that once froze the overlay or exhausted memory: each is read off the page's thread,
// in one pass, within the inflated-size cap, and ends with a message for the attachment.
import { strToU8 } from "fflate";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useStore } from "../../core/store";
import { attachContextFile } from "./attach_context";
import { documentXmlParagraphs } from "./docx_text";
import { runExtraction } from "./extraction_work";
import {
  docxOf,
  streamBombPdf,
  truncatedDocx,
  unclosedParagraphsDocx,
  unterminatedMarkersPdf,
  zipBombDocx,
} from "./hostile_fixtures";
import { InProcessWorker, SilentWorker } from "./in_process_worker";
import { textObjectStrings } from "./pdf_stream_fallback";
import { unreadableDocumentText } from "./unreadable_document";
import { extractInWorker, extractionBudgetMs } from "./worker_extraction";

function file(name: string, bytes: Uint8Array) {
  return { name, arrayBuffer: async () => bytes.slice().buffer };
}

beforeEach(() => {
  InProcessWorker.started = [];
  vi.stubGlobal("Worker", InProcessWorker);
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("hostile documents", () => {
  const couldNotExtract = (name: string) =>
    `Could not extract text from ${name}. Please ensure the file is valid.`;
  it.each([
    ["unclosed.docx", unclosedParagraphsDocx, couldNotExtract("unclosed.docx")],
    ["bomb.docx", () => zipBombDocx(), unreadableDocumentText],
    ["cut.docx", truncatedDocx, unreadableDocumentText],
    ["bomb.pdf", () => streamBombPdf(), unreadableDocumentText],
    ["markers.pdf", unterminatedMarkersPdf, couldNotExtract("markers.pdf")],
  ])("%s ends with its message on the attachment, read in a worker", async (name, make, message) => {
    const outcome = await attachContextFile(file(name, make()));
    expect(outcome).toEqual({ ok: false, message });
    expect([useStore.getState().status, useStore.getState().statusText]).toEqual([
      "error",
      `Could not read ${name}`,
    ]);
    expect(InProcessWorker.started.length).toBeGreaterThan(0);
    expect(InProcessWorker.started.every((worker) => worker.terminated)).toBe(true);
  });

  it("stops a worker that runs past the time budget and calls the document unreadable", async () => {
    vi.useFakeTimers();
    vi.stubGlobal("Worker", SilentWorker);
    const reading = extractInWorker("docx", docxOf("<w:p/>"), Date.now() + extractionBudgetMs);
    const failed = expect(reading).rejects.toThrow(unreadableDocumentText);
    await vi.advanceTimersByTimeAsync(extractionBudgetMs);
    await failed;
    expect(InProcessWorker.started.at(-1)?.terminated).toBe(true);
  });

  it("reads a text layer that inflates under the cap", async () => {
    const text = await runExtraction({ kind: "docx", bytes: zipBombDocx(2) }, () => {});
    expect(text.startsWith("aaaa")).toBe(true);
  });
});

describe("DOCX paragraphs", () => {
  it.each([
    [
      "a text box keeps its text and the paragraph around it goes on after the box",
      "<w:p><w:r><w:t>Before the box </w:t></w:r><w:r><mc:AlternateContent><mc:Choice><w:drawing><wps:txbx><w:txbxContent>" +
        "<w:p><w:r><w:t>Inside the box</w:t></w:r></w:p></w:txbxContent></wps:txbx></w:drawing></mc:Choice>" +
        "<mc:Fallback><w:pict><v:textbox><w:txbxContent><w:p><w:r><w:t>Inside the box</w:t></w:r></w:p>" +
        "</w:txbxContent></v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r><w:r><w:t>and after it.</w:t></w:r></w:p>" +
        "<w:p><w:r><w:t>Next paragraph</w:t></w:r></w:p>",
      ["Inside the box", "Before the box and after it.", "Next paragraph"],
    ],
    [
      "tab stops of the paragraph's settings are not tabs of its text",
      '<w:p><w:pPr><w:tabs><w:tab w:val="left" w:pos="720"/></w:tabs></w:pPr><w:r><w:t>A</w:t><w:tab/><w:t>B</w:t></w:r></w:p>',
      ["A\tB"],
    ],
    [
      "runs outside any paragraph make one",
      "<w:r><w:t>Loose</w:t><w:br/><w:t>text</w:t></w:r>",
      ["Loose\ntext"],
    ],
    ["a paragraph that never closes ends with the part", "<w:p><w:r><w:t>Unfinished", ["Unfinished"]],
  ])("%s", (_name, xml, paragraphs) => {
    expect(documentXmlParagraphs(xml)).toEqual(paragraphs);
  });
});

describe("PDF text objects", () => {
  it.each([
    ["a string that never closes ends the scan", "(Kept) Tj (never closed Tj", ["Kept"]],
    ["nested parentheses and escapes stay inside", "(a (b) \\) c) Tj", ["a (b) ) c"]],
    ["an array with kerning", "[(Ka) -120 (fka)] TJ", ["Kafka"]],
    ["a comment is skipped", "% (not shown) Tj\n(shown) Tj", ["shown"]],
    ["hex strings keep printable bytes", "<48690A> Tj", ["Hi"]],
  ])("%s", (_name, body, strings) => {
    expect(textObjectStrings(body)).toEqual(strings);
  });

  it("reads a text object whose ET never comes", async () => {
    const bytes = strToU8("1 0 obj\n<< >>\nstream\nBT (Open ended) Tj (and more) Tj\nendstream\n");
    expect(await runExtraction({ kind: "pdf-streams", bytes }, () => {})).toBe("Open ended and more");
  });
});
