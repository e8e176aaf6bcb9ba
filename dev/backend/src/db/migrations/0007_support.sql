-- The support desk: tickets and their threads. Users read their own rows and
-- write only through the procedures below, so a user can never post as
-- support or into another user's ticket; support replies come from the
-- service role (admin_reply_to_ticket).
CREATE TABLE public.support_tickets (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  ticket_number bigint GENERATED ALWAYS AS IDENTITY (START WITH 1001) UNIQUE,
  user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  user_email text,
  subject text NOT NULL CHECK (char_length(btrim(subject)) BETWEEN 1 AND 300),
  category text NOT NULL DEFAULT 'general'
    CHECK (category IN ('general', 'technical', 'billing', 'refund', 'bug', 'feature_request')),
  status text NOT NULL DEFAULT 'open',
  priority text NOT NULL DEFAULT 'medium' CHECK (priority IN ('low', 'medium', 'high', 'urgent')),
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX support_tickets_user ON public.support_tickets (user_id, created_at DESC);

CREATE TABLE public.ticket_messages (
  id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
  ticket_id uuid NOT NULL REFERENCES public.support_tickets (id) ON DELETE CASCADE,
  -- The ticket's owner, so that row security needs no join.
  user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  sender_role text NOT NULL CHECK (sender_role IN ('user', 'admin')),
  message text NOT NULL DEFAULT '',
  attachments jsonb NOT NULL DEFAULT '[]' CHECK (jsonb_typeof(attachments) = 'array'),
  -- When the other side read it.
  read_at timestamptz,
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX ticket_messages_ticket ON public.ticket_messages (ticket_id, created_at);

ALTER TABLE public.support_tickets ENABLE ROW LEVEL SECURITY;
ALTER TABLE public.ticket_messages ENABLE ROW LEVEL SECURITY;
CREATE POLICY support_tickets_owner_reads ON public.support_tickets
  FOR SELECT TO authenticated USING (user_id = auth.uid());
CREATE POLICY ticket_messages_owner_reads ON public.ticket_messages
  FOR SELECT TO authenticated USING (user_id = auth.uid());
GRANT SELECT ON public.support_tickets, public.ticket_messages TO authenticated;
GRANT ALL ON public.support_tickets, public.ticket_messages TO service_role;

-- Attachments are a list of {type, url, name}; anything else is refused.
CREATE FUNCTION public.valid_attachments(p_attachments jsonb) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
  SELECT p_attachments IS NULL OR (
    jsonb_typeof(p_attachments) = 'array' AND NOT EXISTS (
      SELECT 1 FROM jsonb_array_elements(p_attachments) AS item
      WHERE jsonb_typeof(item) <> 'object'
         OR NOT (item ->> 'type' IN ('image', 'video_link'))
         OR coalesce(item ->> 'url', '') = ''
    )
  )
$$;
GRANT EXECUTE ON FUNCTION public.valid_attachments(jsonb) TO authenticated, service_role;

CREATE FUNCTION public.user_create_ticket(
  p_subject text,
  p_message text DEFAULT '',
  p_category text DEFAULT 'general',
  p_priority text DEFAULT 'medium',
  p_attachments jsonb DEFAULT '[]'
) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  v_user uuid := auth.uid();
  v_ticket public.support_tickets;
BEGIN
  IF v_user IS NULL THEN
    RAISE EXCEPTION 'permission denied for function user_create_ticket' USING ERRCODE = '42501';
  END IF;
  IF coalesce(btrim(p_subject), '') = '' THEN
    RETURN jsonb_build_object('ok', false, 'error', 'A subject is required');
  END IF;
  IF coalesce(p_category, 'general') NOT IN ('general', 'technical', 'billing', 'refund', 'bug', 'feature_request') THEN
    RETURN jsonb_build_object('ok', false, 'error', format('Unknown category: %s', p_category));
  END IF;
  IF coalesce(p_priority, 'medium') NOT IN ('low', 'medium', 'high', 'urgent') THEN
    RETURN jsonb_build_object('ok', false, 'error', format('Unknown priority: %s', p_priority));
  END IF;
  IF NOT public.valid_attachments(p_attachments) THEN
    RETURN jsonb_build_object('ok', false, 'error', 'Attachments must be images or video links');
  END IF;
  INSERT INTO public.support_tickets (user_id, user_email, subject, category, priority)
  VALUES (v_user, (SELECT email FROM auth.users WHERE id = v_user), btrim(p_subject),
          coalesce(p_category, 'general'), coalesce(p_priority, 'medium'))
  RETURNING * INTO v_ticket;
  IF coalesce(btrim(p_message), '') <> '' OR jsonb_array_length(coalesce(p_attachments, '[]')) > 0 THEN
    INSERT INTO public.ticket_messages (ticket_id, user_id, sender_role, message, attachments)
    VALUES (v_ticket.id, v_user, 'user', coalesce(btrim(p_message), ''), coalesce(p_attachments, '[]'));
  END IF;
  RETURN jsonb_build_object('ok', true, 'ticket_id', v_ticket.id, 'ticket_number', v_ticket.ticket_number);
END
$$;

CREATE FUNCTION public.ticket_send_message(
  p_ticket_id uuid,
  p_message text DEFAULT '',
  p_attachments jsonb DEFAULT '[]'
) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  v_user uuid := auth.uid();
BEGIN
  IF v_user IS NULL THEN
    RAISE EXCEPTION 'permission denied for function ticket_send_message' USING ERRCODE = '42501';
  END IF;
  -- Another user's ticket answers exactly like a missing one.
  PERFORM 1 FROM public.support_tickets WHERE id = p_ticket_id AND user_id = v_user FOR UPDATE;
  IF NOT FOUND THEN
    RETURN jsonb_build_object('ok', false, 'error', 'Ticket not found');
  END IF;
  IF coalesce(btrim(p_message), '') = '' AND jsonb_array_length(coalesce(p_attachments, '[]')) = 0 THEN
    RETURN jsonb_build_object('ok', false, 'error', 'A message or an attachment is required');
  END IF;
  IF NOT public.valid_attachments(p_attachments) THEN
    RETURN jsonb_build_object('ok', false, 'error', 'Attachments must be images or video links');
  END IF;
  INSERT INTO public.ticket_messages (ticket_id, user_id, sender_role, message, attachments)
  VALUES (p_ticket_id, v_user, 'user', coalesce(btrim(p_message), ''), coalesce(p_attachments, '[]'));
  UPDATE public.support_tickets SET updated_at = now() WHERE id = p_ticket_id;
  RETURN jsonb_build_object('ok', true);
END
$$;

CREATE FUNCTION public.get_unread_support_count() RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT count(*)::integer FROM public.ticket_messages
  WHERE user_id = auth.uid() AND sender_role = 'admin' AND read_at IS NULL
$$;

-- p_role is the reader: "user" marks support's messages read, "admin" (the
-- service role only) the user's.
CREATE FUNCTION public.mark_ticket_messages_read(p_ticket_id uuid, p_role text DEFAULT 'user') RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  v_count integer;
BEGIN
  IF p_role = 'user' THEN
    IF auth.uid() IS NULL THEN
      RAISE EXCEPTION 'permission denied for function mark_ticket_messages_read' USING ERRCODE = '42501';
    END IF;
    UPDATE public.ticket_messages SET read_at = now()
    WHERE ticket_id = p_ticket_id AND user_id = auth.uid() AND sender_role = 'admin' AND read_at IS NULL;
  ELSIF p_role = 'admin' THEN
    IF auth.role() <> 'service_role' THEN
      RAISE EXCEPTION 'only support can mark messages read as support' USING ERRCODE = '42501';
    END IF;
    UPDATE public.ticket_messages SET read_at = now()
    WHERE ticket_id = p_ticket_id AND sender_role = 'user' AND read_at IS NULL;
  ELSE
    RAISE EXCEPTION 'p_role must be "user" or "admin"' USING ERRCODE = '22023';
  END IF;
  GET DIAGNOSTICS v_count = ROW_COUNT;
  RETURN v_count;
END
$$;

-- Support's reply, written with the service role (npm run admin -- reply).
CREATE FUNCTION public.admin_reply_to_ticket(p_ticket_id uuid, p_message text, p_attachments jsonb DEFAULT '[]')
RETURNS jsonb
LANGUAGE plpgsql SET search_path = public, pg_temp AS $$
DECLARE
  v_ticket public.support_tickets;
  v_message public.ticket_messages;
BEGIN
  SELECT * INTO v_ticket FROM public.support_tickets WHERE id = p_ticket_id FOR UPDATE;
  IF NOT FOUND THEN
    RETURN jsonb_build_object('ok', false, 'error', 'Ticket not found');
  END IF;
  IF coalesce(btrim(p_message), '') = '' AND jsonb_array_length(coalesce(p_attachments, '[]')) = 0 THEN
    RETURN jsonb_build_object('ok', false, 'error', 'A message or an attachment is required');
  END IF;
  INSERT INTO public.ticket_messages (ticket_id, user_id, sender_role, message, attachments)
  VALUES (p_ticket_id, v_ticket.user_id, 'admin', btrim(coalesce(p_message, '')), coalesce(p_attachments, '[]'))
  RETURNING * INTO v_message;
  UPDATE public.support_tickets
  SET updated_at = now(), status = CASE WHEN status = 'open' THEN 'in_progress' ELSE status END
  WHERE id = p_ticket_id;
  RETURN jsonb_build_object('ok', true, 'message_id', v_message.id, 'ticket_number', v_ticket.ticket_number);
END
$$;

REVOKE EXECUTE ON FUNCTION public.user_create_ticket, public.ticket_send_message, public.get_unread_support_count,
  public.mark_ticket_messages_read, public.admin_reply_to_ticket FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.user_create_ticket, public.ticket_send_message, public.get_unread_support_count,
  public.mark_ticket_messages_read TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.admin_reply_to_ticket TO service_role;

-- On a hosted project, inserts reach realtime subscribers through its publication.
DO $$
BEGIN
  IF EXISTS (SELECT 1 FROM pg_publication WHERE pubname = 'supabase_realtime') THEN
    ALTER PUBLICATION supabase_realtime ADD TABLE public.ticket_messages, public.support_tickets;
  END IF;
END
$$;
