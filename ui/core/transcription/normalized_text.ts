// The text forms every comparison of recognitions uses.

// Lower-case, anything but letters, digits and whitespace turned into spaces, whitespace collapsed.
export function normalizeText(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^\p{L}\p{N}\s]/gu, " ")
    .replace(/\s+/g, " ")
    .trim();
}

// Whole-word containment of normalised texts: "no" is not inside "know", "a" not inside "about".
export function containsWords(haystack: string, needle: string): boolean {
  if (needle === "") return true;
  return ` ${haystack} `.includes(` ${needle} `);
}

export function startsWithWords(text: string, prefix: string): boolean {
  return text === prefix || text.startsWith(`${prefix} `);
}

// The speech service marks endpoints and finalisation with tags such as "<end>"; none is caption text.
export function stripMarkup(text: string): string {
  return text.replace(/<[^>]*>/g, "").trim();
}

export function baseLanguage(code: string | null | undefined): string {
  return (code ?? "").trim().toLowerCase().split(/[-_]/)[0] ?? "";
}
