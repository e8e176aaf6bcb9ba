// The speech service sends final tokens once and a word at a time, and non-final tokens again
// and again until they turn final; "<end>" (endpoint) or "<fin>" (after a finalize request)
// closes an utterance. This keeps one utterance's final words and hands on whole recognitions:
// the utterance so far as a partial, the whole utterance as one final.
import { stripMarkup } from "../transcription/normalized_text";

export interface StreamerToken {
  text: string;
  is_final: boolean;
  language: string;
}

export interface Recognition {
  text: string;
  isFinal: boolean;
  language: string;
}

const closesUtterance = (token: StreamerToken) =>
  token.is_final && (token.text === "<end>" || token.text === "<fin>");

export class UtteranceAssembler {
  private finalText = "";
  private language = "";

  push(tokens: readonly StreamerToken[]): Recognition[] {
    const out: Recognition[] = [];
    let partial = "";
    let changed = false;
    for (const token of tokens) {
      if (closesUtterance(token)) {
        const final = this.flush();
        if (final) out.push(final);
        partial = "";
        changed = false;
        continue;
      }
      if (token.is_final) {
        this.finalText += token.text;
        if (token.language) this.language = token.language;
      } else {
        partial += token.text;
      }
      changed = true;
    }
    const shown = changed ? stripMarkup(this.finalText + partial) : "";
    if (shown !== "") out.push({ text: shown, isFinal: false, language: this.language });
    return out;
  }

  /** The utterance's final words so far as one final recognition, and a fresh start. */
  flush(): Recognition | null {
    const text = stripMarkup(this.finalText);
    const language = this.language;
    this.finalText = "";
    this.language = "";
    return text === "" ? null : { text, isFinal: true, language };
  }
}
