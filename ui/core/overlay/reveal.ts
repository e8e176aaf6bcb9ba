// When the collapsed overlay opens by itself.
import { questionMinLength } from "./overlay_stage";

export const revealQuietMs = 1600;

export class RevealWatch {
  private lastText = "";
  private lastChangeAt = Number.NEGATIVE_INFINITY;

  // True when this change of the question text should open the panel.
  questionChanged(text: string, now: number): boolean {
    if (text === this.lastText) return false;
    const before = this.lastText;
    const quiet = now - this.lastChangeAt > revealQuietMs;
    this.lastText = text;
    this.lastChangeAt = now;
    return text.trim().length >= questionMinLength && (before.trim() === "" || quiet);
  }
}
