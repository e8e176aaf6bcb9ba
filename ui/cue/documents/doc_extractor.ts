// Legacy Word (.doc) text: the printable runs of the binary file.

const runPattern = /[A-Za-z0-9 ,.'\-:]{8,}/g;
const maximumRuns = 150;

export function extractTextFromDoc(bytes: Uint8Array): string {
  let printable = "";
  for (const byte of bytes) if (byte >= 32 && byte <= 126) printable += String.fromCharCode(byte);
  return (printable.match(runPattern) ?? []).slice(0, maximumRuns).join("\n");
}
