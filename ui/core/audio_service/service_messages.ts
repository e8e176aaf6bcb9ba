// The frames on the audio service's WebSocket, both ways. Pure: no socket, no store.
import type { SttStatus } from "../store_types";

export type OutgoingMessage = { action: string; [field: string]: unknown };

export interface OpeningSettings {
  language: string;
  micTranscription: boolean;
}

// The frames that follow "start" (and the audio session's start) on every new socket. The user's
// backend access token is not among them: the service streams with the speech grant alone.
export function openingKeys(settings: OpeningSettings): OutgoingMessage[] {
  const language = normalizeLanguage(settings.language);
  return [
    {
      action: "set_keys",
      provider: "soniox",
      auth_mode: "token",
      api_url: "",
      anon_key: "",
      language,
      mic_transcription: settings.micTranscription,
    },
    { action: "mic_transcription", enabled: settings.micTranscription },
    { action: "set_language", language },
  ];
}

export function normalizeLanguage(code: string | null | undefined): string {
  const trimmed = (code ?? "").trim().toLowerCase();
  return trimmed === "" ? "en" : trimmed;
}

export interface GrantForService {
  token: string;
  region: string;
  wsUrl: string;
  expiresAt: number;
  maxSessionMs?: number;
}

// The grant as the service takes it, or the withdrawal (empty token) when there is none.
export function setTokenMessage(grant: GrantForService | null, now: number): OutgoingMessage {
  if (!grant) return { action: "set_token", token: "" };
  const message: OutgoingMessage = {
    action: "set_token",
    token: grant.token,
    region: grant.region,
    ws_url: grant.wsUrl,
    expires_in_ms: Math.max(0, grant.expiresAt - now),
  };
  if (grant.maxSessionMs !== undefined) message.max_session_ms = grant.maxSessionMs;
  return message;
}

export interface TranscriptMessage {
  type: "transcript";
  speaker: string;
  text: string;
  is_final: boolean;
  language?: string;
  timestamp?: number;
}

export interface StreamStatusMessage {
  type: "stream_status";
  interviewer: boolean;
  candidate: boolean;
  ready: boolean;
  revoked: boolean;
  need_token: boolean;
}

export type IncomingMessage =
  | TranscriptMessage
  | StreamStatusMessage
  | { type: "endpoint"; speaker: string; timestamp?: number; t_speech_end?: number }
  | { type: "levels"; interviewer_speaking: boolean; candidate_speaking: boolean }
  | { type: "stt_error"; error: string }
  | { type: "stt_log"; level: string; message: string }
  | { type: "clear" };

const optionalNumber = (value: unknown) =>
  typeof value === "number" && Number.isFinite(value) ? value : undefined;
const flag = (value: unknown) => value === true;
const text = (value: unknown) => (typeof value === "string" ? value : "");

// A frame we act on, or null for frames that do not parse and types we ignore.
export function parseIncoming(frame: string): IncomingMessage | null {
  let value: unknown;
  try {
    value = JSON.parse(frame);
  } catch {
    console.debug("[audio] dropped a frame that is not JSON");
    return null;
  }
  if (!value || typeof value !== "object") return null;
  const m = value as Record<string, unknown>;
  switch (m.type) {
    case "transcript":
      return {
        type: "transcript",
        speaker: text(m.speaker),
        text: text(m.text),
        is_final: flag(m.is_final),
        language: typeof m.language === "string" ? m.language : undefined,
        timestamp: optionalNumber(m.timestamp),
      };
    case "endpoint":
      return {
        type: "endpoint",
        speaker: text(m.speaker),
        timestamp: optionalNumber(m.timestamp),
        t_speech_end: optionalNumber(m.t_speech_end),
      };
    case "levels":
      return {
        type: "levels",
        interviewer_speaking: flag(m.interviewer_speaking),
        candidate_speaking: flag(m.candidate_speaking),
      };
    case "stream_status":
      return {
        type: "stream_status",
        interviewer: flag(m.interviewer),
        candidate: flag(m.candidate),
        ready: flag(m.ready),
        revoked: flag(m.revoked),
        need_token: flag(m.need_token),
      };
    case "stt_error":
      return { type: "stt_error", error: text(m.error) };
    case "stt_log":
      return { type: "stt_log", level: text(m.level) || "info", message: text(m.message) };
    case "clear":
      return { type: "clear" };
    default:
      return null;
  }
}

// Provider names stay out of what the user reads.
export function sttErrorText(error: string): string {
  if (error.trim() === "") return "Speech streaming error";
  return /too long|soniox|assemblyai|azure/i.test(error) ? "Speech service error" : error;
}

export interface StatusChange {
  status: SttStatus;
  error: string | null;
  needToken: boolean;
}

export function streamStatusChange(message: StreamStatusMessage): StatusChange {
  if (message.ready || message.candidate || message.interviewer)
    return { status: "connected", error: null, needToken: false };
  if (message.revoked)
    return { status: "error", error: "Access revoked or missing credentials", needToken: false };
  if (message.need_token)
    return { status: "connecting", error: "Acquiring speech token...", needToken: true };
  return { status: "connecting", error: "Connecting speech service...", needToken: false };
}
