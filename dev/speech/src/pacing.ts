// How one utterance's words are given out. "utterance": partial results grow
// by a word, and the whole text comes as final tokens when the utterance ends.
// "provider": as the real service does it, words turn final a couple of words
// behind the speech, each final token sent once; the words after them are
// non-final and revised between responses (the newest one first heard as a
// fragment); the end of the utterance brings the remaining finals.
import { wordTokens, type Token } from "./tokens.ts";

export type Pace = "utterance" | "provider";
export const PACES: readonly Pace[] = ["utterance", "provider"];

/** Words a provider-paced final trails the speech by. */
const FINAL_LAG_WORDS = 2;
/** Assumed length of one word, for the times of tokens made final before the utterance ends. */
const WORD_MS = 240;

export class UtterancePacer {
  private heard = 0;
  private finals = 0;

  constructor(
    private readonly pace: Pace,
    private readonly words: readonly string[],
    private readonly start_ms: number,
    private readonly language: string,
  ) {}

  /** The response for one more step of speech, or null when nothing changed. */
  progress(at_ms: number): Token[] | null {
    // The last word only comes with the end of the utterance.
    const heard = Math.min(this.words.length - 1, this.heard + 1);
    if (heard <= this.heard) return null;
    this.heard = heard;
    if (this.pace === "utterance") {
      return wordTokens(this.words, heard, this.start_ms, at_ms, this.language, false);
    }
    const confirmed = Math.max(this.finals, heard - FINAL_LAG_WORDS);
    const tokens = [...this.spaced(this.finals, confirmed, true), ...this.spaced(confirmed, heard, false)];
    this.finals = confirmed;
    const next = this.words[heard];
    if (next !== undefined && next.length > 2) {
      const fragment = next.slice(0, Math.ceil(next.length / 2));
      tokens.push({ ...this.token(heard, fragment, false), end_ms: Math.min(at_ms, this.start_ms + (heard + 1) * WORD_MS) });
    }
    return tokens;
  }

  /** The final tokens still owed when the utterance ends at end_ms. */
  finish(end_ms: number): Token[] {
    if (this.pace === "utterance") {
      return wordTokens(this.words, this.words.length, this.start_ms, end_ms, this.language, true);
    }
    const from = this.finals;
    this.finals = this.words.length;
    const begin = this.start_ms + from * WORD_MS;
    const rest = this.words.slice(from);
    if (rest.length === 0) return [];
    const span = Math.max(end_ms - begin, rest.length);
    return rest.map((word, index) => ({
      text: from + index === 0 ? word : ` ${word}`,
      start_ms: Math.round(begin + (index * span) / rest.length),
      end_ms: Math.round(begin + ((index + 1) * span) / rest.length),
      confidence: 0.97,
      language: this.language,
      is_final: true,
    }));
  }

  private spaced(from: number, to: number, is_final: boolean): Token[] {
    const tokens: Token[] = [];
    for (let index = from; index < to; index += 1) tokens.push(this.token(index, this.words[index]!, is_final));
    return tokens;
  }

  private token(index: number, word: string, is_final: boolean): Token {
    return {
      text: index === 0 ? word : ` ${word}`,
      start_ms: this.start_ms + index * WORD_MS,
      end_ms: this.start_ms + (index + 1) * WORD_MS,
      confidence: is_final ? 0.97 : 0.82,
      language: this.language,
      is_final,
    };
  }
}
