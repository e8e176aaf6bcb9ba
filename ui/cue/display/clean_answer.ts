// Turns a model's raw reply, complete or still streaming, into the answer the user reads: only the
// final section, without reasoning, and without a half-received tag at the end.

export interface CleanedAnswer {
  text: string;
  isThinking: boolean;
}

const finalOpen = /<final\b[^>]*>/i;
const finalClose = /<\/final\s*>/i;
// "<", "</", or either followed by the first letters of "final" or "think", at the very end.
const partialTagAtEnd = /<\/?(?:f(?:i(?:n(?:a(?:l)?)?)?)?|t(?:h(?:i(?:n(?:k)?)?)?)?)?$/i;

export function extractFinalSection(raw: string): string {
  let text = raw.replace(/\r\n?/g, "\n");
  const open = finalOpen.exec(text);
  if (open) {
    text = text.slice(open.index + open[0].length);
    const close = finalClose.exec(text);
    if (close) text = text.slice(0, close.index);
  }
  return text.replace(partialTagAtEnd, "");
}

const reasoningOpen = /<(?:think|thought|reasoning)\b[^>]*>/i;
const reasoningClose = /<\/(?:think|thought|reasoning)\s*>/i;
const reasoningSection = /<(?:think|thought|reasoning)\b[^>]*>[\s\S]*?<\/(?:think|thought|reasoning)\s*>/gi;
const reasoningToEnd = /<(?:think|thought|reasoning)\b[^>]*>[\s\S]*$/i;

const reasoningHeader =
  /^\s*(?:\*\*?|#{1,4})?[ \t]*(?:here'?s a |here is a )?(?:thinking|thought|internal reasoning|reasoning)(?: process)?:?[ \t]*(?:\*\*?)?[ \t]*\n/i;
const progressMarker = /\*\(?(?:Proceeds|Output generation|Output matches|Proceeding)[^*]*\)?\*/g;
const answerLabel =
  "(?:\\*\\*?|#{1,4})?[ \\t]*(?:Refined|Spoken Response|Direct Answer|Response|Output|Answer|Final Candidate Response|Candidate Answer):?[ \\t]*(?:\\*\\*?)?[ \\t]*\\n";
const answerStart = new RegExp(
  `\\n(?:${answerLabel}|[ \\t]*\\n(?=Hey|Hi|Hello|Sure|Definitely|Well|Honestly|I'm|I am|I |To |In |For |When |As |On ))`,
  "i",
);
const leadingAnswerLabel = new RegExp(`^${answerLabel}`, "i");

const finalCheck = /^\[Final Check[^\]]*\][\s\S]*$/m;
const lastLineLeftovers = [
  /(?:^|\n)[ \t]*Output matches[^\n]*$/,
  /(?:^|\n)[ \t]*\*\(?[^*\n]*(?:Proceeds|Output matches)[^*\n]*\)?\*[ \t]*$/,
  /(?:^|\n)[ \t]*still thinking mode[^\n]*$/i,
];
const anyNamedTag = /<\/?(?:think|thought|reasoning|analysis|final)\b[^>]*>/gi;

// Reasoning written as prose under a header line: the answer starts after the last progress
// marker, or at the first answer label or greeting-like paragraph.
function dropReasoningHeader(text: string): CleanedAnswer | null {
  if (!reasoningHeader.test(text)) return null;
  let lastMarkerEnd = -1;
  for (const match of text.matchAll(progressMarker)) lastMarkerEnd = match.index + match[0].length;
  if (lastMarkerEnd >= 0) return { text: text.slice(lastMarkerEnd), isThinking: false };
  const start = answerStart.exec(text);
  if (!start) return { text: "", isThinking: true };
  const rest = text.slice(start.index + 1).trim();
  return { text: rest.replace(leadingAnswerLabel, ""), isThinking: false };
}

export function removeLeftovers(text: string): string {
  let result = text.trim().replace(finalCheck, "").trimEnd();
  for (const pattern of lastLineLeftovers) result = result.replace(pattern, "");
  return result.replace(anyNamedTag, "").trim();
}

// Everything after the final-section step; the streaming cleaner uses it for the rare replies
// that reason in prose.
export function cleanExtracted(extracted: string): CleanedAnswer {
  const open = reasoningOpen.exec(extracted);
  if (open && !reasoningClose.test(extracted)) {
    return { text: removeLeftovers(extracted.slice(0, open.index)), isThinking: true };
  }
  let text = extracted.replace(reasoningSection, "").replace(reasoningToEnd, "");
  const afterHeader = dropReasoningHeader(text);
  if (afterHeader) {
    if (afterHeader.isThinking) return afterHeader;
    text = afterHeader.text;
  }
  return { text: removeLeftovers(text), isThinking: false };
}

export function cleanAnswer(raw: string): CleanedAnswer {
  return cleanExtracted(extractFinalSection(raw));
}
