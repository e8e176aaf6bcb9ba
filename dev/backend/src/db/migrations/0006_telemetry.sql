-- Telemetry rows, written only through log_telemetry_event for the caller.
CREATE TABLE public.telemetry_events (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  event_type text NOT NULL,
  severity text NOT NULL CONSTRAINT telemetry_events_severity_check CHECK (severity IN ('info', 'warn', 'error', 'critical')),
  session_id text,
  model_used text,
  fallback_from text,
  fallback_to text,
  latency_ms numeric,
  ttft_ms numeric,
  stt_delay_ms numeric,
  error_code text,
  error_message text,
  provider text,
  tokens_used numeric,
  cost_inr numeric,
  metadata jsonb,
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX telemetry_events_user ON public.telemetry_events (user_id, created_at);

ALTER TABLE public.telemetry_events ENABLE ROW LEVEL SECURITY;
CREATE POLICY telemetry_events_owner_reads ON public.telemetry_events
  FOR SELECT TO authenticated USING (user_id = auth.uid());
GRANT SELECT ON public.telemetry_events TO authenticated;
GRANT ALL ON public.telemetry_events TO service_role;

CREATE FUNCTION public.log_telemetry_event(
  p_event_type text,
  p_severity text DEFAULT 'info',
  p_session_id text DEFAULT NULL,
  p_model_used text DEFAULT NULL,
  p_fallback_from text DEFAULT NULL,
  p_fallback_to text DEFAULT NULL,
  p_latency_ms numeric DEFAULT NULL,
  p_ttft_ms numeric DEFAULT NULL,
  p_stt_delay_ms numeric DEFAULT NULL,
  p_error_code text DEFAULT NULL,
  p_error_message text DEFAULT NULL,
  p_provider text DEFAULT NULL,
  p_tokens_used numeric DEFAULT NULL,
  p_cost_inr numeric DEFAULT NULL,
  p_metadata jsonb DEFAULT NULL
) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  IF auth.uid() IS NULL THEN
    RAISE EXCEPTION 'permission denied for function log_telemetry_event' USING ERRCODE = '42501';
  END IF;
  IF p_metadata IS NOT NULL AND jsonb_typeof(p_metadata) <> 'object' THEN
    RAISE EXCEPTION 'invalid input syntax for type jsonb: parameter p_metadata must be an object' USING ERRCODE = '22P02';
  END IF;
  INSERT INTO public.telemetry_events (user_id, event_type, severity, session_id, model_used, fallback_from,
    fallback_to, latency_ms, ttft_ms, stt_delay_ms, error_code, error_message, provider, tokens_used, cost_inr, metadata)
  VALUES (auth.uid(), nullif(p_event_type, ''), coalesce(p_severity, 'info'), p_session_id, p_model_used, p_fallback_from,
    p_fallback_to, p_latency_ms, p_ttft_ms, p_stt_delay_ms, p_error_code, p_error_message, p_provider, p_tokens_used,
    p_cost_inr, p_metadata);
END
$$;
REVOKE EXECUTE ON FUNCTION public.log_telemetry_event FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.log_telemetry_event TO authenticated, service_role;
