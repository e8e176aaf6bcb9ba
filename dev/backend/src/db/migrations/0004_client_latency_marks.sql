-- One row per cue: when each step happened on the client, and the three
-- differences the latency dashboards read.
CREATE TABLE public.client_latency_marks (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  request_id text NOT NULL,
  trigger text,
  speech_end_at timestamptz,
  stt_final_at timestamptz,
  hotkey_at timestamptz,
  llm_request_at timestamptz,
  fetch_start_at timestamptz,
  response_headers_at timestamptz,
  first_token_at timestamptz,
  first_paint_at timestamptz,
  done_at timestamptz,
  hotkey_to_first_paint_ms integer,
  speech_end_to_first_paint_ms integer,
  request_to_first_token_ms integer,
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX client_latency_marks_user ON public.client_latency_marks (user_id, created_at DESC);

ALTER TABLE public.client_latency_marks ENABLE ROW LEVEL SECURITY;
CREATE POLICY client_latency_marks_owner ON public.client_latency_marks
  FOR ALL TO authenticated USING (user_id = auth.uid()) WITH CHECK (user_id = auth.uid());
GRANT SELECT, INSERT, UPDATE, DELETE ON public.client_latency_marks TO authenticated;
GRANT ALL ON public.client_latency_marks TO service_role;
