import assert from "node:assert/strict";
import { test } from "node:test";
import { signJwt, verifyJwt } from "../src/auth/jwt.ts";
import { hashPassword, verifyPassword } from "../src/auth/passwords.ts";
import { challengeOf, verifierMatches } from "../src/auth/pkce.ts";

const SECRET = "a-test-secret-that-is-long-enough-to-use";

function forge(header: object, payload: object, signature = ""): string {
  const part = (value: object) => Buffer.from(JSON.stringify(value)).toString("base64url");
  return `${part(header)}.${part(payload)}.${signature}`;
}

test("access tokens verify only when signed with the secret, with HS256, and not expired", () => {
  const now = 1_800_000_000;
  const good = signJwt({ sub: "u", exp: now + 60 }, SECRET);
  const [head, payload, sig] = good.split(".") as [string, string, string];
  const tampered_payload = Buffer.from(JSON.stringify({ sub: "admin", exp: now + 60 })).toString("base64url");
  const cases: { name: string; token: string; at: number; result: string }[] = [
    { name: "valid", token: good, at: now, result: "ok" },
    { name: "at expiry", token: good, at: now + 60, result: "expired" },
    { name: "other secret", token: signJwt({ sub: "u", exp: now + 60 }, `${SECRET}x`), at: now, result: "bad_signature" },
    { name: "payload swapped", token: `${head}.${tampered_payload}.${sig}`, at: now, result: "bad_signature" },
    { name: "alg none", token: forge({ alg: "none", typ: "JWT" }, { sub: "u", exp: now + 60 }), at: now, result: "malformed" },
    { name: "two parts", token: `${head}.${payload}`, at: now, result: "malformed" },
    { name: "garbage", token: "not.a.jwt", at: now, result: "malformed" },
  ];
  for (const c of cases) {
    const check = verifyJwt(c.token, SECRET, c.at);
    assert.equal(check.ok ? "ok" : check.reason, c.result, c.name);
  }
});

test("password hashes are salted per user and check the password", async () => {
  const first = await hashPassword("secret1");
  const second = await hashPassword("secret1");
  assert.notEqual(first, second);
  assert.equal(await verifyPassword("secret1", first), true);
  assert.equal(await verifyPassword("secret1", second), true);
  assert.equal(await verifyPassword("secret2", first), false);
  assert.equal(await verifyPassword("secret1", "plain-text-password"), false);
});

test("S256 challenge: the RFC 7636 example pair matches, other verifiers do not", () => {
  const verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
  assert.equal(challengeOf(verifier), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  assert.equal(verifierMatches(verifier, "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM", "S256"), true);
  assert.equal(verifierMatches(`${verifier}x`, "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM", "S256"), false);
});
