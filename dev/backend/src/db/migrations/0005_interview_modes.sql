-- Interview modes, kept per user by the mode actions. At most one mode of a
-- user is active.
CREATE TABLE public.interview_modes (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  name text NOT NULL CHECK (char_length(btrim(name)) BETWEEN 1 AND 120),
  behavior_prompt text NOT NULL DEFAULT '',
  answer_style text NOT NULL DEFAULT 'natural' CHECK (answer_style IN ('natural', 'concise', 'structured', 'star')),
  sources jsonb NOT NULL DEFAULT '[]' CHECK (jsonb_typeof(sources) = 'array'),
  is_active boolean NOT NULL DEFAULT false,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE UNIQUE INDEX interview_modes_one_active ON public.interview_modes (user_id) WHERE is_active;

ALTER TABLE public.interview_modes ENABLE ROW LEVEL SECURITY;
CREATE POLICY interview_modes_owner ON public.interview_modes
  FOR ALL TO authenticated USING (user_id = auth.uid()) WITH CHECK (user_id = auth.uid());
GRANT SELECT, INSERT, UPDATE, DELETE ON public.interview_modes TO authenticated;
GRANT ALL ON public.interview_modes TO service_role;
