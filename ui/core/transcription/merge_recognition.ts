// Folding a new recognition into a speaker's committed text: finals replace or extend it,
// partials only change what is shown.
import { containsWords, normalizeText } from "./normalized_text";

export interface MergeResult {
  committed: string;
  display: string;
  pending: string;
}

const maxOverlapWords = 16;

// Joins B after A, dropping B's leading words that repeat A's last ones (two words at least).
export function overlapJoin(a: string, b: string): string {
  const wordsA = a.split(/\s+/).filter(Boolean);
  const wordsB = b.split(/\s+/).filter(Boolean);
  if (wordsA.length === 0) return b;
  if (wordsB.length === 0) return a;
  for (let k = Math.min(wordsA.length, wordsB.length, maxOverlapWords); k >= 2; k -= 1) {
    const tail = normalizeText(wordsA.slice(-k).join(" "));
    const head = normalizeText(wordsB.slice(0, k).join(" "));
    if (tail !== "" && tail === head) return [...wordsA, ...wordsB.slice(k)].join(" ");
  }
  return `${a} ${b}`;
}

export function mergeRecognition(committed: string, incoming: string, isFinal: boolean): MergeResult {
  const text = incoming.trim();
  if (text === "") return { committed, display: committed, pending: "" };
  const c = normalizeText(committed);
  const t = normalizeText(text);
  if (isFinal) {
    if (committed === "") return { committed: text, display: text, pending: "" };
    if (c === t || containsWords(c, t)) return { committed, display: committed, pending: "" };
    if (containsWords(t, c) && t.length >= c.length) return { committed: text, display: text, pending: "" };
    const joined = overlapJoin(committed, text);
    return { committed: joined, display: joined, pending: "" };
  }
  if (committed === "") return { committed, display: text, pending: text };
  if (containsWords(t, c)) return { committed, display: text, pending: text };
  if (containsWords(c, t)) return { committed, display: committed, pending: "" };
  return { committed, display: `${committed} ${text}`, pending: text };
}
