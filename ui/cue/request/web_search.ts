// Whether a question needs the model's web tools: links, explicit requests, and questions about
// recent releases, prices and dates; never for questions about the candidate themself.

const personalVeto = [
  /\b(?:your|my|our)\s+(?:role|experience|background|resume|cv|project|team|company|career|strength|weakness|achievement|work|job)\b/,
  /\b(?:tell me about yourself|walk me through your|walk me through the|in your previous|why should we hire|have you ever|what is your)\b/,
];

const needsWeb = [
  /https?:\/\/|\bwww\.[a-z0-9-]+\.[a-z]{2,}/,
  /\b(?:web[ _-]search|web[ _-]extractor|web[ _-]tool|search[ _-]tool|search web|search the web|search internet|search the internet|search online|look up online|find online|check online|google this|google it|google online|online search|use web|use your web)\b/,
  /\b(?:visit|browse|fetch|check|read|summarize|lookup|look up)\s+(?:the\s+)?(?:official\s+)?(?:docs|documentation|website|webpage|site|page|link|url|repo|repository)\b/,
  /\b(?:official docs|official documentation|qwencloud documentation|api documentation)\b/,
  /\b(?:latest|newest|recent|current)\b.*\b(?:features?|updates?|releases?|models?|versions?|tools?|capabilities|announcements?|news|advancements?)\b/,
  /\b(?:features?|updates?|releases?|models?|versions?)\b.*\b(?:added|launched|announced|released|introduced|rolled out)\b/,
  /\b(?:latest|newest|recent|current)\s+(?:from|by|of|in|version|model|update)\s+\w/,
  /\b(?:exact date|launch date|release date|date of launch|date of release)\b/,
  /\b(?:when|what\s+(?:date|month|year|time))\s+(?:was|were|is|are|did)\b.*\b(?:launched|released|announced|published|introduced|rolled out)\b/,
  /\b(?:launched|released|announced|published|rolled out)\s+(?:on|in|when|date)\b/,
  /\b(?:these|those|this|the)\s+(?:details|features|updates|versions|models)\s+(?:are|were)\s+(?:launched|released|announced)\b/,
  /\b(?:what|when)\s+(?:did|has)\s+\S+\s+(?:launch|release|announce|introduce|add|roll out)\b/,
  /\b(?:who is the ceo of|who is the current ceo of|what is the price of|what is the current price of|what happened at|what is new in|what is the difference between)\b.* and .*\b(?:2024|2025|2026)\b/,
];

export function needsWebSearch(text: unknown): boolean {
  if (typeof text !== "string" || text.trim() === "") return false;
  const lower = text.toLowerCase();
  if (personalVeto.some((pattern) => pattern.test(lower))) return false;
  return needsWeb.some((pattern) => pattern.test(lower));
}
