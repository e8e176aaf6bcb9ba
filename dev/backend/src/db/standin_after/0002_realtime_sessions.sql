-- A sign-in session that ends (sign-out, a reused refresh token, a deleted
-- account) ends the realtime channels opened with its access tokens: the feed
-- names the session, and the realtime server closes those channels.
CREATE FUNCTION halcyra_realtime.notify_session_end() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM pg_notify('halcyra_realtime', json_build_object('session_ended', OLD.id)::text);
  RETURN NULL;
END
$$;

CREATE TRIGGER sessions_realtime AFTER DELETE ON auth.sessions
  FOR EACH ROW EXECUTE FUNCTION halcyra_realtime.notify_session_end();
