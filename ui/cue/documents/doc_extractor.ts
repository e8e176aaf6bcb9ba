// Legacy Word (.doc) text: the printable runs of the binary file. Large files are read in
// slices with a pause between them, so the overlay stays responsive.

const runPattern = /[A-Za-z0-9 ,.'\-:]{8,}/g;
const maximumRuns = 150;
const sliceBytes = 256 * 1024;

function printable(bytes: Uint8Array): string {
  const codes: number[] = [];
  for (const byte of bytes) if (byte >= 32 && byte <= 126) codes.push(byte);
  let out = "";
  for (let index = 0; index < codes.length; index += 8192) {
    out += String.fromCharCode(...codes.slice(index, index + 8192));
  }
  return out;
}

export async function extractTextFromDoc(bytes: Uint8Array): Promise<string> {
  let text = "";
  for (let offset = 0; offset < bytes.length; offset += sliceBytes) {
    text += printable(bytes.subarray(offset, offset + sliceBytes));
    if ((text.match(runPattern)?.length ?? 0) > maximumRuns) break;
    if (offset + sliceBytes < bytes.length) await new Promise((resolve) => setTimeout(resolve, 0));
  }
  return (text.match(runPattern) ?? []).slice(0, maximumRuns).join("\n");
}
