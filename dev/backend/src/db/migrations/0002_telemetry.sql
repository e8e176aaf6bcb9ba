-- Rows written by the log_telemetry_event procedure, one per accepted event.
CREATE TABLE telemetry_events (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  event_type TEXT NOT NULL,
  severity TEXT NOT NULL,
  session_id TEXT,
  model_used TEXT,
  fallback_from TEXT,
  fallback_to TEXT,
  latency_ms REAL,
  ttft_ms REAL,
  stt_delay_ms REAL,
  error_code TEXT,
  error_message TEXT,
  provider TEXT,
  tokens_used REAL,
  cost_inr REAL,
  metadata TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX telemetry_events_user ON telemetry_events(user_id, created_at);
