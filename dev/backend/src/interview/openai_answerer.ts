// Any OpenAI-compatible chat-completions endpoint, streamed through as it arrives. The stream is
// complete only at "data: [DONE]"; an error event or a status ends it as a failure with the
// service's own message; only data events, not keep-alive comments, count as the service alive.
import type { Answerer, CueQuestion } from "./answerer.ts";
import { AnswererError } from "./answerer.ts";
import { chatMessages } from "./chat_messages.ts";
import type { InterviewSettings } from "./interview_settings.ts";
import { statusFailure, streamFailure } from "./upstream_errors.ts";

export function completionsUrl(url: string): string {
  const trimmed = url.replace(/\/+$/, "");
  return trimmed.endsWith("/chat/completions") ? trimmed : `${trimmed}/chat/completions`;
}

const tooSlow = () => new AnswererError("timeout", "The AI service took too long to answer.");
const cut = () => new AnswererError("stream_interrupted", "The AI service's answer stream ended before it was complete.");

function reason(error: unknown): string {
  const cause = (error as { cause?: { code?: string; message?: string } }).cause;
  return cause?.code ?? cause?.message ?? (error as Error).message;
}

type StreamEvent = { choices?: { delta?: { content?: unknown } }[]; error?: unknown };

export class OpenAiAnswerer implements Answerer {
  readonly provider = "openai-compatible";
  readonly model: string;
  constructor(private readonly settings: Pick<InterviewSettings, "llm_url" | "llm_model" | "llm_key" | "llm_idle_ms" | "llm_images">) {
    this.model = settings.llm_model;
  }

  async *answer(question: CueQuestion, signal: AbortSignal): AsyncIterable<string> {
    const { llm_key: key, llm_idle_ms: idleMs } = this.settings;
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
      }, idleMs);
    };
    try {
      arm();
      let response: Response;
      try {
        response = await fetch(completionsUrl(this.settings.llm_url), {
          method: "POST",
          headers: {
            "content-type": "application/json",
            accept: "text/event-stream",
            ...(key ? { authorization: `Bearer ${key}` } : {}),
          },
          body: JSON.stringify({ model: this.model, stream: true, messages: chatMessages(question, this.settings.llm_images) }),
          signal: aborter.signal,
        });
      } catch (error) {
        if (stalled) throw tooSlow();
        if (signal.aborted) return;
        throw new AnswererError("service_unavailable", `The AI service is temporarily unavailable: ${reason(error)}`);
      }
      if (!response.ok || !response.body) {
        const body = await response.text().catch(() => "");
        if (stalled) throw tooSlow();
        throw statusFailure(response.status, body, key);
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
            if (stalled) throw tooSlow();
            if (signal.aborted) return;
            throw new AnswererError("stream_interrupted", `The AI service's answer stream broke: ${reason(error)}`);
          }
          if (chunk.done) {
            if ((buffer + decoder.decode()).trim() === "data: [DONE]") return;
            throw cut();
          }
          buffer += decoder.decode(chunk.value, { stream: true });
          const lines = buffer.split("\n");
          buffer = lines.pop() ?? "";
          for (const raw of lines) {
            const line = raw.trim();
            if (!line.startsWith("data:")) continue;
            arm();
            const data = line.slice(5).trim();
            if (data === "[DONE]") return;
            let event: StreamEvent;
            try {
              event = JSON.parse(data) as StreamEvent;
            } catch {
              continue;
            }
            if (event.error !== undefined && event.error !== null) throw streamFailure(event.error, key);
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
