// The speech service's real-time protocol as the page's own streamer speaks it.
import { containsForeignScript } from "../transcription/script_filter";
import { baseLanguage } from "../transcription/normalized_text";
import type { StreamerToken } from "./utterance_assembler";

export const streamerModel = "stt-rt-v5";

export function streamerConfiguration(apiKey: string, language: string): Record<string, unknown> {
  const config: Record<string, unknown> = {
    api_key: apiKey,
    model: streamerModel,
    audio_format: "pcm_s16le",
    sample_rate: 16000,
    num_channels: 1,
    enable_endpoint_detection: true,
    max_endpoint_delay_ms: 500,
    endpoint_latency_adjustment_level: 3,
    endpoint_sensitivity: 0.4,
  };
  if (language !== "auto") {
    config.language_hints = [baseLanguage(language) || "en"];
    config.language_hints_strict = true;
  }
  return config;
}

export interface StreamerResult {
  error: string | null;
  tokens: StreamerToken[];
}

function tokensOf(value: unknown): StreamerToken[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((token: unknown) => {
    if (!token || typeof token !== "object") return [];
    const t = token as Record<string, unknown>;
    if (typeof t.text !== "string") return [];
    return [
      {
        text: t.text,
        is_final: t.is_final === true,
        language: typeof t.language === "string" ? t.language : "",
      },
    ];
  });
}

// One response of the speech service, with the English filter applied token by token.
export function readStreamerResponse(frame: string, uiLanguage: string): StreamerResult | null {
  let value: unknown;
  try {
    value = JSON.parse(frame);
  } catch {
    return null;
  }
  if (!value || typeof value !== "object") return null;
  const m = value as Record<string, unknown>;
  if (m.error_code !== undefined || m.error_type !== undefined || m.error_message !== undefined) {
    const message =
      typeof m.error_message === "string" && m.error_message !== ""
        ? m.error_message
        : "Speech service error";
    return { error: message, tokens: [] };
  }
  const english = baseLanguage(uiLanguage) === "en";
  const kept = tokensOf(m.tokens).filter((token) => {
    if (!english) return true;
    const spoken = baseLanguage(token.language);
    return (spoken === "" || spoken === "en") && !containsForeignScript(token.text);
  });
  return { error: null, tokens: kept };
}
