// After a cue is requested the live text is cleared, but the service may deliver the same
// words again; for a short window they are dropped or trimmed off.
import { containsWords, normalizeText, startsWithWords } from "./normalized_text";

export class RedeliveryFilter {
  private remembered = "";
  private until = 0;

  arm(text: string, windowMs: number, now: number): void {
    this.remembered = normalizeText(text);
    this.until = now + windowMs;
  }

  // The text to use, or "" when it is a re-delivery.
  apply(text: string, now: number): string {
    if (now >= this.until || this.remembered === "") return text;
    const normalized = normalizeText(text);
    if (normalized === "" || containsWords(this.remembered, normalized)) return "";
    if (startsWithWords(normalized, this.remembered)) {
      const drop = this.remembered.split(" ").length;
      return text.trim().split(/\s+/).slice(drop).join(" ");
    }
    return text;
  }
}
