// The "interview" app action: a multipart cue request answered as server-sent events (or JSON
// for clients that do not accept a stream). Markers in the question let tests break the answer
// after a few tokens: "[cut-stream]" ends the body cleanly without the end marker,
// "[drop-connection]" breaks the connection itself, "[stall-stream]" keeps it open and silent
// until the client leaves.
import { ActionFailure, failure } from "../actions/envelope.ts";
import { DirectReply, type ActionCall, type ActionTable } from "../actions/action_table.ts";
import { DropConnection, header, json, type Reply } from "../http/reply.ts";
import { AnswererError, type Answerer, type CueQuestion } from "./answerer.ts";
import { ContextRefs, type CueContext } from "./context_refs.ts";
import { loadInterviewSettings } from "./interview_settings.ts";
import { LocalAnswerer } from "./local_answerer.ts";
import { OpenAiAnswerer } from "./openai_answerer.ts";

export const CUT_STREAM_MARKER = "[cut-stream]";
export const DROP_CONNECTION_MARKER = "[drop-connection]";
export const STALL_STREAM_MARKER = "[stall-stream]";

type StreamBreak = "cut" | "drop" | "stall" | null;

function streamBreakOf(question: string): StreamBreak {
  if (question.includes(CUT_STREAM_MARKER)) return "cut";
  if (question.includes(DROP_CONNECTION_MARKER)) return "drop";
  if (question.includes(STALL_STREAM_MARKER)) return "stall";
  return null;
}

function untilGone(signal: AbortSignal | undefined): Promise<void> {
  return new Promise((resolve) => {
    if (!signal || signal.aborted) return resolve();
    signal.addEventListener("abort", () => resolve(), { once: true });
  });
}
const cutAfterTokens = 6;

export const contextRefs = new ContextRefs();

let answererOverride: Answerer | null = null;
/** Tests may put their own answerer in place; null returns to the configured one. */
export function useAnswerer(answerer: Answerer | null): void {
  answererOverride = answerer;
}

function configuredAnswerer(): Answerer {
  if (answererOverride) return answererOverride;
  const settings = loadInterviewSettings();
  if (settings.llm_url) return new OpenAiAnswerer(settings);
  return new LocalAnswerer(settings.token_ms);
}

function field(form: FormData, name: string): string {
  const value = form.get(name);
  return typeof value === "string" ? value : "";
}

function jsonList(text: string, name: string): unknown[] {
  if (text.trim() === "") return [];
  try {
    const value: unknown = JSON.parse(text);
    if (Array.isArray(value)) return value;
  } catch {
    // reported below
  }
  throw new ActionFailure(400, "invalid_request", `The field ${name} must be a JSON list`);
}

// The screenshot with its width and height from the PNG's header; null when the text is not a PNG.
export function screenshotOf(base64: string): CueQuestion["screenshot"] {
  const text = base64.trim();
  if (text === "") return null;
  const head = Buffer.from(text.slice(0, 64), "base64");
  if (head.length < 24 || head.toString("latin1", 1, 4) !== "PNG") return null;
  return { width: head.readUInt32BE(16), height: head.readUInt32BE(20), base64: text };
}

async function readForm(call: ActionCall): Promise<FormData> {
  const type = header(call.ctx, "content-type") ?? "";
  if (!type.toLowerCase().startsWith("multipart/form-data")) {
    throw new ActionFailure(400, "invalid_request", "A cue request is multipart form data");
  }
  try {
    return await new Response(new Uint8Array(call.ctx.body), { headers: { "content-type": type } }).formData();
  } catch (error) {
    throw new ActionFailure(400, "invalid_request", `Could not read the form: ${(error as Error).message}`);
  }
}

function sse(event: unknown): string {
  return `data: ${JSON.stringify(event)}\n\n`;
}

interface StreamPlan {
  cut: StreamBreak;
  gone?: AbortSignal;
  userText: string;
  remoteText: string;
  heardAudio: boolean;
  metrics: (firstTokenAt: number | null, tokens: number) => Record<string, unknown>;
}

