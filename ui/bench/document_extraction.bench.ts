// Reading a normal 20-page document as the overlay does when one is attached: a PDF through the
// PDF library's text layer and our line joining, a DOCX through the capped streaming unzip and
// the one-pass paragraph scan. Each beside a reference measured in the same run: poppler's
// pdftotext on the same PDF, and unzipping the same DOCX in one call without any text work.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { strToU8, unzipSync, zipSync } from "fflate";
import { jsPDF } from "jspdf";
import { getDocument } from "pdfjs-dist/legacy/build/pdf.mjs";
import { runExtraction } from "../cue/documents/extraction_work";
import { joinPages, pageText, type PositionedItem } from "../cue/documents/pdf_lines";

const pages = 20;
const linesPerPage = 45;
const line = (page: number, row: number) =>
  `Page ${page + 1}, line ${row + 1}: led the payments platform migration, queues, retries and idempotency keys.`;

function pdfBytes(): Uint8Array {
  const pdf = new jsPDF({ unit: "mm", format: "a4" });
  pdf.setFontSize(9);
  for (let page = 0; page < pages; page += 1) {
    if (page > 0) pdf.addPage();
    for (let row = 0; row < linesPerPage; row += 1) pdf.text(line(page, row), 12, 14 + row * 6);
  }
  return new Uint8Array(pdf.output("arraybuffer"));
}

function docxBytes(): Uint8Array {
  let body = "";
  for (let page = 0; page < pages; page += 1) {
    for (let row = 0; row < linesPerPage; row += 1) {
      body += `<w:p><w:pPr><w:pStyle w:val="Normal"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">${line(page, row)}</w:t></w:r></w:p>`;
    }
    body += '<w:p><w:r><w:br w:type="page"/></w:r></w:p>';
  }
  const xml = `<?xml version="1.0"?><w:document><w:body>${body}</w:body></w:document>`;
  return zipSync({ "[Content_Types].xml": strToU8("<Types/>"), "word/document.xml": strToU8(xml) });
}

async function pdfText(bytes: Uint8Array): Promise<string> {
  const task = getDocument({ data: bytes.slice(), useSystemFonts: true, isEvalSupported: false });
  const document = await task.promise;
  const texts: string[] = [];
  for (let number = 1; number <= document.numPages; number += 1) {
    const page = await document.getPage(number);
    texts.push(pageText((await page.getTextContent()).items as PositionedItem[]));
    page.cleanup();
  }
  await task.destroy();
  return joinPages(texts);
}

async function median(times: number, step: () => Promise<unknown> | unknown): Promise<number> {
  const samples: number[] = [];
  for (let i = 0; i < times; i += 1) {
    const start = performance.now();
    await step();
    samples.push(performance.now() - start);
  }
  samples.sort((a, b) => a - b);
  return samples[Math.floor(samples.length / 2)] as number;
}

const pdf = pdfBytes();
const docx = docxBytes();
const folder = mkdtempSync(join(tmpdir(), "halcyra-extraction-bench-"));
const pdfFile = join(folder, "twenty-pages.pdf");
writeFileSync(pdfFile, pdf);

const pdfCheck = await pdfText(pdf);
const docxCheck = await runExtraction({ kind: "docx", bytes: docx }, () => {});
for (const text of [pdfCheck, docxCheck]) {
  if (!text.includes(line(pages - 1, linesPerPage - 1))) {
    console.error("the benchmark's document did not read back whole");
    process.exit(1);
  }
}

const runs = 15;
const pdfMs = await median(runs, () => pdfText(pdf));
const popplerMs = await median(runs, () => execFileSync("pdftotext", [pdfFile, "-"]));
const docxMs = await median(runs, () => runExtraction({ kind: "docx", bytes: docx }, () => {}));
const unzipMs = await median(runs, () => unzipSync(docx));
rmSync(folder, { recursive: true, force: true });

console.log(
  `20-page PDF (${pdf.length} bytes): ${pdfMs.toFixed(1)} ms; pdftotext ${popplerMs.toFixed(1)} ms`,
);
console.log(
  `20-page DOCX (${docx.length} bytes): ${docxMs.toFixed(1)} ms; unzip alone ${unzipMs.toFixed(1)} ms`,
);
const figures = [
  {
    id: "documents.pdf",
    value: pdfMs,
    unit: "ms",
    notes: [
      `${pdf.length.toLocaleString("en-US")} bytes, ${pdfCheck.length.toLocaleString("en-US")} characters`,
    ],
    references: [
      { id: "pdftotext", what: "poppler's pdftotext on the same file (a process)", value: popplerMs },
    ],
  },
  {
    id: "documents.docx",
    value: docxMs,
    unit: "ms",
    notes: [
      `${docx.length.toLocaleString("en-US")} bytes, ${docxCheck.length.toLocaleString("en-US")} characters`,
    ],
    references: [{ id: "unzip", what: "unzipping the same file in one call, no text work", value: unzipMs }],
  },
];
for (const figure of figures) console.log(`BENCH ${JSON.stringify(figure)}`);
