import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { call, startBackendProcess, uniqueEmail, type BackendProcess } from "./support/backend_process.ts";

async function signedIn(backend: BackendProcess) {
  const email = uniqueEmail("session");
  const answer = await call(backend.url, "/auth/v1/signup", { body: { email, password: "secret1" } });
  assert.equal(answer.status, 200);
  return answer.body as { access_token: string; refresh_token: string; expires_at: number };
}

const refresh = (backend: BackendProcess, refresh_token: string) =>
  call(backend.url, "/auth/v1/token?grant_type=refresh_token", { body: { refresh_token } });

describe("access token lifetime, refresh rotation and logout", () => {
  let backend: BackendProcess;
  // Two seconds: a token issued just before a second boundary still lives over one.
  before(async () => (backend = await startBackendProcess({ HALCYRA_DEV_AUTOCONFIRM: "1", HALCYRA_DEV_TOKEN_TTL: "2" })));
  after(() => backend.stop());

  test("an expired access token is refused and a refresh brings a working one", async () => {
    const session = await signedIn(backend);
    await sleep(Math.max(0, session.expires_at * 1000 - Date.now()) + 50);
    const expired = await call(backend.url, "/auth/v1/user", { token: session.access_token });
    assert.equal(expired.status, 401);
    assert.match(expired.body.msg, /token is expired/);

    const renewed = await refresh(backend, session.refresh_token);
    assert.equal(renewed.status, 200);
    assert.notEqual(renewed.body.refresh_token, session.refresh_token);
    const me = await call(backend.url, "/auth/v1/user", { token: renewed.body.access_token });
    assert.equal(me.status, 200);
  });

  test("a rotated refresh token presented again is refused and ends the session", async () => {
    const session = await signedIn(backend);
    const first = await refresh(backend, session.refresh_token);
    assert.equal(first.status, 200);

    const reused = await refresh(backend, session.refresh_token);
    assert.equal(reused.status, 400);
    assert.equal(reused.body.error, "invalid_grant");
    assert.equal(reused.body.error_code, "refresh_token_already_used");

    // Whoever holds the newer token is signed out too: the family is compromised.
    const newer = await refresh(backend, first.body.refresh_token);
    assert.equal(newer.status, 400);
    assert.equal(newer.body.error_code, "refresh_token_not_found");
  });

  test("unknown and missing refresh tokens are refused", async () => {
    const unknown = await refresh(backend, "not-a-token-we-issued");
    assert.equal(unknown.status, 400);
    assert.equal(unknown.body.error, "invalid_grant");
    assert.equal(unknown.body.error_code, "refresh_token_not_found");
    const missing = await call(backend.url, "/auth/v1/token?grant_type=refresh_token", { body: {} });
    assert.equal(missing.status, 400);
  });
});

describe("logout", () => {
  let backend: BackendProcess;
  before(async () => (backend = await startBackendProcess({ HALCYRA_DEV_AUTOCONFIRM: "1" })));
  after(() => backend.stop());

  test("ends the session: its refresh token and access token stop working", async () => {
    const session = await signedIn(backend);
    const out = await call(backend.url, "/auth/v1/logout", { method: "POST", token: session.access_token });
    assert.equal(out.status, 204);
    assert.equal((await refresh(backend, session.refresh_token)).status, 400);
    const me = await call(backend.url, "/auth/v1/user", { token: session.access_token });
    assert.equal(me.body.error_code, "session_not_found");
  });

  test("without a user's token is refused", async () => {
    const anonymous = await call(backend.url, "/auth/v1/logout", { method: "POST" });
    assert.equal(anonymous.status, 401);
    const forged = await call(backend.url, "/auth/v1/user", { token: "eyJhbGciOiJub25lIn0.eyJzdWIiOiJ4In0." });
    assert.equal(forged.status, 401);
  });
});
