// Splits one stretch of recognised speech into the interviewer's question and the user's own
// words, for when both voices reached the same caption.

export interface SplitText {
  interviewer: string;
  user: string;
}

const openers = [
  "can you",
  "could you",
  "would you",
  "will you",
  "tell me",
  "explain",
  "elaborate",
  "walk me through",
  "describe",
  "what is",
  "what are",
  "what type",
  "how do",
  "how are",
  "how would",
  "how you",
  "how can",
  "how is",
  "which file",
  "which service",
  "where do",
  "why did",
  "have you",
  "did you",
  "do you",
  "let['’]s say",
  "suppose",
];

const questionOpener = new RegExp(
  `(?:^|[.!?\\n])\\s*(?:(?:okay|so|now|and|but)[,\\s]+)?(?:${openers.join("|")})\\b`,
  "i",
);
const leadIn =
  /^(?:(?:okay|so|right|now|alright)\b|sorry\b|let['’]s start\b|suppose\b|see you want\b|but what\b|but how\b)/i;
const tagQuestion = /(?:right\?|correct\?|you know\?|isn['’]t it\?|don['’]t you think\?)\s*$/i;

export function hasQuestionOpener(text: string): boolean {
  return questionOpener.test(text);
}

function isTag(sentence: string): boolean {
  return tagQuestion.test(sentence);
}

function asksSomething(sentence: string): boolean {
  return hasQuestionOpener(sentence) || sentence.trimEnd().endsWith("?");
}

function words(text: string): number {
  return text.split(/\s+/).filter((word) => word !== "").length;
}

export function sentencesOf(text: string): string[] {
  return text
    .split(/(?<=[.!?])\s+|\s*\n\s*/)
    .map((sentence) => sentence.trim())
    .filter((sentence) => sentence !== "");
}

export function splitQuestion(raw: string): SplitText {
  const text = raw.trim();
  if (text === "") return { interviewer: "", user: "" };
  if (words(text) <= 25 && (text.includes("?") || hasQuestionOpener(text)))
    return { interviewer: text, user: "" };

  const sentences = sentencesOf(text);
  let last = -1;
  for (let index = sentences.length - 1; index >= 0; index -= 1) {
    const sentence = sentences[index] ?? "";
    if (!isTag(sentence) && asksSomething(sentence)) {
      last = index;
      break;
    }
  }
  if (last === -1) {
    return asksSomething(text) ? { interviewer: text, user: "" } : { interviewer: "", user: text };
  }
  let first = last;
  while (first > 0) {
    const earlier = sentences[first - 1] ?? "";
    if (isTag(earlier) || !(asksSomething(earlier) || leadIn.test(earlier))) break;
    first -= 1;
  }
  if (first === 0) return { interviewer: text, user: "" };
  return { interviewer: sentences.slice(first).join(" "), user: sentences.slice(0, first).join(" ") };
}
