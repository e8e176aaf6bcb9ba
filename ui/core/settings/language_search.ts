// The language dialog's search and filters.
import { languages, popularLanguageCodes, type Language } from "../languages";

export type LanguageFilter = "all" | "popular";

export function popularLanguages(): Language[] {
  return languages.filter((language) => popularLanguageCodes.includes(language.code));
}

// A case-insensitive substring of the name or the code.
export function searchLanguages(query: string, filter: LanguageFilter): Language[] {
  const wanted = query.trim().toLowerCase();
  const pool = filter === "popular" ? popularLanguages() : [...languages];
  if (wanted === "") return pool;
  return pool.filter(
    (language) => language.name.toLowerCase().includes(wanted) || language.code.includes(wanted),
  );
}

export function languageCount(n: number): string {
  return `${n} ${n === 1 ? "language" : "languages"}`;
}
