// Reads text straight out of a PDF's content streams, for files whose text layer the PDF
// library cannot give: every stream is inflated (zlib, else raw deflate, else taken as it is)
// and the strings shown by Tj, ', " and TJ inside BT … ET are collected. Every scan is one pass
// over the bytes, and inflating stops at the document's size cap.
import { UnreadableDocumentError } from "./unreadable_document";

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
  } catch (error) {
    if (error instanceof UnreadableDocumentError) throw error;
    try {
      return inflaters.inflate(data);
    } catch (inner) {
      if (inner instanceof UnreadableDocumentError) throw inner;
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

function hexText(hex: string): string {
  const digits = hex.replace(/\s+/g, "");
  let out = "";
  for (let index = 0; index + 1 < digits.length; index += 2) {
    const code = parseInt(digits.slice(index, index + 2), 16);
    if (code >= 32 && code <= 126) out += String.fromCharCode(code);
  }
  return out;
}

// The content stream's tokens that matter for text: strings, arrays of strings and operators.
type Token =
  | { kind: "literal"; raw: string }
  | { kind: "hex"; raw: string }
  | { kind: "array"; parts: string[] }
  | { kind: "word"; text: string };

const whiteSpace = new Set([" ", "\t", "\r", "\n", "\f", "\0"]);
const delimiters = new Set(["(", ")", "<", ">", "[", "]", "{", "}", "/", "%"]);

// One pass over the text: every character is looked at once, so unterminated strings or
// markers cost no more than the text's length. An unterminated string or array ends the scan.
class ContentScanner {
  private at = 0;
  constructor(private readonly text: string) {}

  tokens(): Token[] {
    const found: Token[] = [];
    for (let token = this.next(); token !== null; token = this.next()) found.push(token);
    return found;
  }

  private next(): Token | null {
    const text = this.text;
    while (this.at < text.length) {
      const c = text[this.at] as string;
      if (whiteSpace.has(c)) {
        this.at += 1;
      } else if (c === "(") {
        const raw = this.literal();
        return raw === null ? null : { kind: "literal", raw };
      } else if (c === "<" && text[this.at + 1] === "<") {
        this.at += 2;
      } else if (c === "<") {
        const close = text.indexOf(">", this.at + 1);
        if (close < 0) return null;
        const raw = text.slice(this.at + 1, close);
        this.at = close + 1;
        return { kind: "hex", raw };
      } else if (c === "[") {
        return this.array();
      } else if (c === "%") {
        while (this.at < text.length && text[this.at] !== "\n" && text[this.at] !== "\r") this.at += 1;
      } else if (delimiters.has(c)) {
        this.at += 1;
      } else {
        const start = this.at;
        while (
          this.at < text.length &&
          !whiteSpace.has(text[this.at] as string) &&
          !delimiters.has(text[this.at] as string)
        )
          this.at += 1;
        return { kind: "word", text: text.slice(start, this.at) };
      }
    }
    return null;
  }

  // A parenthesised string from the "(" at the scanner: escapes and balanced inner parentheses
  // stay inside. Null when it never closes.
  private literal(): string | null {
    const text = this.text;
    let depth = 0;
    for (let i = this.at; i < text.length; i += 1) {
      const c = text[i];
      if (c === "\\") i += 1;
      else if (c === "(") depth += 1;
      else if (c === ")") {
        depth -= 1;
        if (depth === 0) {
          const raw = text.slice(this.at + 1, i);
          this.at = i + 1;
          return raw;
        }
      }
    }
    this.at = text.length;
    return null;
  }

  private array(): Token | null {
    const parts: string[] = [];
    this.at += 1;
    const text = this.text;
    while (this.at < text.length) {
      const c = text[this.at];
      if (c === "]") {
        this.at += 1;
        return { kind: "array", parts };
      }
      if (c === "(") {
        const raw = this.literal();
        if (raw === null) return null;
        parts.push(raw);
      } else {
        this.at += 1;
      }
    }
    return null;
  }
}

const isWord = (token: Token | undefined, ...words: string[]) =>
  token?.kind === "word" && words.includes(token.text);

// Strings shown by Tj, ', " (literals), TJ (arrays of literals) and Tj or TJ (hex), in that order.
export function textObjectStrings(body: string): string[] {
  const tokens = new ContentScanner(body).tokens();
  const literals: string[] = [];
  const arrays: string[] = [];
  const hexes: string[] = [];
  tokens.forEach((token, index) => {
    const next = tokens[index + 1];
    if (token.kind === "literal" && isWord(next, "Tj", "'", '"')) literals.push(unescapePdfString(token.raw));
    else if (token.kind === "array" && isWord(next, "TJ")) {
      const joined = token.parts.map(unescapePdfString).join("");
      if (joined.trim() !== "") arrays.push(joined);
    } else if (token.kind === "hex" && isWord(next, "Tj", "TJ")) {
      const text = hexText(token.raw);
      if (text.trim() !== "") hexes.push(text);
    }
  });
  return [...literals, ...arrays, ...hexes];
}

// The bodies between BT and ET. A BT with no ET runs to the end of the stream.
export function textObjects(decoded: string): string[] {
  const bodies: string[] = [];
  const marker = /\b(BT|ET)\b/g;
  let open = -1;
  for (const match of decoded.matchAll(marker)) {
    const index = match.index ?? 0;
    if (match[1] === "BT" && open < 0) open = index + 2;
    else if (match[1] === "ET" && open >= 0) {
      bodies.push(decoded.slice(open, index));
      open = -1;
    }
  }
  if (open >= 0) bodies.push(decoded.slice(open));
  return bodies;
}

export function textOfStream(decoded: string): string[] {
  if (!decoded.includes("BT")) return [];
  const objects: string[] = [];
  for (const body of textObjects(decoded)) {
    const joined = textObjectStrings(body).join(" ").replace(/\s+/g, " ").trim();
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
