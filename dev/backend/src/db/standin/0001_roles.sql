-- The database roles a hosted project has: requests run as "anon" (no user)
-- or "authenticated" (a signed-in user); "service_role" is the server's own
-- and bypasses row security (the support desk's replies use it). Roles are
-- shared by every database of a server, so each is created only when missing.
DO $$
DECLARE
  name text;
BEGIN
  FOREACH name IN ARRAY ARRAY['anon', 'authenticated', 'service_role'] LOOP
    BEGIN
      IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = name) THEN
        EXECUTE format('CREATE ROLE %I NOLOGIN', name);
      END IF;
    EXCEPTION WHEN duplicate_object OR unique_violation THEN
      NULL; -- another database of the same server created it meanwhile
    END;
  END LOOP;
END
$$;
ALTER ROLE service_role BYPASSRLS;
-- The connecting user switches into these roles for each request.
GRANT anon, authenticated, service_role TO CURRENT_USER;
GRANT USAGE ON SCHEMA public TO anon, authenticated, service_role;
-- Nothing is granted to everyone by default: each table and function says who may use it.
REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA public FROM PUBLIC;
ALTER DEFAULT PRIVILEGES IN SCHEMA public REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;
