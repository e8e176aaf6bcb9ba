// A DOCX part's paragraphs in one pass over its XML. A paragraph collects its w:t runs with a
// line feed for each w:br and a tab for each w:tab. A paragraph inside a text box (a w:p within
// a w:p) is a paragraph of its own and the surrounding one goes on after the box; the copy of a
// box kept for old readers (mc:Fallback) is skipped. Paragraphs that never close end with the
// part, so even a file of unclosed tags costs one pass.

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

interface Tag {
  name: string;
  closing: boolean;
  selfClosing: boolean;
  end: number; // index just past ">"
}

function readTag(xml: string, start: number): Tag | null {
  const end = xml.indexOf(">", start + 1);
  if (end < 0) return null;
  let at = start + 1;
  const closing = xml[at] === "/";
  if (closing) at += 1;
  let nameEnd = at;
  while (nameEnd < end && !/[\s/]/.test(xml[nameEnd] as string)) nameEnd += 1;
  return { name: xml.slice(at, nameEnd), closing, selfClosing: xml[end - 1] === "/", end: end + 1 };
}

export function documentXmlParagraphs(xml: string): string[] {
  const done: string[] = [];
  const open: string[] = [];
  let sawParagraph = false;
  let outside = "";
  const append = (text: string) => {
    if (open.length > 0) open[open.length - 1] += text;
    else outside += text;
  };
  const finish = (text: string) => {
    const trimmed = text.trim();
    if (trimmed !== "") done.push(trimmed);
  };

  let at = 0;
  while (at < xml.length) {
    const start = xml.indexOf("<", at);
    if (start < 0) break;
    const tag = readTag(xml, start);
    if (tag === null) break;
    at = tag.end;
    if (tag.closing) {
      if (tag.name === "w:p" && open.length > 0) finish(open.pop() as string);
      continue;
    }
    switch (tag.name) {
      case "w:p":
        sawParagraph = true;
        if (!tag.selfClosing) open.push("");
        break;
      case "w:t": {
        if (tag.selfClosing) break;
        const close = xml.indexOf("</w:t>", at);
        const stop = close < 0 ? xml.length : close;
        append(decodeEntities(xml.slice(at, stop)));
        at = close < 0 ? xml.length : close + "</w:t>".length;
        break;
      }
      case "w:br":
        append("\n");
        break;
      case "w:tab":
        append("\t");
        break;
      // Tab stops of the paragraph's settings, and the old readers' copy of a text box.
      case "w:tabs":
      case "mc:Fallback": {
        if (tag.selfClosing) break;
        const closeTag = `</${tag.name}>`;
        const close = xml.indexOf(closeTag, at);
        at = close < 0 ? xml.length : close + closeTag.length;
        break;
      }
    }
  }
  // Unclosed paragraphs end with the part, outermost first.
  for (const text of open) finish(text);
  if (!sawParagraph) finish(outside);
  return done;
}
