// Telemetry rows, one per event the log_telemetry_event procedure accepts.
import type { Db } from "../db/database.ts";

export interface TelemetryEvent {
  event_type: string;
  severity: string;
  session_id: string | null;
  model_used: string | null;
  fallback_from: string | null;
  fallback_to: string | null;
  latency_ms: number | null;
  ttft_ms: number | null;
  stt_delay_ms: number | null;
  error_code: string | null;
  error_message: string | null;
  provider: string | null;
  tokens_used: number | null;
  cost_inr: number | null;
  metadata: Record<string, unknown> | null;
}

export class TelemetryStore {
  constructor(private readonly db: Db) {}

  insert(user_id: string, event: TelemetryEvent): void {
    this.db
      .prepare(
        `INSERT INTO telemetry_events (user_id, event_type, severity, session_id, model_used, fallback_from,
           fallback_to, latency_ms, ttft_ms, stt_delay_ms, error_code, error_message, provider, tokens_used,
           cost_inr, metadata, created_at)
         VALUES (@user_id, @event_type, @severity, @session_id, @model_used, @fallback_from, @fallback_to,
           @latency_ms, @ttft_ms, @stt_delay_ms, @error_code, @error_message, @provider, @tokens_used, @cost_inr,
           @metadata, @created_at)`,
      )
      .run({
        ...event,
        user_id,
        metadata: event.metadata === null ? null : JSON.stringify(event.metadata),
        created_at: new Date().toISOString(),
      });
  }
}
