// HS256 JSON Web Tokens for access tokens. Only HS256 is accepted, so a token
// that names another algorithm (or "none") never verifies.
import { createHmac, timingSafeEqual } from "node:crypto";

export interface AccessClaims {
  sub: string;
  email: string;
  role: string;
  aud: string;
  iat: number;
  exp: number;
  session_id: string;
  iss: string;
}

export type JwtCheck =
  | { ok: true; claims: Record<string, unknown> }
  | { ok: false; reason: "malformed" | "bad_signature" | "expired" };

const HEADER = Buffer.from(JSON.stringify({ alg: "HS256", typ: "JWT" })).toString("base64url");

function sign(secret: string, signed_part: string): Buffer {
  return createHmac("sha256", secret).update(signed_part).digest();
}

export function signJwt(claims: object, secret: string): string {
  const signed_part = `${HEADER}.${Buffer.from(JSON.stringify(claims)).toString("base64url")}`;
  return `${signed_part}.${sign(secret, signed_part).toString("base64url")}`;
}

function decodePart(part: string): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(Buffer.from(part, "base64url").toString("utf8"));
    return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

export function verifyJwt(token: string, secret: string, now_seconds = Math.floor(Date.now() / 1000)): JwtCheck {
  const parts = token.split(".");
  if (parts.length !== 3) return { ok: false, reason: "malformed" };
  const [head, payload, sig] = parts as [string, string, string];
  const header = decodePart(head);
  const claims = decodePart(payload);
  if (!header || !claims || header.alg !== "HS256") return { ok: false, reason: "malformed" };
  const given = Buffer.from(sig, "base64url");
  const expected = sign(secret, `${head}.${payload}`);
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) return { ok: false, reason: "bad_signature" };
  if (typeof claims.exp === "number" && now_seconds >= claims.exp) return { ok: false, reason: "expired" };
  return { ok: true, claims };
}
