// Hostile documents, made small: each once froze the overlay or exhausted memory. Used by the
// extraction tests; the shell's end-to-end test builds the same shapes.
import { strToU8, zipSync, zlibSync } from "fflate";

const latin1 = (text: string) => Uint8Array.from(text, (char) => char.charCodeAt(0) & 0xff);

export function docxOf(documentXml: Uint8Array | string): Uint8Array {
  const xml = typeof documentXml === "string" ? strToU8(documentXml) : documentXml;
  return zipSync({ "[Content_Types].xml": strToU8("<Types/>"), "word/document.xml": xml }, { level: 9 });
}

// 60,000 paragraphs that never close: under a kilobyte compressed.
export function unclosedParagraphsDocx(): Uint8Array {
  return docxOf("<w:document><w:body>" + "<w:p>".repeat(60_000));
}

// A document part that inflates to `megabytes` of text runs from a few hundred kilobytes.
export function zipBombDocx(megabytes = 40): Uint8Array {
  const run = strToU8("<w:p><w:r><w:t>aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa</w:t></w:r></w:p>");
  const xml = new Uint8Array(megabytes * 1024 * 1024);
  for (let offset = 0; offset + run.length <= xml.length; offset += run.length) xml.set(run, offset);
  return docxOf(xml);
}

// A DOCX cut off in the middle of its document part.
export function truncatedDocx(): Uint8Array {
  const whole = docxOf(
    "<w:document><w:body>" +
      "<w:p><w:r><w:t>Experience with payments and queues</w:t></w:r></w:p>".repeat(2000),
  );
  return whole.subarray(0, Math.floor(whole.length * 0.7));
}

function pdfWithStreams(streams: Uint8Array[]): Uint8Array {
  const parts: Uint8Array[] = [latin1("%PDF-1.4\n")];
  streams.forEach((data, index) => {
    parts.push(latin1(`${index + 1} 0 obj\n<< /Length ${data.length} /Filter /FlateDecode >>\nstream\n`));
    parts.push(data);
    parts.push(latin1("\nendstream\nendobj\n"));
  });
  parts.push(latin1("%%EOF\n"));
  const out = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

// 180 KB of text markers and strings that never end, in a stream only the fallback reads.
export function unterminatedMarkersPdf(): Uint8Array {
  const content = "BT (".repeat(45_000);
  return pdfWithStreams([latin1(content)]);
}

// A stream that inflates to `megabytes` of text objects.
export function streamBombPdf(megabytes = 40): Uint8Array {
  const object = latin1("BT (aaaaaaaaaaaaaaaa) Tj ET\n");
  const content = new Uint8Array(megabytes * 1024 * 1024);
  for (let offset = 0; offset + object.length <= content.length; offset += object.length)
    content.set(object, offset);
  return pdfWithStreams([zlibSync(content, { level: 9 })]);
}
