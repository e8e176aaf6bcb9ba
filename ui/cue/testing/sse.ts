// Test helpers: an event-stream response built from byte chunks, and a fetch that records cue
// forms and answers from a script.
import { vi } from "vitest";

export function sseResponse(chunks: (string | Uint8Array)[], init: ResponseInit = {}): Response {
  const encoder = new TextEncoder();
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const chunk of chunks)
        controller.enqueue(typeof chunk === "string" ? encoder.encode(chunk) : chunk);
      controller.close();
    },
  });
  return new Response(body, {
    status: 200,
    ...init,
    headers: { "content-type": "text/event-stream", ...(init.headers ?? {}) },
  });
}

export function events(...list: (Record<string, unknown> | "[DONE]")[]): string {
  return list.map((event) => `data: ${event === "[DONE]" ? "[DONE]" : JSON.stringify(event)}\n\n`).join("");
}

export function jsonResponse(status: number, body: unknown, headers: Record<string, string> = {}): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { "content-type": "application/json", ...headers },
  });
}

export interface SentRequest {
  url: string;
  headers: Record<string, string>;
  form: FormData;
}

export function stubFetch(answer: (sent: SentRequest, index: number) => Response | Promise<Response>) {
  const sent: SentRequest[] = [];
  vi.stubGlobal("fetch", async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
    const request = {
      url,
      headers: (init.headers ?? {}) as Record<string, string>,
      form: init.body as FormData,
    };
    if (!(init.body instanceof FormData)) return new Response(null, { status: 204 });
    sent.push(request);
    return answer(request, sent.length - 1);
  });
  return sent;
}

export function fields(form: FormData): Record<string, string> {
  const out: Record<string, string> = {};
  form.forEach((value, name) => {
    out[name] = typeof value === "string" ? value : `<file ${(value as File).name}>`;
  });
  return out;
}
