// Any OpenAI-compatible chat-completions endpoint, streamed through as it arrives.
import type { Answerer, CueQuestion } from "./answerer.ts";
import { AnswererError } from "./answerer.ts";

export function completionsUrl(url: string): string {
  const trimmed = url.replace(/\/+$/, "");
  return trimmed.endsWith("/chat/completions") ? trimmed : `${trimmed}/chat/completions`;
}

export function chatMessages(question: CueQuestion): { role: string; content: string }[] {
  const context = [
    question.candidate_profile && `CANDIDATE PROFILE:\n${question.candidate_profile}`,
    question.hot_memory && `INTERVIEW MEMORY:\n${question.hot_memory}`,
    question.topic_index && `TOPICS SO FAR:\n${question.topic_index}`,
    question.recent_turns.length > 0 && `RECENT TURNS:\n${JSON.stringify(question.recent_turns)}`,
    question.retrieved_evidence.length > 0 && `REFERENCED TURNS:\n${JSON.stringify(question.retrieved_evidence)}`,
    question.context_tools.length > 0 && `REFERENCE DOCUMENTS:\n${JSON.stringify(question.context_tools)}`,
  ].filter(Boolean);
  const user = [
    question.question && `Interviewer: ${question.question}`,
    question.user_text && `Candidate said: ${question.user_text}`,
    question.screenshot && "(A screenshot was attached; this endpoint receives no image.)",
  ].filter(Boolean);
  return [
    { role: "system", content: [question.mode_prompt, ...context].filter(Boolean).join("\n\n") },
    { role: "user", content: user.join("\n") || "Answer the interviewer's last question." },
  ];
}

export class OpenAiAnswerer implements Answerer {
  readonly provider = "openai-compatible";
  constructor(
    private readonly url: string,
    readonly model: string,
    private readonly key: string,
    private readonly idleMs: number,
  ) {}

  async *answer(question: CueQuestion, signal: AbortSignal): AsyncIterable<string> {
    const aborter = new AbortController();
    const stop = () => aborter.abort();
    signal.addEventListener("abort", stop, { once: true });
    let stalled = false;
    let timer: NodeJS.Timeout | undefined;
    const arm = () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        stalled = true;
        aborter.abort();
      }, this.idleMs);
    };
    try {
      arm();
      let response: Response;
      try {
        response = await fetch(completionsUrl(this.url), {
          method: "POST",
          headers: {
            "content-type": "application/json",
            accept: "text/event-stream",
            ...(this.key ? { authorization: `Bearer ${this.key}` } : {}),
          },
          body: JSON.stringify({ model: this.model, stream: true, messages: chatMessages(question) }),
          signal: aborter.signal,
        });
      } catch (error) {
        if (stalled) throw new AnswererError("timeout", "The AI service took too long to answer.");
        if (signal.aborted) return;
        throw new AnswererError("service_unavailable", `The AI service is temporarily unavailable: ${(error as Error).message}`);
      }
      if (!response.ok || !response.body) {
        throw new AnswererError(
          response.status === 429 ? "rate_limited" : "service_unavailable",
          response.status === 429
            ? "Too many requests to the AI service."
            : `The AI service is temporarily unavailable (status ${response.status}).`,
        );
      }
      const decoder = new TextDecoder();
      let buffer = "";
      const reader = response.body.getReader();
      try {
        for (;;) {
          let chunk: ReadableStreamReadResult<Uint8Array>;
          try {
            chunk = await reader.read();
          } catch (error) {
            if (stalled) throw new AnswererError("timeout", "The AI service took too long to answer.");
            if (signal.aborted) return;
            throw new AnswererError("service_unavailable", `The AI service stream broke: ${(error as Error).message}`);
          }
          if (chunk.done) return;
          arm();
          buffer += decoder.decode(chunk.value, { stream: true });
          const lines = buffer.split("\n");
          buffer = lines.pop() ?? "";
          for (const raw of lines) {
            const line = raw.trim();
            if (!line.startsWith("data:")) continue;
            const data = line.slice(5).trim();
            if (data === "[DONE]") return;
            let event: { choices?: { delta?: { content?: unknown } }[] };
            try {
              event = JSON.parse(data) as typeof event;
            } catch {
              continue;
            }
            const content = event.choices?.[0]?.delta?.content;
            if (typeof content === "string" && content !== "") yield content;
          }
        }
      } finally {
        reader.cancel().catch(() => undefined);
      }
    } finally {
      clearTimeout(timer);
      signal.removeEventListener("abort", stop);
    }
  }
}
