// With the interview fixed to English, recognitions in other scripts are misheard noise.
import { baseLanguage } from "./normalized_text";

const foreignScripts = new RegExp(
  "[" +
    ["Bengali", "Devanagari", "Gujarati", "Oriya", "Tamil", "Telugu", "Kannada", "Malayalam", "Gurmukhi"]
      .concat(["Arabic", "Han", "Hiragana", "Katakana", "Hangul", "Thai", "Hebrew"])
      .map((script) => `\\p{Script=${script}}`)
      .join("") +
    "]",
  "gu",
);

export function containsForeignScript(text: string): boolean {
  foreignScripts.lastIndex = 0;
  const found = foreignScripts.test(text);
  foreignScripts.lastIndex = 0;
  return found;
}

// The text to keep, or null when the recognition is dropped. Only an English interview filters.
export function filterForLanguage(
  text: string,
  uiLanguage: string,
  recognitionLanguage?: string | null,
): string | null {
  if (baseLanguage(uiLanguage) !== "en") return text;
  const spoken = baseLanguage(recognitionLanguage);
  if (spoken !== "" && spoken !== "en") return null;
  const kept = text.replace(foreignScripts, "").replace(/\s+/g, " ").trim();
  return kept === "" ? null : kept;
}
