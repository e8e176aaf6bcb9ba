import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { call, startInProcess, uniqueEmail, type InProcessBackend } from "./support/backend_process.ts";

const PATH = "/rest/v1/rpc/log_telemetry_event";

function uploadBody(overrides: Record<string, unknown> = {}) {
  return {
    p_event_type: "latency",
    p_severity: "warn",
    p_session_id: "session-1",
    p_model_used: "model-x",
    p_fallback_from: null,
    p_fallback_to: null,
    p_latency_ms: 1800,
    p_ttft_ms: 420,
    p_stt_delay_ms: null,
    p_error_code: null,
    p_error_message: null,
    p_provider: "openrouter",
    p_tokens_used: 120,
    p_cost_inr: 0.25,
    p_metadata: { client_user_id: "u", logged_at: "2026-01-01T00:00:00.000Z" },
    ...overrides,
  };
}

async function signUp(backend: InProcessBackend) {
  return (
    await call(backend.url, "/auth/v1/signup", { body: { email: uniqueEmail("tel"), password: "secret1" } })
  ).body;
}

describe("log_telemetry_event", () => {
  let backend: InProcessBackend;
  before(async () => (backend = await startInProcess({ HALCYRA_DEV_AUTOCONFIRM: "1" })));
  after(() => backend.stop());

  const rows = async (event_type: string) =>
    (await backend.db.query("SELECT * FROM public.telemetry_events WHERE event_type = $1", [event_type]))
      .rows;

  test("stores a row for a signed-in user", async () => {
    const session = await signUp(backend);
    const answer = await call(backend.url, PATH, { body: uploadBody(), token: session.access_token });
    assert.equal(answer.status, 204);
    const stored = await rows("latency");
    assert.equal(stored.length, 1);
    assert.equal(stored[0]!.user_id, session.user.id);
    assert.equal(stored[0]!.severity, "warn");
    assert.equal(stored[0]!.latency_ms, 1800);
    assert.deepEqual(stored[0]!.metadata, uploadBody().p_metadata);
  });

  test("stores nothing for a signed-out caller", async () => {
    const anonymous = await call(backend.url, PATH, { body: uploadBody({ p_event_type: "anon_event" }) });
    assert.equal(anonymous.status, 401);
    assert.equal(anonymous.body.code, "42501");
    const forged = await call(backend.url, PATH, {
      body: uploadBody({ p_event_type: "anon_event" }),
      token: "a.b.c",
    });
    assert.equal(forged.status, 401);
    assert.equal((await rows("anon_event")).length, 0);
  });

  test("malformed parameters are refused without a row", async () => {
    const session = await signUp(backend);
    const cases: { name: string; body: Record<string, unknown>; status: number; code: string }[] = [
      { name: "no event type", body: uploadBody({ p_event_type: null }), status: 400, code: "23502" },
      {
        name: "number as text",
        body: uploadBody({ p_event_type: "bad1", p_latency_ms: "fast" }),
        status: 400,
        code: "22P02",
      },
      {
        name: "list as metadata",
        body: uploadBody({ p_event_type: "bad2", p_metadata: [1] }),
        status: 400,
        code: "22P02",
      },
      {
        name: "unknown severity",
        body: uploadBody({ p_event_type: "bad3", p_severity: "loud" }),
        status: 400,
        code: "23514",
      },
      {
        name: "unknown parameter",
        body: uploadBody({ p_event_type: "bad4", p_extra: 1 }),
        status: 404,
        code: "PGRST202",
      },
    ];
    for (const c of cases) {
      const answer = await call(backend.url, PATH, { body: c.body, token: session.access_token });
      assert.equal(answer.status, c.status, c.name);
      assert.equal(answer.body.code, c.code, c.name);
    }
    const stored = await backend.db.query(
      "SELECT count(*)::int AS n FROM public.telemetry_events WHERE event_type LIKE 'bad%'",
    );
    assert.equal(stored.rows[0]!.n, 0);
  });
});

describe("log_telemetry_event with an expired token", () => {
  let backend: InProcessBackend;
  before(
    async () =>
      (backend = await startInProcess({ HALCYRA_DEV_AUTOCONFIRM: "1", HALCYRA_DEV_TOKEN_TTL: "1" })),
  );
  after(() => backend.stop());

  test("stores nothing", async () => {
    const session = await signUp(backend);
    await sleep(Math.max(0, session.expires_at * 1000 - Date.now()) + 50);
    const expired = await call(backend.url, PATH, {
      body: uploadBody({ p_event_type: "expired_event" }),
      token: session.access_token,
    });
    assert.equal(expired.status, 401);
    assert.equal(expired.body.message, "JWT expired");
    const stored = await backend.db.query("SELECT count(*)::int AS n FROM public.telemetry_events");
    assert.equal(stored.rows[0]!.n, 0);
  });
});
