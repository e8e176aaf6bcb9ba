-- The stand-in's realtime feed: every insert or update of a published table
-- sends a NOTIFY with the row's table and key only (a payload is limited to
-- 8000 bytes, and each subscriber must read the row under its own row
-- security anyway).
CREATE SCHEMA halcyra_realtime;

CREATE FUNCTION halcyra_realtime.notify_change() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_notify('halcyra_realtime', json_build_object(
    'schema', TG_TABLE_SCHEMA,
    'table', TG_TABLE_NAME,
    'type', TG_OP,
    'id', NEW.id,
    'commit_timestamp', now()
  )::text);
  RETURN NULL;
END
$$;

CREATE TRIGGER ticket_messages_realtime AFTER INSERT OR UPDATE ON public.ticket_messages
  FOR EACH ROW EXECUTE FUNCTION halcyra_realtime.notify_change();
CREATE TRIGGER support_tickets_realtime AFTER INSERT OR UPDATE ON public.support_tickets
  FOR EACH ROW EXECUTE FUNCTION halcyra_realtime.notify_change();