// The answer as server-sent events. The server stops iterating when the client goes away, which
// runs the finally below and stops the answerer.
async function* answerStream(answerer: Answerer, question: CueQuestion, plan: StreamPlan): AsyncIterable<string> {
  const aborter = new AbortController();
  try {
    yield ": cue stream\n\n";
    if (plan.remoteText || plan.userText || plan.heardAudio) yield sse({ userText: plan.userText, remoteText: plan.remoteText });
    let count = 0;
    let firstTokenAt: number | null = null;
    try {
      for await (const token of answerer.answer(question, aborter.signal)) {
        firstTokenAt ??= Date.now();
        count += 1;
        yield sse({ token });
        if (plan.cut && count >= cutAfterTokens) {
          // No metrics and no end marker: the body ends, the connection breaks, or it goes silent.
          if (plan.cut === "drop") throw new DropConnection();
          if (plan.cut === "stall") await untilGone(plan.gone);
          return;
        }
      }
    } catch (error) {
      if (error instanceof DropConnection) throw error;
      const known = error instanceof AnswererError;
      yield sse({
        fatal: true,
        code: known ? error.code : "service_unavailable",
        message: known ? error.message : "The AI service is temporarily unavailable.",
      });
      return;
    }
    yield sse({ metrics: plan.metrics(firstTokenAt, count) });
    yield "data: [DONE]\n\n";
  } finally {
    aborter.abort();
  }
}

async function interview(call: ActionCall): Promise<DirectReply> {
  const userId = call.identity!.user.id;
  const form = await readForm(call);
  const requestId = header(call.ctx, "x-request-id") ?? "";
  const ref = field(form, "context_ref");
  let context: CueContext;
  const headers: Record<string, string> = { "x-request-id": requestId, "access-control-expose-headers": "x-context-ref" };
  if (ref !== "") {
    const found = contextRefs.find(userId, ref);
    if (!found) {
      return new DirectReply(
        json(409, {
          ok: false,
          code: "context_missing",
          error: { code: "context_missing", message: "The session context is no longer held; send it again." },
        }),
      );
    }
    context = found;
  } else {
    context = {
      context_tools: field(form, "context_tools") || "[]",
      mode_prompt: field(form, "mode_prompt"),
      candidate_profile: field(form, "candidate_profile"),
    };
  }
  headers["x-context-ref"] = contextRefs.remember(userId, context);

  const question: CueQuestion = {
    question: field(form, "question_text"),
    user_text: field(form, "user_text"),
    mode_prompt: context.mode_prompt,
    candidate_profile: context.candidate_profile,
    context_tools: jsonList(context.context_tools, "context_tools"),
    hot_memory: field(form, "hot_memory"),
    recent_turns: jsonList(field(form, "recent_turns"), "recent_turns"),
    retrieved_evidence: jsonList(field(form, "retrieved_evidence"), "retrieved_evidence"),
    topic_index: field(form, "topic_index"),
    history: jsonList(field(form, "history"), "history"),
    screenshot: screenshotOf(field(form, "screen_b64")),
    expand: field(form, "expand") === "true",
    smart_mode: field(form, "smart_mode") === "true",
  };
  const heardAudio = form.get("sys_audio") instanceof Blob || form.get("mic_audio") instanceof Blob;
  const remoteText = question.question || (form.get("sys_audio") instanceof Blob ? "(interviewer audio clip)" : "");
  const userText = question.user_text || (form.get("mic_audio") instanceof Blob ? "(microphone clip)" : "");
  const cut = streamBreakOf(question.question);
  const answerer = configuredAnswerer();
  const started = Date.now();
  const metrics = (firstTokenAt: number | null, tokens: number) => ({
    model: answerer.model,
    provider: answerer.provider,
    ttft_ms: firstTokenAt === null ? null : firstTokenAt - started,
    completion_tokens: tokens,
    total_tokens: tokens,
    mic_audio_seconds: 0,
    sys_audio_seconds: 0,
  });

  const accept = header(call.ctx, "accept") ?? "";
  if (!accept.includes("text/event-stream")) {
    const aborter = new AbortController();
    let answer = "";
    let count = 0;
    try {
      for await (const token of answerer.answer(question, aborter.signal)) {
        answer += token;
        count += 1;
      }
    } catch (error) {
      if (!(error instanceof AnswererError)) throw error;
      return new DirectReply(failure(new ActionFailure(502, error.code, error.message)));
    }
    const reply: Reply = json(200, { ok: true, data: { answer, userText, remoteText, metrics: metrics(null, count) } }, headers);
    return new DirectReply(reply);
  }

  return new DirectReply({
    status: 200,
    headers: { ...headers, "content-type": "text/event-stream; charset=utf-8", "cache-control": "no-cache" },
    stream: answerStream(answerer, question, { cut, gone: call.ctx.gone, userText, remoteText, heardAudio, metrics }),
  });
}

export const INTERVIEW_ACTIONS: ActionTable = {
  interview: { signed_in: true, multipart: true, run: interview },
};
