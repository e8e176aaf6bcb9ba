// PDF files made for the extraction tests: one with a real text layer (written by jsPDF), one
// whose page shows almost nothing while its text sits in a stream only the fallback reads,
// and a damaged one.
import { zlibSync } from "fflate";
import { jsPDF } from "jspdf";

export function textLayerPdf(lines: string[][]): Uint8Array {
  const pdf = new jsPDF({ unit: "mm", format: "a4" });
  lines.forEach((page, index) => {
    if (index > 0) pdf.addPage();
    page.forEach((line, row) => pdf.text(line, 20, 30 + row * 10));
  });
  return new Uint8Array(pdf.output("arraybuffer"));
}

const latin1 = (text: string) => Uint8Array.from(text, (char) => char.charCodeAt(0) & 0xff);

function concat(parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let offset = 0;
  for (const part of parts) {
    out.set(part, offset);
    offset += part.length;
  }
  return out;
}

// A valid one-page PDF: the page draws "Short tx" (8 characters); an unreferenced compressed
// stream holds the real text.
export function streamOnlyPdf(hiddenContent: string): Uint8Array {
  const pageContent = "BT /F1 12 Tf 72 720 Td (Short tx) Tj ET";
  const hidden = zlibSync(latin1(hiddenContent));
  const objects: Uint8Array[] = [
    latin1("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"),
    latin1("2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"),
    latin1(
      "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>\nendobj\n",
    ),
    latin1(`4 0 obj\n<< /Length ${pageContent.length} >>\nstream\n${pageContent}\nendstream\nendobj\n`),
    latin1("5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n"),
    concat([
      latin1(`6 0 obj\n<< /Length ${hidden.length} /Filter /FlateDecode >>\nstream\n`),
      hidden,
      latin1("\nendstream\nendobj\n"),
    ]),
  ];
  const header = latin1("%PDF-1.4\n");
  const offsets: number[] = [];
  let position = header.length;
  for (const object of objects) {
    offsets.push(position);
    position += object.length;
  }
  const xref =
    `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n` +
    offsets.map((offset) => `${String(offset).padStart(10, "0")} 00000 n \n`).join("") +
    `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${position}\n%%EOF\n`;
  return concat([header, ...objects, latin1(xref)]);
}

export function damagedPdf(): Uint8Array {
  const bytes = new Uint8Array(4096);
  for (let index = 0; index < bytes.length; index += 1) bytes[index] = (index * 7919 + 13) % 256;
  bytes.set(latin1("%PDF-1.7\n1 0 obj\n<< /Type /Catalog"), 0);
  return bytes;
}
