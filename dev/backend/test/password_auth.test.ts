import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { call, claimsOf, startBackendProcess, uniqueEmail, type BackendProcess } from "./support/backend_process.ts";

describe("sign-up with confirmation, then password sign-in", () => {
  let backend: BackendProcess;
  before(async () => (backend = await startBackendProcess()));
  after(() => backend.stop());

  test("sign-up answers the user without a session, and sign-in waits for the confirmation link", async () => {
    const email = uniqueEmail("confirm");
    const signup = await call(backend.url, "/auth/v1/signup", { body: { email: ` ${email.toUpperCase()} `, password: "secret1" } });
    assert.equal(signup.status, 200);
    assert.equal(signup.body.email, email);
    assert.equal(signup.body.access_token, undefined);
    assert.equal(signup.body.email_confirmed_at, null);
    assert.ok(signup.body.confirmation_sent_at);

    const early = await call(backend.url, "/auth/v1/token?grant_type=password", { body: { email, password: "secret1" } });
    assert.equal(early.status, 400);
    assert.equal(early.body.error_code, "email_not_confirmed");

    const mailbox = await call(backend.url, `/dev/mailbox?email=${encodeURIComponent(email)}`);
    assert.equal(mailbox.body.messages.length, 1);
    const link: string = mailbox.body.messages[0].link;
    const confirmed = await fetch(link);
    assert.equal(confirmed.status, 200);
    assert.match(await confirmed.text(), /Your email address is confirmed/);
    assert.equal((await fetch(link)).status, 403, "a confirmation link works once");

    const signin = await call(backend.url, "/auth/v1/token?grant_type=password", { body: { email, password: "secret1" } });
    assert.equal(signin.status, 200);
    assert.equal(signin.body.token_type, "bearer");
    assert.equal(signin.body.expires_in, 3600);
    assert.equal(signin.body.user.email, email);
    assert.ok(signin.body.refresh_token.length >= 40);
    const claims = claimsOf(signin.body.access_token);
    assert.equal(claims.sub, signin.body.user.id);
    assert.equal(claims.email, email);
    assert.equal(claims.role, "authenticated");
    assert.equal(claims.exp, signin.body.expires_at);
    assert.equal((claims.exp as number) - (claims.iat as number), 3600);

    const me = await call(backend.url, "/auth/v1/user", { token: signin.body.access_token });
    assert.equal(me.status, 200);
    assert.equal(me.body.id, signin.body.user.id);
  });

  test("a confirmation link with redirect_to signs the user in through the fragment", async () => {
    const email = uniqueEmail("redirect");
    const signup = await call(backend.url, "/auth/v1/signup?redirect_to=http%3A%2F%2F127.0.0.1%3A8080%2Flogin", {
      body: { email, password: "secret1" },
    });
    assert.equal(signup.status, 200);
    const mailbox = await call(backend.url, `/dev/mailbox?email=${encodeURIComponent(email)}`);
    const answer = await fetch(mailbox.body.messages[0].link, { redirect: "manual" });
    assert.equal(answer.status, 303);
    const location = new URL(answer.headers.get("location")!);
    assert.equal(location.origin + location.pathname, "http://127.0.0.1:8080/login");
    const fragment = new URLSearchParams(location.hash.slice(1));
    assert.equal(claimsOf(fragment.get("access_token")!).email, email);
    assert.ok(fragment.get("refresh_token"));
  });

  test("sign-up of an address that already has an account looks like a new sign-up and sends nothing", async () => {
    const email = uniqueEmail("again");
    await call(backend.url, "/auth/v1/signup", { body: { email, password: "secret1" } });
    const mailbox = await call(backend.url, `/dev/mailbox?email=${encodeURIComponent(email)}`);
    await fetch(mailbox.body.messages[0].link);
    const again = await call(backend.url, "/auth/v1/signup", { body: { email, password: "other-password" } });
    assert.equal(again.status, 200);
    assert.equal(again.body.access_token, undefined);
    const after_again = await call(backend.url, `/dev/mailbox?email=${encodeURIComponent(email)}`);
    assert.equal(after_again.body.messages.length, 1);
    const signin = await call(backend.url, "/auth/v1/token?grant_type=password", { body: { email, password: "other-password" } });
    assert.equal(signin.status, 400, "the second sign-up must not change the password");
  });

  test("refusals carry the identity service's codes and texts", async () => {
    const email = uniqueEmail("refuse");
    await call(backend.url, "/auth/v1/signup", { body: { email, password: "secret1" } });
    const cases: { name: string; path: string; body: unknown; status: number; code: string; text: RegExp }[] = [
      { name: "short password", path: "/auth/v1/signup", body: { email: uniqueEmail("short"), password: "12345" }, status: 422, code: "weak_password", text: /at least 6 characters/ },
      { name: "bad address", path: "/auth/v1/signup", body: { email: "not-an-address", password: "secret1" }, status: 400, code: "validation_failed", text: /invalid format/ },
      { name: "wrong password", path: "/auth/v1/token?grant_type=password", body: { email, password: "wrong-one" }, status: 400, code: "invalid_credentials", text: /Invalid login credentials/ },
      { name: "unknown account", path: "/auth/v1/token?grant_type=password", body: { email: uniqueEmail("nobody"), password: "secret1" }, status: 400, code: "invalid_credentials", text: /Invalid login credentials/ },
      { name: "unknown grant", path: "/auth/v1/token?grant_type=magic", body: {}, status: 400, code: "unsupported_grant_type", text: /unsupported_grant_type/ },
    ];
    for (const c of cases) {
      const answer = await call(backend.url, c.path, { body: c.body });
      assert.equal(answer.status, c.status, c.name);
      assert.equal(answer.body.error_code, c.code, c.name);
      assert.match(answer.body.error_description, c.text, c.name);
      assert.equal(answer.body.msg, answer.body.error_description, c.name);
    }
    const bad_json = await fetch(`${backend.url}/auth/v1/signup`, {
      method: "POST",
      headers: { apikey: (await import("../src/settings.ts")).DEV_ANON_KEY, "content-type": "application/json" },
      body: "{not json",
    });
    assert.equal(bad_json.status, 400);
    assert.equal((await bad_json.json()).error_code, "bad_json");
  });
});

describe("sign-up with automatic confirmation", () => {
  let backend: BackendProcess;
  before(async () => (backend = await startBackendProcess({ HALCYRA_DEV_AUTOCONFIRM: "1" })));
  after(() => backend.stop());

  test("answers a session at once and refuses a second account for the address", async () => {
    const email = uniqueEmail("auto");
    const signup = await call(backend.url, "/auth/v1/signup", { body: { email, password: "secret1" } });
    assert.equal(signup.status, 200);
    assert.equal(claimsOf(signup.body.access_token).email, email);
    assert.ok(signup.body.user.email_confirmed_at);
    const again = await call(backend.url, "/auth/v1/signup", { body: { email, password: "secret1" } });
    assert.equal(again.status, 422);
    assert.equal(again.body.error_code, "user_already_exists");
  });

  test("simultaneous sign-ups of one address create one account", async () => {
    const email = uniqueEmail("race");
    const answers = await Promise.all(
      Array.from({ length: 5 }, () => call(backend.url, "/auth/v1/signup", { body: { email, password: "secret1" } })),
    );
    assert.deepEqual(answers.map((a) => a.status).sort(), [200, 422, 422, 422, 422]);
  });
});
