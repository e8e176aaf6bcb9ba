import assert from "node:assert/strict";
import { createHash, randomBytes } from "node:crypto";
import { after, before, describe, test } from "node:test";
import { DEV_ANON_KEY } from "../src/settings.ts";
import { call, claimsOf, startBackendProcess, uniqueEmail, type BackendProcess } from "./support/backend_process.ts";

function pkcePair() {
  const verifier = randomBytes(32).toString("base64url");
  return { verifier, challenge: createHash("sha256").update(verifier).digest("base64url") };
}

function authorizeQuery(redirect_to: string, challenge?: string, apikey = DEV_ANON_KEY): string {
  const query = new URLSearchParams({ provider: "google", redirect_to, scopes: "email profile", apikey });
  if (challenge) {
    query.set("code_challenge", challenge);
    query.set("code_challenge_method", "S256");
  }
  return query.toString();
}

/** Submits the stand-in's consent form as the browser would and returns where it redirects. */
function postConsent(backend: BackendProcess, query: string, form: Record<string, string>, origin = backend.url) {
  return fetch(`${backend.url}/auth/v1/authorize/consent?${query}`, {
    method: "POST",
    headers: { "content-type": "application/x-www-form-urlencoded", origin },
    body: new URLSearchParams(form).toString(),
    redirect: "manual",
  });
}

async function consent(backend: BackendProcess, query: string, form: Record<string, string>): Promise<URL> {
  const answer = await postConsent(backend, query, form);
  assert.equal(answer.status, 303, await answer.text());
  return new URL(answer.headers.get("location")!);
}

const exchange = (backend: BackendProcess, auth_code: string, code_verifier: string) =>
  call(backend.url, "/auth/v1/token?grant_type=pkce", { body: { auth_code, code_verifier } });

describe("browser sign-in through the authorize page", () => {
  let backend: BackendProcess;
  before(async () => (backend = await startBackendProcess()));
  after(() => backend.stop());

  test("the page is served for the app's redirect addresses and refused for others", async () => {
    const cases: { redirect: string; status: number }[] = [
      { redirect: "http://127.0.0.1:43123/callback", status: 200 },
      { redirect: "http://localhost:8080/login", status: 200 },
      { redirect: "halcyra://app/login", status: 200 },
      { redirect: "https://127.0.0.1/callback", status: 400 },
      { redirect: "http://evil.example/callback", status: 400 },
      { redirect: "http://127.0.0.1.evil.example/callback", status: 400 },
      { redirect: "http://user@127.0.0.1:5000/callback", status: 400 },
      { redirect: "halcyra://other/login", status: 400 },
      { redirect: "javascript:alert(1)", status: 400 },
    ];
    for (const c of cases) {
      const answer = await fetch(`${backend.url}/auth/v1/authorize?${authorizeQuery(c.redirect, pkcePair().challenge)}`);
      assert.equal(answer.status, c.status, c.redirect);
      if (c.status === 200) assert.match(await answer.text(), /<input id="email"/);
    }
    const no_key = await fetch(`${backend.url}/auth/v1/authorize?${authorizeQuery("http://127.0.0.1:1/cb", undefined, "wrong")}`);
    assert.equal(no_key.status, 401);
  });

  test("the code exchanges once, with the matching verifier, for a session of the chosen account", async () => {
    const { verifier, challenge } = pkcePair();
    const email = uniqueEmail("google");
    const query = authorizeQuery("http://127.0.0.1:43123/callback?keep=1", challenge);
    const back = await consent(backend, query, { decision: "allow", email, name: "Alex Doe" });
    assert.equal(back.origin + back.pathname, "http://127.0.0.1:43123/callback");
    assert.equal(back.searchParams.get("keep"), "1");
    const code = back.searchParams.get("code")!;
    assert.ok(code);

    const session = await exchange(backend, code, verifier);
    assert.equal(session.status, 200);
    assert.equal(session.body.user.email, email);
    assert.equal(session.body.user.user_metadata.full_name, "Alex Doe");
    assert.deepEqual(session.body.user.app_metadata.providers, ["google"]);
    assert.equal(claimsOf(session.body.access_token).email, email);

    const again = await exchange(backend, code, verifier);
    assert.equal(again.status, 404);
    assert.equal(again.body.error_code, "flow_state_not_found");

    // The account is offered on the next visit.
    const page = await (await fetch(`${backend.url}/auth/v1/authorize?${authorizeQuery("http://127.0.0.1:1/cb", challenge)}`)).text();
    assert.ok(page.includes(`data-account="${email}"`));
  });

  test("a wrong verifier is refused and uses up the code", async () => {
    const { verifier, challenge } = pkcePair();
    const back = await consent(backend, authorizeQuery("http://127.0.0.1:5000/cb", challenge), {
      decision: "allow",
      email: uniqueEmail("mismatch"),
    });
    const code = back.searchParams.get("code")!;
    const wrong = await exchange(backend, code, pkcePair().verifier);
    assert.equal(wrong.status, 403);
    assert.equal(wrong.body.error_code, "bad_code_verifier");
    assert.equal(wrong.body.error, "invalid_grant");
    assert.equal((await exchange(backend, code, verifier)).status, 404);
  });

  test("cancelling returns an access_denied error to the app", async () => {
    const back = await consent(backend, authorizeQuery("http://127.0.0.1:5000/cb", pkcePair().challenge), { decision: "deny" });
    assert.equal(back.searchParams.get("error"), "access_denied");
    assert.equal(back.searchParams.get("code"), null);
  });

  test("the consent form is refused when another site posts it", async () => {
    const query = authorizeQuery("http://localhost:8080/login");
    const answer = await postConsent(backend, query, { decision: "allow", email: uniqueEmail("csrf") }, "http://evil.example");
    assert.equal(answer.status, 403);
    assert.equal(answer.headers.get("location"), null);
  });

  test("without a challenge the tokens come back in the fragment", async () => {
    const email = uniqueEmail("implicit");
    const back = await consent(backend, authorizeQuery("http://localhost:8080/login"), { decision: "allow", email });
    const fragment = new URLSearchParams(back.hash.slice(1));
    assert.equal(claimsOf(fragment.get("access_token")!).email, email);
    assert.equal(back.searchParams.get("code"), null);
  });

  test("a Google sign-in links to the existing e-mail account", async () => {
    const email = uniqueEmail("linked");
    const signup = await call(backend.url, "/auth/v1/signup", { body: { email, password: "secret1" } });
    const { verifier, challenge } = pkcePair();
    const back = await consent(backend, authorizeQuery("http://127.0.0.1:5000/cb", challenge), { decision: "allow", email });
    const session = await exchange(backend, back.searchParams.get("code")!, verifier);
    assert.equal(session.body.user.id, signup.body.id);
    assert.deepEqual(session.body.user.app_metadata.providers, ["email", "google"]);
  });
});
