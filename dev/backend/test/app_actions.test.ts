import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { DEV_SPEECH_SECRET as SPEECH_STAND_IN_SECRET } from "../../speech/src/settings.ts";
import { verifyTemporaryKey } from "../../speech/src/temporary_key.ts";
import { DEV_SPEECH_SECRET } from "../src/settings.ts";
import { action, call, startBackendProcess, uniqueEmail, type BackendProcess } from "./support/backend_process.ts";

describe("auth app actions answer in the envelope", () => {
  let backend: BackendProcess;
  before(async () => (backend = await startBackendProcess({ HALCYRA_DEV_AUTOCONFIRM: "1" })));
  after(() => backend.stop());

  test("sign-up, sign-in, me and refresh carry the token answer in data", async () => {
    const email = uniqueEmail("actions");
    const up = await action(backend.url, "auth.sign_up", { email, password: "secret1" });
    assert.equal(up.status, 200);
    assert.equal(up.body.ok, true);
    assert.equal(up.body.data.user.email, email);

    const signin = await action(backend.url, "auth.sign_in", { email, password: "secret1" });
    assert.equal(signin.body.ok, true);
    const { access_token, refresh_token } = signin.body.data;
    assert.ok(access_token && refresh_token);

    const me = await action(backend.url, "auth.me", {}, access_token);
    assert.deepEqual([me.status, me.body.ok, me.body.data.user.email], [200, true, email]);

    const renewed = await action(backend.url, "auth.refresh", { refresh_token });
    assert.equal(renewed.body.ok, true);
    assert.notEqual(renewed.body.data.refresh_token, refresh_token);

    const reused = await action(backend.url, "auth.refresh", { refresh_token });
    assert.equal(reused.status, 400);
    assert.deepEqual(
      { ok: reused.body.ok, code: reused.body.code, signedOut: reused.body.signedOut },
      { ok: false, code: "refresh_token_already_used", signedOut: true },
    );
  });

  test("refusals carry a code and message, and only an unverified session answers 401", async () => {
    const email = uniqueEmail("refusals");
    await action(backend.url, "auth.sign_up", { email, password: "secret1" });
    const cases: { name: string; action: string; body: unknown; token?: string; status: number; code: string }[] = [
      { name: "wrong password", action: "auth.sign_in", body: { email, password: "nope-nope" }, status: 400, code: "invalid_credentials" },
      { name: "short password", action: "auth.sign_up", body: { email: uniqueEmail("s"), password: "12345" }, status: 422, code: "weak_password" },
      { name: "taken address", action: "auth.sign_up", body: { email, password: "secret1" }, status: 422, code: "user_already_exists" },
      { name: "unknown refresh token", action: "auth.refresh", body: { refresh_token: "x" }, status: 400, code: "refresh_token_not_found" },
      { name: "me signed out", action: "auth.me", body: {}, status: 401, code: "session_expired" },
      { name: "me with a forged token", action: "auth.me", body: {}, token: "a.b.c", status: 401, code: "session_expired" },
      { name: "unknown action", action: "auth.teleport", body: {}, status: 400, code: "unknown_action" },
    ];
    for (const c of cases) {
      const answer = await action(backend.url, c.action, c.body, c.token);
      assert.equal(answer.status, c.status, c.name);
      assert.equal(answer.body.ok, false, c.name);
      assert.equal(answer.body.code, c.code, c.name);
      assert.ok(typeof answer.body.message === "string" && answer.body.message !== "", c.name);
    }
    const no_header = await call(backend.url, "/functions/v1/app-api", { body: {} });
    assert.equal(no_header.body.code, "unknown_action");
    const no_function = await call(backend.url, "/functions/v1/nothing-here", { body: {} });
    assert.equal(no_function.status, 404);
  });

  test("the interview proxy refuses an unverified session with its own answer", async () => {
    const answer = await action(backend.url, "speech.token", { session_id: "s", run_id: "r" }, undefined, "interview-proxy");
    assert.equal(answer.status, 401);
    assert.equal(answer.body.error, "Unauthorized");
    assert.equal(answer.body.code, "session_expired");
  });

  test("speech grants are temporary keys the speech stand-in accepts, issued to the caller", async () => {
    const email = uniqueEmail("speech");
    const up = await action(backend.url, "auth.sign_up", { email, password: "secret1" });
    for (const name of ["session.start", "speech.token"]) {
      const grant = await action(backend.url, name, { session_id: "s1", run_id: "r1" }, up.body.data.access_token, "interview-proxy");
      assert.equal(grant.body.ok, true, name);
      const { token, expires_in_ms, ws_url } = grant.body.data;
      assert.ok(!token.startsWith("eyJ") && !/\s/.test(token) && token.length <= 2048, name);
      assert.equal(expires_in_ms, 600_000, name);
      assert.equal(ws_url, undefined, name);
      const check = verifyTemporaryKey(token, DEV_SPEECH_SECRET);
      assert.ok(check.ok, name);
      assert.equal(check.ok && check.claims.sub, up.body.data.user.id, name);
    }
    assert.equal(DEV_SPEECH_SECRET, SPEECH_STAND_IN_SECRET, "both stand-ins must share the default secret");
  });
});
