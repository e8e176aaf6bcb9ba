// The telemetry event sent after every successful answer.
import { reportEvent } from "../../core/telemetry";
import type { CueMetrics } from "./cue_result";

export function reportAnswerLatency(
  latencyMs: number,
  metrics: CueMetrics | undefined,
  meta: { smartMode: boolean; hasScreenshot: boolean },
): void {
  const fallback = metrics?.fallback === true;
  reportEvent({
    eventType: fallback ? "fallback" : "latency",
    severity: fallback || latencyMs > 2500 ? "warn" : "info",
    latencyMs,
    ttftMs: metrics?.ttft_ms ?? null,
    sttDelayMs: metrics?.stt_delay_ms ?? null,
    modelUsed: metrics?.model || "qwen3.7-flash",
    provider: metrics?.provider ?? null,
    tokensUsed: metrics?.total_tokens ?? metrics?.tokens ?? null,
    costInr: metrics?.cost_inr ?? null,
    fallbackFrom: metrics?.fallback_from ?? null,
    fallbackTo: metrics?.fallback_to ?? null,
    metadata: { smart_mode: meta.smartMode, has_screenshot: meta.hasScreenshot },
  });
}
