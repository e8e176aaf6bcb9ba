import { describe, expect, it } from "vitest";
import { languages } from "../languages";
import { languageCount, popularLanguages, searchLanguages } from "./language_search";

describe("the language search", () => {
  // Every language the list names (sixty of them), and the twelve popular ones in list order.
  it("holds every listed language and the 12 popular ones in list order", () => {
    expect(languages).toHaveLength(60);
    expect(popularLanguages().map((l) => l.code)).toEqual([
      "ar",
      "zh",
      "en",
      "fr",
      "de",
      "hi",
      "it",
      "ja",
      "ko",
      "pt",
      "ru",
      "es",
    ]);
  });

  it.each([
    ["ZH", "all", ["zh"]],
    ["  chin ", "all", ["zh"]],
    ["fr", "all", ["af", "fr"]],
    ["an", "popular", ["de", "it", "ja", "ko", "ru", "es"]],
    ["sw", "all", ["sw", "sv"]],
    ["swe", "all", ["sv"]],
    ["klingon", "all", []],
    ["tl", "popular", []],
  ] as const)("%s in %s", (query, filter, codes) => {
    expect(searchLanguages(query, filter).map((l) => l.code)).toEqual(codes);
  });

  it("lists everything for an empty search", () => {
    expect(searchLanguages("", "all")).toHaveLength(60);
    expect(searchLanguages(" ", "popular")).toHaveLength(12);
  });

  it("counts in words", () => {
    expect(languageCount(1)).toBe("1 language");
    expect(languageCount(0)).toBe("0 languages");
  });
});
