// One latency record per cue: named marks, each kept the first time it is set, summarised to the
// console and uploaded at idle time.
import { backendHeaders } from "../../account/backend/app_headers";
import { backendUrl, restTables, rpcPaths } from "../../account/backend/backend_contract";

export const markNames = [
  "hotkey",
  "speech_end",
  "stt_final",
  "llm_request",
  "fetch_start",
  "response_headers",
  "first_token",
  "first_paint",
  "done",
] as const;
export type MarkName = (typeof markNames)[number];

export class LatencyRecord {
  readonly marks = new Map<MarkName, number>();
  constructor(
    readonly requestId: string,
    readonly trigger = "manual",
  ) {}

  mark(name: MarkName, at = Date.now()): void {
    if (this.marks.has(name) || !Number.isFinite(at) || at <= 0) return;
    this.marks.set(name, at);
  }

  between(from: MarkName, to: MarkName): number | null {
    const start = this.marks.get(from);
    const end = this.marks.get(to);
    return start === undefined || end === undefined ? null : Math.round(end - start);
  }

  summary(): Record<string, unknown> {
    const base = this.marks.get("hotkey") ?? this.marks.get("llm_request") ?? 0;
    const summary: Record<string, unknown> = { request_id: this.requestId, trigger: this.trigger };
    for (const [name, at] of this.marks) summary[`${name}_ms`] = at - base;
    return summary;
  }

  marksRow(): Record<string, unknown> {
    const iso = (name: MarkName) => {
      const at = this.marks.get(name);
      return at === undefined ? null : new Date(at).toISOString();
    };
    const row: Record<string, unknown> = { request_id: this.requestId, trigger: this.trigger };
    for (const name of markNames) row[`${name}_at`] = iso(name);
    row.hotkey_to_first_paint_ms = this.between("hotkey", "first_paint");
    row.speech_end_to_first_paint_ms = this.between("speech_end", "first_paint");
    row.request_to_first_token_ms = this.between("llm_request", "first_token");
    return row;
  }

  telemetryBody(): Record<string, unknown> {
    const latency = this.between("hotkey", "first_paint") ?? this.between("hotkey", "done");
    const severity =
      latency !== null && latency > 2500 ? "error" : latency !== null && latency > 1500 ? "warn" : "info";
    return {
      p_event_type: "latency",
      p_severity: severity,
      p_latency_ms: latency,
      p_ttft_ms: this.between("llm_request", "first_token"),
      p_stt_delay_ms: this.between("speech_end", "stt_final"),
      p_model_used: "qwen3.7-flash",
      p_provider: "openrouter",
      p_metadata: { request_id: this.requestId, trigger: this.trigger },
    };
  }
}

function whenIdle(run: () => void): void {
  if (typeof window !== "undefined" && typeof window.requestIdleCallback === "function") {
    window.requestIdleCallback(run, { timeout: 5000 });
  } else {
    setTimeout(run, 1000);
  }
}

function post(path: string, body: unknown, headers: Record<string, string>): void {
  fetch(backendUrl(path), { method: "POST", headers, body: JSON.stringify(body), keepalive: true }).catch(
    (error: unknown) => console.debug("[latency] upload failed:", error),
  );
}

export function uploadLatency(record: LatencyRecord, accessToken: string | null): void {
  console.info("[latency]", record.summary());
  if (!accessToken) return;
  const row = record.marksRow();
  const telemetry = record.telemetryBody();
  whenIdle(() => {
    post(restTables.clientLatencyMarks, row, { ...backendHeaders(accessToken), Prefer: "return=minimal" });
    post(rpcPaths.logTelemetryEvent, telemetry, backendHeaders(accessToken));
  });
}
