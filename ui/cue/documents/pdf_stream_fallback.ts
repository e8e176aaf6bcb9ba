// Reads text straight out of a PDF's content streams, for files whose text layer the PDF
// library cannot give: every stream is inflated (zlib, else raw deflate, else taken as it is)
// and the strings shown by Tj, ', " and TJ inside BT … ET are collected.

export interface Inflaters {
  unzlib: (data: Uint8Array) => Uint8Array;
  inflate: (data: Uint8Array) => Uint8Array;
}

const latin1 = new TextDecoder("latin1");
const utf8 = new TextDecoder("utf-8");

// The data of every "stream" … "endstream" section, in file order.
export function streamSections(bytes: Uint8Array): Uint8Array[] {
  const text = latin1.decode(bytes);
  const sections: Uint8Array[] = [];
  const pattern = /stream\r?\n/g;
  let match: RegExpExecArray | null;
  while ((match = pattern.exec(text)) !== null) {
    // "endstream" itself ends in "stream"; skip it.
    if (text.slice(Math.max(0, match.index - 3), match.index) === "end") continue;
    const start = match.index + match[0].length;
    const end = text.indexOf("endstream", start);
    if (end < 0) break;
    let dataEnd = end;
    if (text[dataEnd - 1] === "\n") dataEnd -= 1;
    if (text[dataEnd - 1] === "\r") dataEnd -= 1;
    sections.push(bytes.subarray(start, dataEnd));
    pattern.lastIndex = end + "endstream".length;
  }
  return sections;
}

export function inflateStream(data: Uint8Array, inflaters: Inflaters): Uint8Array {
  try {
    return inflaters.unzlib(data);
  } catch {
    try {
      return inflaters.inflate(data);
    } catch {
      return data;
    }
  }
}

export function unescapePdfString(raw: string): string {
  return raw
    .replace(/\\([0-7]{1,3})/g, (_, octal: string) => String.fromCharCode(parseInt(octal, 8)))
    .replace(/\\n/g, "\n")
    .replace(/\\r/g, "\r")
    .replace(/\\t/g, "\t")
    .replace(/\\b/g, "\b")
    .replace(/\\f/g, "\f")
    .replace(/\\\(/g, "(")
    .replace(/\\\)/g, ")")
    .replace(/\\\\/g, "\\");
}

// A parenthesised string: escaped characters and balanced inner parentheses stay inside.
const literal = String.raw`\(((?:\\.|[^\\()]|\((?:\\.|[^\\()])*\))*)\)`;
const literalShow = new RegExp(String.raw`${literal}\s*(?:Tj|'|")`, "g");
const arrayShow = /\[((?:\\.|[^\]\\])*)\]\s*TJ/g;
const literalInArray = new RegExp(literal, "g");
const hexShow = /<([0-9A-Fa-f\s]*)>\s*(?:Tj|TJ)/g;

function hexText(hex: string): string {
  const digits = hex.replace(/\s+/g, "");
  let out = "";
  for (let index = 0; index + 1 < digits.length; index += 2) {
    const code = parseInt(digits.slice(index, index + 2), 16);
    if (code >= 32 && code <= 126) out += String.fromCharCode(code);
  }
  return out;
}

export function textObjectStrings(body: string): string[] {
  const found: string[] = [];
  for (const match of body.matchAll(literalShow)) found.push(unescapePdfString(match[1] ?? ""));
  for (const match of body.matchAll(arrayShow)) {
    const joined = Array.from((match[1] ?? "").matchAll(literalInArray), (part) =>
      unescapePdfString(part[1] ?? ""),
    ).join("");
    if (joined.trim() !== "") found.push(joined);
  }
  for (const match of body.matchAll(hexShow)) {
    const text = hexText(match[1] ?? "");
    if (text.trim() !== "") found.push(text);
  }
  return found;
}

export function textOfStream(decoded: string): string[] {
  if (!decoded.includes("BT")) return [];
  const objects: string[] = [];
  for (const match of decoded.matchAll(/\bBT\b([\s\S]*?)\bET\b/g)) {
    const joined = textObjectStrings(match[1] ?? "")
      .join(" ")
      .replace(/\s+/g, " ")
      .trim();
    if (joined !== "") objects.push(joined);
  }
  return objects;
}

// Yields to the event loop between streams so a large file never freezes the overlay.
export async function extractStreamText(
  bytes: Uint8Array,
  inflaters: Inflaters,
  onProgress?: (fraction: number) => void,
): Promise<string> {
  const sections = streamSections(bytes);
  const objects: string[] = [];
  for (const [index, section] of sections.entries()) {
    objects.push(...textOfStream(utf8.decode(inflateStream(section, inflaters))));
    onProgress?.((index + 1) / sections.length);
    if (index % 8 === 7) await new Promise((resolve) => setTimeout(resolve, 0));
  }
  return objects.join("\n\n").trim();
}
