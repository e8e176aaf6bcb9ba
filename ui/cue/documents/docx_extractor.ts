// DOCX text: the body, headers and footers, one paragraph per w:p with its breaks and tabs.
import { loadZipLibrary } from "./zip_library";

const entities: Record<string, string> = {
  "&amp;": "&",
  "&lt;": "<",
  "&gt;": ">",
  "&quot;": '"',
  "&apos;": "'",
};

function decodeEntities(text: string): string {
  return text.replace(/&(?:amp|lt|gt|quot|apos);/g, (entity) => entities[entity] ?? entity);
}

export function isTextEntry(name: string): boolean {
  return name === "word/document.xml" || name.startsWith("word/header") || name.startsWith("word/footer");
}

// Runs, breaks and tabs in the order they appear.
const pieces = /<w:t(?:\s[^>]*)?>([\s\S]*?)<\/w:t>|<w:t(?:\s[^>]*)?\/>|<w:br\b[^>]*\/?>|<w:tab\b[^>]*\/?>/g;

function paragraphText(xml: string): string {
  let out = "";
  for (const match of xml.matchAll(pieces)) {
    const tag = match[0];
    if (tag.startsWith("<w:br")) out += "\n";
    else if (tag.startsWith("<w:tab")) out += "\t";
    else out += decodeEntities(match[1] ?? "");
  }
  return out.trim();
}

export function documentXmlParagraphs(xml: string): string[] {
  const paragraphs = Array.from(
    xml.matchAll(/<w:p(?:\s[^>]*)?>([\s\S]*?)<\/w:p>/g),
    (match) => match[1] ?? "",
  );
  const sources = paragraphs.length > 0 ? paragraphs : [xml];
  return sources.map(paragraphText).filter((text) => text !== "");
}

export async function extractTextFromDocx(bytes: Uint8Array): Promise<string> {
  try {
    const fflate = await loadZipLibrary();
    const entries = fflate.unzipSync(bytes, { filter: (file) => isTextEntry(file.name) });
    const decoder = new TextDecoder("utf-8");
    const paragraphs: string[] = [];
    for (const data of Object.values(entries))
      paragraphs.push(...documentXmlParagraphs(decoder.decode(data)));
    return paragraphs.join("\n\n");
  } catch (error) {
    console.warn("[docx-extractor] Extraction failed:", error);
    return "";
  }
}
