// Turns a PDF page's positioned text items into lines: a new line starts where the vertical
// position jumps by more than 4 units.

export interface PositionedItem {
  str?: string;
  transform?: number[];
}

const lineJump = 4;

function collapse(text: string): string {
  return text.replace(/\s+/g, " ");
}

function verticalPosition(item: PositionedItem): number | null {
  const transform = item.transform;
  if (!Array.isArray(transform) || transform.length === 0) return null;
  const y = transform[transform.length - 1];
  return typeof y === "number" && Number.isFinite(y) ? y : null;
}

export function pageText(items: readonly PositionedItem[]): string {
  const lines: string[][] = [];
  let current: string[] = [];
  let previousY: number | null = null;
  for (const item of items) {
    const text = typeof item.str === "string" ? item.str : "";
    if (text === "" || (text.trim() === "" && text !== " ")) continue;
    const y = verticalPosition(item);
    if (y !== null && previousY !== null && Math.abs(y - previousY) > lineJump && current.length > 0) {
      lines.push(current);
      current = [];
    }
    current.push(text);
    if (y !== null) previousY = y;
  }
  if (current.length > 0) lines.push(current);
  return lines
    .map((parts) => collapse(parts.join(" ")).trim())
    .join("\n")
    .trim();
}

export function joinPages(pages: readonly string[]): string {
  return pages.filter((page) => page !== "").join("\n\n");
}
