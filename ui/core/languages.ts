// The fixed interview languages: display name and two-letter code.

export interface Language {
  name: string;
  code: string;
}

const table =
  "Afrikaans af,Albanian sq,Arabic ar,Azerbaijani az,Basque eu,Belarusian be,Bengali bn,Bosnian bs," +
  "Bulgarian bg,Catalan ca,Chinese zh,Croatian hr,Czech cs,Danish da,Dutch nl,English en,Estonian et," +
  "Finnish fi,French fr,Galician gl,German de,Greek el,Gujarati gu,Hebrew he,Hindi hi,Hungarian hu," +
  "Indonesian id,Italian it,Japanese ja,Kannada kn,Kazakh kk,Korean ko,Latvian lv,Lithuanian lt," +
  "Macedonian mk,Malay ms,Malayalam ml,Marathi mr,Norwegian no,Persian fa,Polish pl,Portuguese pt," +
  "Punjabi pa,Romanian ro,Russian ru,Serbian sr,Slovak sk,Slovenian sl,Spanish es,Swahili sw,Swedish sv," +
  "Tagalog tl,Tamil ta,Telugu te,Thai th,Turkish tr,Ukrainian uk,Urdu ur,Vietnamese vi,Welsh cy";

export const languages: readonly Language[] = table.split(",").map((entry) => {
  const [name = "", code = ""] = entry.split(" ");
  return { name, code };
});

export const popularLanguageCodes = ["en", "hi", "es", "fr", "de", "zh", "ja", "ar", "pt", "ru", "ko", "it"];

const english: Language = { name: "English", code: "en" };

// An unknown code (after trimming and lower-casing) resolves to English.
export function resolveLanguage(code: string | null | undefined): Language {
  const wanted = (code ?? "").trim().toLowerCase();
  return languages.find((language) => language.code === wanted) ?? english;
}
