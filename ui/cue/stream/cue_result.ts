// What a cue request ends in, and the support reference shown with failures.
import type { AnswerBlock } from "../display/answer_blocks";

export interface CueMetrics {
  model?: string;
  provider?: string;
  ttft_ms?: number;
  stt_delay_ms?: number;
  total_tokens?: number;
  tokens?: number;
  prompt_tokens?: number;
  completion_tokens?: number;
  cost_usd?: number;
  cost_inr?: number;
  exchange_rate?: number;
  mic_audio_seconds?: number;
  sys_audio_seconds?: number;
  fallback?: boolean;
  fallback_from?: string;
  fallback_to?: string;
  [extra: string]: unknown;
}

export interface CueSuccess {
  ok: true;
  text: string;
  aiAnswer: string;
  userText: string;
  remoteText: string;
  blocks: AnswerBlock[];
  latencyMs: number;
  metrics?: CueMetrics;
}

export interface CueFailure {
  ok: false;
  error: string;
  code: string;
  reference: string;
  aborted?: boolean;
}

export type CueResult = CueSuccess | CueFailure;

export function supportReference(): string {
  return `HY-${1000 + Math.floor(Math.random() * 9000)}`;
}

export function failure(error: string, code = "", reference = supportReference()): CueFailure {
  return { ok: false, error, code, reference };
}

export const noSpeechText =
  "No speech or question was detected. Please speak clearly into your microphone, type your question, or capture your screen.";
export const emptyCueText = "The AI service did not return a cue.";
export const interruptedText = "The answer connection was interrupted. Please retry.";
export const defaultFailureText = "HalcyraAI couldn't complete that request.";
