-- The after-session survey: one answer per user and session, so a second
-- send is refused by the unique key (23505) and the client counts it as sent.
CREATE TABLE public.session_feedback (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  session_id uuid NOT NULL,
  transcription_rating smallint NOT NULL CHECK (transcription_rating BETWEEN 1 AND 5),
  speed_rating smallint NOT NULL CHECK (speed_rating BETWEEN 1 AND 5),
  relevance_rating smallint NOT NULL CHECK (relevance_rating BETWEEN 1 AND 5),
  personalization_rating smallint NOT NULL CHECK (personalization_rating BETWEEN 1 AND 5),
  overall_rating smallint NOT NULL CHECK (overall_rating BETWEEN 1 AND 5),
  comment text CHECK (char_length(comment) <= 1500),
  created_at timestamptz NOT NULL DEFAULT now(),
  CONSTRAINT session_feedback_user_session_key UNIQUE (user_id, session_id)
);

ALTER TABLE public.session_feedback ENABLE ROW LEVEL SECURITY;
CREATE POLICY session_feedback_owner ON public.session_feedback
  FOR ALL TO authenticated USING (user_id = auth.uid()) WITH CHECK (user_id = auth.uid());
GRANT SELECT, INSERT, UPDATE, DELETE ON public.session_feedback TO authenticated;
GRANT ALL ON public.session_feedback TO service_role;
