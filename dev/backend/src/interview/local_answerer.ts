// A deterministic answerer for tests and `make run`: it answers from the question and the
// context it was sent, with a code block for coding questions, one token at a steady pace.
import { setTimeout as sleep } from "node:timers/promises";
import type { Answerer, CueQuestion } from "./answerer.ts";

const codingQuestion =
  /\b(?:write|implement|code|function|algorithm|reverse|sort|program|snippet|leetcode|binary search|linked list)\b/i;

function firstLine(text: string, limit = 120): string {
  return text.split(/\r?\n/).map((line) => line.trim()).find((line) => line !== "")?.slice(0, limit) ?? "";
}

export function composeAnswer(question: CueQuestion): string {
  const asked = question.question || question.user_text;
  const parts: string[] = [];
  if (question.screenshot) {
    parts.push(
      `Looking at the captured screen (${question.screenshot.width}×${question.screenshot.height}), I'd start with what it shows.`,
    );
  }
  if (asked) parts.push(`To answer "${asked.slice(0, 160)}": I'd lead with the direct answer and then the specifics.`);
  else if (!question.screenshot) parts.push("I'd answer from the audio I heard.");
  const profile = firstLine(question.candidate_profile);
  if (profile) parts.push(`From my background: ${profile}.`);
  const memory = firstLine(question.hot_memory.split("\n").slice(1).join("\n"));
  if (memory) parts.push(`As I said earlier, ${memory.replace(/^- /, "")}.`);
  if (codingQuestion.test(asked)) {
    parts.push(
      "Here is the code:\n```python\ndef reverse_words(text):\n    # split on white space and join in reverse order\n    return \" \".join(reversed(text.split()))\n```\nIt runs in O(n) time.",
    );
  }
  if (question.expand) parts.push("In more detail: I measured before and after, and I would name the trade-offs explicitly.");
  return parts.join("\n\n");
}

// Words with their following white space, so that joining the tokens gives the answer back.
export function tokens(text: string): string[] {
  return text.match(/\S+\s*|\s+/g) ?? [];
}

export class LocalAnswerer implements Answerer {
  readonly model = "halcyra-local";
  readonly provider = "local";
  constructor(private readonly tokenMs: number) {}

  async *answer(question: CueQuestion, signal: AbortSignal): AsyncIterable<string> {
    for (const token of tokens(composeAnswer(question))) {
      if (signal.aborted) return;
      if (this.tokenMs > 0) await sleep(this.tokenMs, undefined, { signal }).catch(() => undefined);
      if (signal.aborted) return;
      yield token;
    }
  }
}
