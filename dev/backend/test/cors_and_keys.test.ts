import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, startBackendProcess, type BackendProcess } from "./support/backend_process.ts";

describe("cross-origin calls and the public key", () => {
  let backend: BackendProcess;
  before(async () => (backend = await startBackendProcess()));
  after(() => backend.stop());

  const ORIGINS: { origin: string; allowed: boolean }[] = [
    { origin: "halcyra://app", allowed: true },
    { origin: "http://127.0.0.1:8080", allowed: true },
    { origin: "http://127.0.0.1", allowed: true },
    { origin: "http://localhost:4173", allowed: true },
    { origin: "https://127.0.0.1:8080", allowed: false },
    { origin: "http://127.0.0.1.evil.example", allowed: false },
    { origin: "http://evil.example", allowed: false },
    { origin: "halcyra://app.evil", allowed: false },
    { origin: "null", allowed: false },
  ];

  test("preflights are granted to the app's origins only", async () => {
    for (const { origin, allowed } of ORIGINS) {
      const answer = await fetch(`${backend.url}/functions/v1/app-api`, {
        method: "OPTIONS",
        headers: {
          origin,
          "access-control-request-method": "POST",
          "access-control-request-headers": "apikey, authorization, content-type, x-app-action",
        },
      });
      assert.equal(answer.status, allowed ? 204 : 403, origin);
      assert.equal(answer.headers.get("access-control-allow-origin"), allowed ? origin : null, origin);
      if (allowed) assert.match(answer.headers.get("access-control-allow-headers")!, /x-app-action/, origin);
    }
  });

  test("answers carry the allow-origin header for the app's origins only", async () => {
    for (const { origin, allowed } of ORIGINS) {
      const answer = await call(backend.url, "/auth/v1/user", { headers: { origin } });
      assert.equal(answer.headers.get("access-control-allow-origin"), allowed ? origin : null, origin);
    }
  });

  test("calls without the right public key are refused before any work", async () => {
    const missing = await call(backend.url, "/auth/v1/signup", { body: { email: "k@example.test", password: "secret1" }, apikey: null });
    assert.equal(missing.status, 401);
    assert.equal(missing.body.message, "No API key found in request");
    const wrong = await call(backend.url, "/rest/v1/rpc/log_telemetry_event", { body: { p_event_type: "x" }, apikey: "wrong" });
    assert.equal(wrong.status, 401);
    assert.equal(wrong.body.message, "Invalid API key");
    // The refused sign-up created no account.
    const mailbox = await call(backend.url, "/dev/mailbox?email=k%40example.test");
    assert.deepEqual(mailbox.body.messages, []);
  });
});
