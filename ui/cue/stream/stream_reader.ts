// Reads the answer as server-sent events: one JSON event per "data: " line, "data: [DONE]" at
// the end. Lines may be split across chunks and characters across byte boundaries.
import { cutIntoBlocks } from "../display/answer_blocks";
import { cleanAnswer } from "../display/clean_answer";
import {
  emptyCueText,
  failure,
  interruptedText,
  noSpeechText,
  type CueMetrics,
  type CueResult,
} from "./cue_result";
import { reportAnswerLatency } from "./latency_telemetry";
import { stalledCode, stalledText, type StallWatch } from "./stall_watch";

export interface StreamCallbacks {
  /** The whole answer so far, and the piece that was just added. */
  onChunk?: (text: string, added: string) => void;
  onMeta?: (userText: string, remoteText: string) => void;
}

export interface StreamRequest extends StreamCallbacks {
  smartMode?: boolean;
  hasScreenshot?: boolean;
  /** Ends a stream that falls silent or runs past the cue's deadline. */
  watch?: StallWatch;
}

function textOf(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function asMetrics(value: unknown): CueMetrics | undefined {
  return value && typeof value === "object" && !Array.isArray(value) ? (value as CueMetrics) : undefined;
}

// Cancelling may itself fail once the body is gone; that changes nothing for the answer.
function cancelQuietly(reader: ReadableStreamDefaultReader<Uint8Array>): void {
  reader.cancel().catch((error: unknown) => console.debug("[cue] stream cancel:", error));
}

export async function readAnswerStream(
  response: Response,
  request: StreamRequest,
  startTime: number,
  userText: string,
  question: string,
): Promise<CueResult> {
  if (!response.body) return failure(interruptedText, "stream_interrupted");
  const reader = response.body.getReader();
  const decoder = new TextDecoder("utf-8");
  let buffer = "";
  let answer = "";
  let keptUser = "";
  let keptRemote = "";
  let metrics: CueMetrics | undefined;
  let done = false;

  // Returns a failure to stop with, "done" at the end marker, or null to go on.
  const handleLine = (rawLine: string): CueResult | "done" | null => {
    const line = rawLine.trim();
    if (line === "" || line.startsWith(":")) return null;
    if (line === "data: [DONE]") return "done";
    if (!line.startsWith("data: ")) return null;
    let event: Record<string, unknown>;
    try {
      const parsed: unknown = JSON.parse(line.slice(6));
      if (!parsed || typeof parsed !== "object") return null;
      event = parsed as Record<string, unknown>;
    } catch {
      return null;
    }
    const token = textOf(event.token);
    if (token !== "") {
      answer += token;
      request.onChunk?.(answer, token);
    }
    if (event.userText !== undefined || event.remoteText !== undefined) {
      if (textOf(event.userText) !== "") keptUser = textOf(event.userText);
      if (textOf(event.remoteText) !== "") keptRemote = textOf(event.remoteText);
      request.onMeta?.(keptUser || userText, keptRemote || question);
    }
    if (textOf(event.answer) !== "") answer = textOf(event.answer);
    if (event.metrics !== undefined) metrics = asMetrics(event.metrics);
    if (event.fatal === true) {
      return failure(
        textOf(event.message) || textOf(event.error) || "The request could not be completed.",
        textOf(event.code),
      );
    }
    const message = textOf(event.error) || textOf(event.message);
    if (message !== "" && answer === "") return failure(message, textOf(event.code));
    return null;
  };

  const never = new Promise<"stalled">(() => undefined);
  try {
    for (;;) {
      let chunk: ReadableStreamReadResult<Uint8Array> | "stalled";
      try {
        chunk = await Promise.race([reader.read(), request.watch?.stalled ?? never]);
      } catch (error) {
        if (request.watch?.hasStalled) return failure(stalledText, stalledCode);
        // Cancelled by the caller: reported by askCue as a cancellation.
        if ((error as { name?: unknown } | null)?.name === "AbortError") throw error;
        // The connection broke mid-answer (the web engine's own text says only "Load failed").
        console.warn("[cue] answer stream broke:", error);
        return failure(interruptedText, "stream_interrupted");
      }
      if (chunk === "stalled") {
        cancelQuietly(reader);
        return failure(stalledText, stalledCode);
      }
      const { value, done: ended } = chunk;
      if (ended) break;
      request.watch?.touch();
      buffer += decoder.decode(value, { stream: true });
      let feed = buffer.indexOf("\n");
      let start = 0;
      while (feed >= 0) {
        const outcome = handleLine(buffer.slice(start, feed));
        if (outcome === "done") {
          done = true;
          break;
        }
        if (outcome) {
          cancelQuietly(reader);
          return outcome;
        }
        start = feed + 1;
        feed = buffer.indexOf("\n", start);
      }
      if (done) break;
      buffer = buffer.slice(start);
    }
    if (!done) {
      buffer += decoder.decode();
      if (buffer.trim() === "data: [DONE]") done = true;
    }
  } finally {
    if (done) cancelQuietly(reader);
  }
  if (!done) return failure(interruptedText, "stream_interrupted");

  const cleaned = cleanAnswer(answer).text;
  if (cleaned === "") {
    const heard = keptUser || keptRemote || userText || question;
    return heard ? failure(emptyCueText) : failure(noSpeechText, "no_speech");
  }
  const latencyMs = Date.now() - startTime;
  reportAnswerLatency(latencyMs, metrics, {
    smartMode: request.smartMode ?? false,
    hasScreenshot: request.hasScreenshot ?? false,
  });
  return {
    ok: true,
    text: cleaned,
    aiAnswer: cleaned,
    userText: keptUser || userText,
    remoteText: keptRemote || question,
    blocks: cutIntoBlocks(answer),
    latencyMs,
    metrics,
  };
}
