// PDF files the tests hand to the page (a résumé, notes) and read back from it (a transcript),
// with the UI's own PDF writer and poppler's pdftotext.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { waitFor } from './app.mjs';
import { root } from './live_audio.mjs';

const { jsPDF } = await import(path.join(root, 'ui', 'node_modules', 'jspdf', 'dist', 'jspdf.node.min.js'));

// An A4 page with one line of text per entry, 10 mm apart.
export function makePdf(lines) {
  const pdf = new jsPDF({ unit: 'mm', format: 'a4' });
  lines.forEach((line, i) => pdf.text(line, 20, 30 + 10 * i));
  return Buffer.from(pdf.output('arraybuffer'));
}

// The text of a PDF as pdftotext reads it.
export function pdfText(file) {
  return execFileSync('pdftotext', [file, '-']).toString();
}

// The file named like `pattern` that lands in `folder`, once the web view has written it whole.
export async function downloadedPdf(folder, pattern, { timeoutMs = 15000 } = {}) {
  const file = await waitFor(
    () => {
      const names = fs.existsSync(folder) ? fs.readdirSync(folder) : [];
      const name = names.find((n) => pattern.test(n));
      return name ? path.join(folder, name) : null;
    },
    { what: `a download named like ${pattern} in ${folder}`, timeoutMs },
  );
  await waitFor(() => fs.statSync(file).size > 0 && fs.readFileSync(file).subarray(-8).toString().includes('EOF'), {
    what: `the whole of ${file}`,
  });
  return file;
}
