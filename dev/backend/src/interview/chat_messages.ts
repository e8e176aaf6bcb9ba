// The chat-completions request for one cue: the mode prompt and context as the system message,
// the question as the user message, with the screenshot as an image part for models that take one.
import type { CueQuestion } from "./answerer.ts";

export const EXPAND_DIRECTIVE =
  "The candidate asked for more detail on this answer. Give a longer, more detailed answer to the same question: " +
  "go deeper on how it was done or how it works, with concrete specifics, examples, edge cases, and the outcome or trade-offs. " +
  "Add real detail only, no padding or repetition.";

type ContentPart = { type: "text"; text: string } | { type: "image_url"; image_url: { url: string } };
export interface ChatMessage {
  role: "system" | "user";
  content: string | ContentPart[];
}

export function chatMessages(question: CueQuestion, sendImages: boolean): ChatMessage[] {
  const context = [
    question.candidate_profile && `CANDIDATE PROFILE:\n${question.candidate_profile}`,
    question.hot_memory && `INTERVIEW MEMORY:\n${question.hot_memory}`,
    question.topic_index && `TOPICS SO FAR:\n${question.topic_index}`,
    question.recent_turns.length > 0 && `RECENT TURNS:\n${JSON.stringify(question.recent_turns)}`,
    question.retrieved_evidence.length > 0 && `REFERENCED TURNS:\n${JSON.stringify(question.retrieved_evidence)}`,
    question.context_tools.length > 0 && `REFERENCE DOCUMENTS:\n${JSON.stringify(question.context_tools)}`,
  ].filter(Boolean);
  const image = sendImages && question.screenshot ? question.screenshot : null;
  const user = [
    question.question && `Interviewer: ${question.question}`,
    question.user_text && `Candidate said: ${question.user_text}`,
    image && "The attached image is the candidate's screen: answer what it shows.",
    question.screenshot && !image && "(A screenshot was attached, but this model is not set up to receive images.)",
    question.expand && EXPAND_DIRECTIVE,
  ].filter(Boolean);
  const text = user.join("\n") || "Answer the interviewer's last question.";
  return [
    { role: "system", content: [question.mode_prompt, ...context].filter(Boolean).join("\n\n") },
    {
      role: "user",
      content: image
        ? [
            { type: "text", text },
            { type: "image_url", image_url: { url: `data:image/png;base64,${image.base64}` } },
          ]
        : text,
    },
  ];
}
