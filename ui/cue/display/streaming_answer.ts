// The answer as it streams in. Every arriving character is read once: tags are recognised as
// they complete, lines are committed once a later line has text, and blocks are cut as lines
// arrive, so a chunk costs time in proportion to its own length and to the open line, not to the
// whole answer. The finished answer is cleaned again in one pass by cleanAnswer.
import { blocksOfCleaned, type AnswerBlock } from "./answer_blocks";
import { BlockCutter } from "./block_cutter";
import { cleanExtracted, removeLeftovers } from "./clean_answer";
import { TrimmedText } from "./trimmed_text";

export interface AnswerView {
  text: string;
  isThinking: boolean;
  blocks: AnswerBlock[];
}

const tagNames = ["think", "thought", "reasoning", "analysis", "final"];
const longestTag = 200;
const reasoningHeader =
  /^(?:\*\*?|#{1,4})?[ \t]*(?:here'?s a |here is a )?(?:thinking|thought|internal reasoning|reasoning)(?: process)?:?[ \t]*(?:\*\*?)?[ \t]*$/i;

type TagVerdict = "more" | "text" | { name: string; closing: boolean };

function readTag(held: string): TagVerdict {
  const match = /^<(\/?)([a-z]*)([\s\S]*)$/i.exec(held);
  const slash = match?.[1] ?? "";
  const name = (match?.[2] ?? "").toLowerCase();
  const rest = match?.[3] ?? "";
  if (rest === "") {
    return tagNames.some((tag) => tag.startsWith(name)) ? "more" : "text";
  }
  if (!tagNames.includes(name)) return "text";
  // The name must end at a word boundary; attributes may follow until ">".
  if (/^\w/.test(rest)) return "text";
  if (rest.endsWith(">")) return { name, closing: slash === "/" };
  return held.length > longestTag ? "text" : "more";
}

export class StreamingAnswer {
  private held = "";
  private finalSeen = false;
  private stopped = false;
  private inReasoning = false;
  private reasoningClosed = false;

  // Visible text after the tag step, kept whole only for replies that reason in prose.
  private visible = "";
  private lineCount = 0;
  private firstLine = "";
  private proseReasoning = false;

  private committed = new TrimmedText();
  private committedHasLine = false;
  private cutter = new BlockCutter();
  private tail: string[] = [""];
  private frozen = false;

  append(delta: string): void {
    let run = "";
    for (const ch of delta) {
      if (this.stopped) break;
      if (this.held !== "") {
        this.held += ch;
        const verdict = readTag(this.held);
        if (verdict === "more") continue;
        if (verdict === "text") {
          const text = this.held;
          this.held = "";
          // A new "<" may start a tag of its own.
          const last = text.slice(-1);
          run += last === "<" ? text.slice(0, -1) : text;
          if (last === "<") {
            this.emit(run);
            run = "";
            this.held = "<";
          }
          continue;
        }
        this.held = "";
        this.emit(run);
        run = "";
        this.onTag(verdict.name, verdict.closing);
        continue;
      }
      if (ch === "<") {
        this.emit(run);
        run = "";
        this.held = "<";
        continue;
      }
      run += ch;
    }
    this.emit(run);
  }

  /** Starts again from a whole text, as when the backend replaces the answer. */
  restartWith(text: string): void {
    this.held = "";
    this.finalSeen = false;
    this.stopped = false;
    this.restart();
    this.append(text);
  }

  view(): AnswerView {
    const isThinking = this.inReasoning && !this.reasoningClosed;
    if (this.proseReasoning) {
      const cleaned = cleanExtracted(this.visible);
      return {
        ...cleaned,
        isThinking: cleaned.isThinking || isThinking,
        blocks: blocksOfCleaned(cleaned.text),
      };
    }
    const tailText = this.frozen ? "" : removeLeftovers(this.tail.join("\n"));
    const text = this.committed.with(this.committedHasLine && tailText !== "" ? "\n" + tailText : tailText);
    const cutter = this.cutter;
    let blocks: AnswerBlock[];
    if (tailText === "") {
      blocks = cutter.view();
    } else {
      const withTail = cutter.fork();
      withTail.append((this.committedHasLine ? "\n" : "") + tailText);
      blocks = withTail.view();
    }
    return { text, isThinking, blocks };
  }

  private onTag(name: string, closing: boolean): void {
    if (name === "final") {
      if (!closing && !this.finalSeen) {
        this.finalSeen = true;
        this.restart();
      } else if (closing && this.finalSeen) {
        this.stopped = true;
      }
      return;
    }
    if (name === "analysis") return;
    if (!closing) {
      this.inReasoning = true;
    } else {
      this.reasoningClosed = true;
      this.inReasoning = false;
    }
  }

  private restart(): void {
    this.inReasoning = false;
    this.reasoningClosed = false;
    this.visible = "";
    this.lineCount = 0;
    this.firstLine = "";
    this.proseReasoning = false;
    this.committed = new TrimmedText();
    this.committedHasLine = false;
    this.cutter = new BlockCutter();
    this.tail = [""];
    this.frozen = false;
  }

  private emit(text: string): void {
    if (text === "" || this.inReasoning) return;
    this.visible += text;
    if (this.proseReasoning) return;
    let start = 0;
    while (start <= text.length) {
      const feed = text.indexOf("\n", start);
      const piece = feed < 0 ? text.slice(start) : text.slice(start, feed);
      this.addToLine(piece);
      if (feed < 0) break;
      this.endLine();
      if (this.proseReasoning) return;
      start = feed + 1;
    }
  }

  private addToLine(piece: string): void {
    if (piece === "" || this.frozen) return;
    const index = this.tail.length - 1;
    const before = this.tail[index] ?? "";
    const line = before + piece;
    this.tail[index] = line;
    if (this.lineCount === 0 && this.committed.empty && !this.committedHasLine) this.firstLine = line;
    if (before.length < 12 && line.trimStart().startsWith("[Final Check")) {
      this.frozen = true;
      this.tail[index] = "";
      return;
    }
    // A line with text makes every line before it final.
    if (this.tail.length > 1 && /\S/.test(piece)) {
      const done = this.tail.slice(0, -1).join("\n");
      this.committed.add(this.committedHasLine ? "\n" + done : done);
      this.cutter.append((this.committedHasLine ? "\n" : "") + done);
      this.committedHasLine = true;
      this.tail = [line];
    }
  }

  private endLine(): void {
    if (this.lineCount === 0 && this.visible.trim() !== "") {
      this.lineCount = 1;
      if (reasoningHeader.test(this.firstLine.trim())) {
        this.proseReasoning = true;
        return;
      }
    }
    if (this.frozen) return;
    // Nothing shown yet: leading blank lines are dropped.
    if (!this.committedHasLine && this.tail.length === 1 && (this.tail[0] ?? "").trim() === "") {
      this.tail = [""];
      return;
    }
    this.tail.push("");
  }
}
