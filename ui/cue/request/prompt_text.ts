// The fixed instruction texts of a cue request: language, answer style, the default mode's
// behaviour, the mode prompt and the expand request.
import { resolveLanguage } from "../../core/languages";
import type { AnswerStyle, Mode } from "../../core/store_types";

const rule = "=".repeat(80);

export function languageDirective(code: string | null | undefined): string {
  const language = resolveLanguage(code);
  if (language.code === "en") {
    return [
      rule,
      "CRITICAL LANGUAGE DIRECTIVE (HIGHEST PRIORITY):",
      "TARGET LANGUAGE: English (en).",
      "- The candidate and interviewer are speaking strictly in English.",
      "- You MUST formulate your entire response, explanation, interview cues, and spoken words STRICTLY IN ENGLISH (en).",
      "- Do NOT output in any other language.",
      rule,
    ].join("\n");
  }
  const name = language.name.toUpperCase();
  const code2 = language.code;
  return [
    rule,
    "CRITICAL LANGUAGE OVERRIDE (HIGHEST PRIORITY - STRICT OVERRIDE):",
    `TARGET LANGUAGE: ${name} (ISO code: ${code2}).`,
    `- The interviewer and candidate are communicating strictly in ${name} (${code2}).`,
    "- OVERRIDE: Do NOT speak or answer in English. Do NOT translate the answer to English.",
    `- You MUST formulate your ENTIRE response, explanation, interview cues, follow-ups, and spoken dialogue STRICTLY AND ENTIRELY IN ${name} (${code2}) using fluent, native, natural phrasing.`,
    `- If code syntax is required, keep code within markdown blocks (\`\`\`language), but ALL spoken lines, thoughts, commentary, and candidate answers MUST be in ${name} (${code2}).`,
    `- NEVER output English text when the target language is ${name} (${code2}).`,
    rule,
  ].join("\n");
}

export const answerStyleDirectives: Record<AnswerStyle, string> = {
  natural:
    "Give only the exact first-person words to say out loud ('I', 'my', 'we'), as natural spoken sentences, with no headings, bullets, bold or labels. Make it exactly as long as the question needs to be answered fully and accurately: no padding, no cutting short. Lead with the direct answer, then the specifics from my own experience that the question calls for. Only if the question asks for code, add the complete working code in a markdown code block (```language) after one spoken sentence.",
  concise:
    "Give only the exact first-person words to say, as tightly as possible while still answering every part of the question accurately: the core answer and the key reason first, nothing extra. No headings, bullets or labels. Only if the question asks for code, add the complete working code block (```language).",
  structured:
    "Deliver a clear, well-structured breakdown covering approach, architecture, implementation details, trade-offs, and edge cases. Use clean headings, bullet points, and complete working code blocks (```language) for any technical or coding questions.",
  star: [
    "For behavioral and experience questions, structure the answer using the complete STAR framework:",
    "- **Situation**: Context and problem background",
    "- **Task**: The specific goal, requirements, and challenges",
    "- **Action**: Concrete technical decisions, actions taken, and implementations",
    "- **Result**: Quantifiable outcomes, impact, metrics, and learnings",
    "For coding or technical questions, clearly explain the algorithm/design and AUTOMATICALLY provide the complete working code example.",
  ].join("\n"),
};

export const defaultModeBehavior = [
  "You are an expert interview assistant helping the candidate speak with total authority and fluency in the first person ('I', 'my', 'we'):",
  "- Size every answer to the question: as long as it genuinely needs to be answered fully and accurately, with no padding and no cutting short.",
  "- CODE WHEN ASKED: When asked to write, build or implement something, or for a code example, give one or two spoken sentences on the approach, then the full working code in a fenced markdown code block (```language), and mention the complexity and trade-offs if they matter.",
  "- For architectural and system design questions: Walk through the components, data models, scalability, and design trade-offs with concrete examples.",
  "- For behavioral and experience questions: Share compelling stories with context, concrete actions taken, challenges solved, and quantifiable outcomes.",
  "- Speak in natural, professional language. Avoid superficial corporate buzzwords and robotic corporate speak.",
].join("\n");

export const expandDirective =
  "[EXPAND (MORE DETAIL)]: The candidate asked for more detail on this Cue. Give a more detailed spoken answer to the same question: go deeper on how I did it or how it works, with concrete specifics from the candidate's own experience, examples, edge cases, and the outcome or trade-offs. Add real detail only, with no padding or repetition.";

export function modePrompt(mode: Mode, language: string, answerStyle: string | null | undefined): string {
  const behavior = String(mode.behavior_prompt || mode.prompt || "").trim() || defaultModeBehavior;
  const style = String(mode.answer_style || answerStyle || "natural");
  const directive = answerStyleDirectives[style as AnswerStyle] ?? answerStyleDirectives.natural;
  const body =
    `[ACTIVE INTERVIEW MODE: ${mode.name || "Default"}]\nMODE BEHAVIOR & CUSTOM INSTRUCTIONS:\n${behavior}` +
    `\n\nANSWER STYLE DIRECTIVE (${style.toUpperCase()}):\n${directive}`;
  return `${languageDirective(language)}\n\n${body}`;
}

// A prompt handed in without the language directive gets it in front.
export function withLanguageDirective(prompt: string, language: string): string {
  if (prompt.includes("CRITICAL LANGUAGE")) return prompt;
  return `${languageDirective(language)}\n\n${prompt}`.trim();
}
