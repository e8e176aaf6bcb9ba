// Recognition tokens in the provider's shape: word pieces with a leading space
// for every word after the first, spread over the utterance's time span.
export interface Token {
  text: string;
  start_ms?: number;
  end_ms?: number;
  confidence?: number;
  language?: string;
  is_final: boolean;
}

export const END_TOKEN = "<end>";
export const FIN_TOKEN = "<fin>";

export function words(text: string): string[] {
  return text.split(/\s+/).filter((word) => word !== "");
}

/** Tokens for the first `count` words of an utterance spoken from start_ms to end_ms. */
export function wordTokens(
  all_words: readonly string[],
  count: number,
  start_ms: number,
  end_ms: number,
  language: string,
  is_final: boolean,
): Token[] {
  const span = Math.max(end_ms - start_ms, all_words.length);
  const per_word = span / all_words.length;
  return all_words.slice(0, count).map((word, index) => ({
    text: index === 0 ? word : ` ${word}`,
    start_ms: Math.round(start_ms + index * per_word),
    end_ms: Math.round(start_ms + (index + 1) * per_word),
    confidence: is_final ? 0.97 : 0.82,
    language,
    is_final,
  }));
}

export function markerToken(text: typeof END_TOKEN | typeof FIN_TOKEN): Token {
  return { text, is_final: true };
}
