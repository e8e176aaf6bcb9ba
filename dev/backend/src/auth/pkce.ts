// Proof Key for Code Exchange: the challenge is base64url(SHA-256(verifier)).
import { createHash, timingSafeEqual } from "node:crypto";

export function challengeOf(verifier: string): string {
  return createHash("sha256").update(verifier).digest("base64url");
}

export function verifierMatches(verifier: string, challenge: string, method: string): boolean {
  const computed = Buffer.from(method === "plain" ? verifier : challengeOf(verifier));
  const expected = Buffer.from(challenge);
  return computed.length === expected.length && timingSafeEqual(computed, expected);
}
