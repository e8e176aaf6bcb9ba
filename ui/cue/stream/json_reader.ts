// Reads a cue answered as one JSON body instead of a stream.
import { asRecord, backendErrorText, readBody } from "../../account/backend/answer_body";
import { cutIntoBlocks } from "../display/answer_blocks";
import { cleanAnswer } from "../display/clean_answer";
import { emptyCueText, failure, noSpeechText, type CueMetrics, type CueResult } from "./cue_result";
import { reportAnswerLatency } from "./latency_telemetry";
import type { StreamRequest } from "./stream_reader";

function errorCodeOf(payload: Record<string, unknown>): string {
  const error = asRecord(payload.error);
  const code = error ? error.code : payload.code;
  return typeof code === "string" ? code.slice(0, 64) : "";
}

export async function readAnswerJson(
  response: Response,
  request: StreamRequest,
  startTime: number,
  requestId: string,
): Promise<CueResult> {
  const body = asRecord(await readBody(response)) ?? {};
  const payload = (body.ok === true ? asRecord(body.data) : null) ?? body;
  if (!response.ok || (payload.error !== undefined && payload.error !== null)) {
    return failure(backendErrorText(payload), errorCodeOf(payload), requestId);
  }
  const answer = typeof payload.answer === "string" ? payload.answer : "";
  const userText = typeof payload.userText === "string" ? payload.userText : "";
  const remoteText = typeof payload.remoteText === "string" ? payload.remoteText : "";
  const cleaned = cleanAnswer(answer).text;
  if (cleaned === "")
    return userText || remoteText ? failure(emptyCueText) : failure(noSpeechText, "no_speech");
  const metrics = (asRecord(payload.metrics) ?? asRecord(body.metrics) ?? undefined) as
    CueMetrics | undefined;
  const latencyMs = Date.now() - startTime;
  reportAnswerLatency(latencyMs, metrics, {
    smartMode: request.smartMode ?? false,
    hasScreenshot: request.hasScreenshot ?? false,
  });
  return {
    ok: true,
    text: cleaned,
    aiAnswer: cleaned,
    userText,
    remoteText,
    blocks: cutIntoBlocks(answer),
    latencyMs,
    metrics,
  };
}
