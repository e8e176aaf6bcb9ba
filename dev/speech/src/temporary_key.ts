// Short-lived speech keys: the backend stand-in issues them as speech grants,
// the speech stand-in accepts them. Both import this file by relative path, so
// it depends on node:crypto only.
//
// Format: "temp:" + base64url(JSON claims) + "." + base64url(HMAC-SHA256).
// The "temp:" prefix matches the provider's temporary keys and keeps the key
// from looking like a JWT (clients reject grants that start with "eyJ").
import { createHmac, randomBytes, timingSafeEqual } from "node:crypto";

export const TEMPORARY_KEY_PREFIX = "temp:";

export interface TemporaryKeyClaims {
  /** The account the key was issued for. */
  sub: string;
  /** Issue and expiry times, seconds since the epoch. */
  iat: number;
  exp: number;
  /** Random id, so two keys issued in the same second differ. */
  jti: string;
  usage: "transcribe_websocket";
}

export type TemporaryKeyCheck =
  | { ok: true; claims: TemporaryKeyClaims }
  | { ok: false; reason: "malformed" | "bad_signature" | "expired" };

function signature(secret: string, signed_part: string): Buffer {
  return createHmac("sha256", secret).update(signed_part).digest();
}

export function signTemporaryKey(
  subject: string,
  lifetime_seconds: number,
  secret: string,
  now_seconds: number = Math.floor(Date.now() / 1000),
): string {
  const claims: TemporaryKeyClaims = {
    sub: subject,
    iat: now_seconds,
    exp: now_seconds + lifetime_seconds,
    jti: randomBytes(9).toString("base64url"),
    usage: "transcribe_websocket",
  };
  const signed_part = TEMPORARY_KEY_PREFIX + Buffer.from(JSON.stringify(claims)).toString("base64url");
  return `${signed_part}.${signature(secret, signed_part).toString("base64url")}`;
}

function isClaims(value: unknown): value is TemporaryKeyClaims {
  if (typeof value !== "object" || value === null) return false;
  const v = value as Record<string, unknown>;
  return (
    typeof v.sub === "string" &&
    typeof v.iat === "number" &&
    typeof v.exp === "number" &&
    typeof v.jti === "string" &&
    v.usage === "transcribe_websocket"
  );
}

export function verifyTemporaryKey(
  key: string,
  secret: string,
  now_seconds: number = Math.floor(Date.now() / 1000),
): TemporaryKeyCheck {
  if (!key.startsWith(TEMPORARY_KEY_PREFIX)) return { ok: false, reason: "malformed" };
  const dot = key.lastIndexOf(".");
  if (dot <= TEMPORARY_KEY_PREFIX.length) return { ok: false, reason: "malformed" };
  const signed_part = key.slice(0, dot);
  const given = Buffer.from(key.slice(dot + 1), "base64url");
  const expected = signature(secret, signed_part);
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) {
    return { ok: false, reason: "bad_signature" };
  }
  let claims: unknown;
  try {
    claims = JSON.parse(Buffer.from(signed_part.slice(TEMPORARY_KEY_PREFIX.length), "base64url").toString("utf8"));
  } catch {
    return { ok: false, reason: "malformed" };
  }
  if (!isClaims(claims)) return { ok: false, reason: "malformed" };
  if (now_seconds >= claims.exp) return { ok: false, reason: "expired" };
  return { ok: true, claims };
}
