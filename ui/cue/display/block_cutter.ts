// Cuts a cleaned answer into blocks as it grows: every character is read once, finished blocks
// are kept, and only the open block is completed again for each view.
import { headingOf, isFenceTag, type AnswerBlock } from "./answer_blocks";
import {
  addEvidence,
  emptyEvidence,
  guessFromEvidence,
  languageForTag,
  type LanguageEvidence,
} from "./code_language";
import { TrimmedText } from "./trimmed_text";

interface CodeState {
  stage: "start" | "head" | "body";
  head: string;
  tag: string | null;
  body: string;
  pendingLineFeed: boolean;
  line: string;
  evidence: LanguageEvidence;
}

function newCode(): CodeState {
  return {
    stage: "start",
    head: "",
    tag: null,
    body: "",
    pendingLineFeed: false,
    line: "",
    evidence: emptyEvidence(),
  };
}

export class BlockCutter {
  private blocks: AnswerBlock[] = [];
  private inCode = false;
  private ticks = 0;
  private group = new TrimmedText();
  private groupHasLine = false;
  private line = "";
  private code = newCode();

  append(text: string): void {
    for (let i = 0; i < text.length; i += 1) {
      const ch = text.charAt(i);
      if (ch === "`") {
        this.ticks += 1;
        continue;
      }
      this.flushTicks();
      // Runs of ordinary characters are added in one piece.
      let end = i;
      while (end + 1 < text.length && text[end + 1] !== "`" && text[end + 1] !== "\n" && ch !== "\n")
        end += 1;
      this.addRun(text.slice(i, end + 1));
      i = end;
    }
  }

  /** Blocks of everything appended so far, as if the text ended here. */
  view(): AnswerBlock[] {
    const copy = this.fork();
    copy.flushTicks();
    return copy.finish();
  }

  /** An independent copy, to add text to without changing this one. */
  fork(): BlockCutter {
    const copy = new BlockCutter();
    copy.blocks = this.blocks.slice();
    copy.inCode = this.inCode;
    copy.ticks = this.ticks;
    const group = new TrimmedText();
    Object.assign(group, this.group);
    copy.group = group;
    copy.groupHasLine = this.groupHasLine;
    copy.line = this.line;
    copy.code = { ...this.code };
    return copy;
  }

  private flushTicks(): void {
    while (this.ticks >= 3) {
      this.ticks -= 3;
      this.toggle();
    }
    const rest = "`".repeat(this.ticks);
    this.ticks = 0;
    if (rest !== "") this.addRun(rest);
  }

  private toggle(): void {
    if (this.inCode) {
      this.blocks.push(this.codeBlock());
      this.code = newCode();
    } else {
      this.endProseLine();
      this.closeGroup();
    }
    this.inCode = !this.inCode;
  }

  private addRun(run: string): void {
    if (this.inCode) this.addCode(run);
    else if (run === "\n") this.endProseLine();
    else this.line += run;
  }

  private endProseLine(): void {
    const heading = headingOf(this.line);
    if (heading) {
      this.closeGroup();
      this.blocks.push({ kind: "heading", text: heading });
    } else {
      this.group.add(this.groupHasLine ? "\n" + this.line : this.line);
      this.groupHasLine = true;
    }
    this.line = "";
  }

  private closeGroup(): void {
    if (!this.group.empty) this.blocks.push({ kind: "text", text: this.group.text });
    this.group = new TrimmedText();
    this.groupHasLine = false;
  }

  private addCode(run: string): void {
    const code = this.code;
    if (code.stage === "start") {
      code.stage = "head";
      if (run === "\n") return;
    }
    if (code.stage === "head") {
      if (run !== "\n") {
        code.head += run;
        return;
      }
      code.stage = "body";
      if (isFenceTag(code.head)) {
        code.tag = code.head;
        return;
      }
      this.addBodyLine(code.head + "\n");
      return;
    }
    if (run === "\n") this.addBodyLine(code.line + "\n");
    else code.line += run;
  }

  private addBodyLine(lineWithFeed: string): void {
    const code = this.code;
    code.body += (code.pendingLineFeed ? "\n" : "") + lineWithFeed.slice(0, -1);
    code.pendingLineFeed = true;
    code.evidence = addEvidence(code.evidence, lineWithFeed);
    code.line = "";
  }

  private codeBlock(): AnswerBlock {
    const code = this.code;
    if (code.stage !== "body") {
      if (isFenceTag(code.head)) return { kind: "code", language: languageForTag(code.head), code: "" };
      return {
        kind: "code",
        language: guessFromEvidence(addEvidence(emptyEvidence(), code.head)),
        code: code.head,
      };
    }
    // One trailing line feed belongs to the fence; a partial last line is code.
    const text = code.line === "" ? code.body : code.body + (code.pendingLineFeed ? "\n" : "") + code.line;
    const language = code.tag
      ? languageForTag(code.tag)
      : guessFromEvidence(code.line === "" ? code.evidence : addEvidence(code.evidence, code.line));
    return { kind: "code", language, code: text };
  }

  private finish(): AnswerBlock[] {
    if (this.inCode) {
      this.blocks.push(this.codeBlock());
    } else {
      this.endProseLine();
      this.closeGroup();
    }
    return this.blocks;
  }
}
