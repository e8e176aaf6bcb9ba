// "Language Settings": the fixed interview language, searchable.
import { useEffect, useState } from "react";
import { useStore } from "../store";
import { Dialog } from "../widgets/dialog";
import { languageCount, popularLanguages, searchLanguages, type LanguageFilter } from "./language_search";
import { languages } from "../languages";

export const savedBadgeMs = 2500;

export function LanguageDialog() {
  const code = useStore((s) => s.language);
  const name = useStore((s) => s.languageName);
  const setLanguage = useStore((s) => s.setLanguage);
  const setOpen = useStore((s) => s.setLanguagesOpen);
  const [query, setQuery] = useState("");
  const [filter, setFilter] = useState<LanguageFilter>("all");
  const [saved, setSaved] = useState<string | null>(null);
  useEffect(() => {
    if (!saved) return;
    const timer = setTimeout(() => setSaved(null), savedBadgeMs);
    return () => clearTimeout(timer);
  }, [saved]);
  const found = searchLanguages(query, filter);
  const choose = (chosen: string) => {
    setLanguage(chosen);
    setSaved(chosen);
  };
  return (
    <Dialog label="Language Settings" onClose={() => setOpen(false)} className="language-dialog">
      <h2>Language Settings</h2>
      <div className="language-banner">
        <strong>Fixed &amp; Persisted Language</strong>
        <span>{`${name} (${code})`}</span>
        <span className="badge">Fixed</span>
        <p>
          Your selected language remains permanently fixed on this device. Live captions and Cues use this
          language until you change it.
        </p>
      </div>
      <div className="language-search">
        <input
          type="search"
          aria-label="Search language"
          placeholder="Search language or code (e.g. Hindi, Spanish, fr, de, zh)..."
          value={query}
          onChange={(event) => setQuery(event.target.value)}
        />
        {query !== "" ? (
          <button type="button" onClick={() => setQuery("")}>
            Clear
          </button>
        ) : null}
      </div>
      <div className="language-filters">
        <button type="button" aria-pressed={filter === "all"} onClick={() => setFilter("all")}>
          {`All Languages (${languages.length})`}
        </button>
        <button type="button" aria-pressed={filter === "popular"} onClick={() => setFilter("popular")}>
          {`Popular (${popularLanguages().length})`}
        </button>
        <span className="language-count">{languageCount(found.length)}</span>
      </div>
      {found.length === 0 ? (
        <div className="language-empty">
          <p>No matching language found</p>
          <p className="muted">Try searching by language name or 2-letter ISO code</p>
        </div>
      ) : (
        <div className="language-grid">
          {found.map((language) => (
            <button
              key={language.code}
              type="button"
              className="language-entry"
              aria-current={language.code === code ? "true" : undefined}
              onClick={() => choose(language.code)}
            >
              <span>{language.name}</span>
              <span className="muted">{`ISO: ${language.code}`}</span>
              {saved === language.code ? <span className="badge">Saved!</span> : null}
            </button>
          ))}
        </div>
      )}
      <footer className="dialog-footer">
        <button type="button" disabled={code === "en"} onClick={() => choose("en")}>
          Reset to English (en)
        </button>
        <button type="button" className="primary" onClick={() => setOpen(false)}>
          Done
        </button>
      </footer>
    </Dialog>
  );
}
