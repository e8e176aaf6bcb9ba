// Who a REST or RPC call runs as, decided the way the hosted REST layer does:
// from the bearer token alone (the anon key, or no token, means the anon role).
import { verifyJwt } from "../auth/jwt.ts";
import { sameSecret } from "../http/api_key.ts";
import { bearerToken, json, type Reply, type RequestContext } from "../http/reply.ts";
import type { Settings } from "../settings.ts";

export type Caller = { role: "anon" } | { role: "authenticated"; user_id: string };

export function postgrestError(status: number, code: string, message: string, details: string | null = null): Reply {
  return json(status, { code, details, hint: null, message });
}

/** The caller, or the refusal for a token that does not verify. */
export function callerOf(ctx: RequestContext, settings: Settings): Caller | Reply {
  const token = bearerToken(ctx);
  if (token === undefined || sameSecret(token, settings.anon_key)) return { role: "anon" };
  const check = verifyJwt(token, settings.jwt_secret);
  if (!check.ok) {
    return postgrestError(401, "PGRST301", check.reason === "expired" ? "JWT expired" : "JWT could not be verified");
  }
  const { role, sub } = check.claims;
  if (role === "authenticated" && typeof sub === "string") return { role: "authenticated", user_id: sub };
  if (role === "anon") return { role: "anon" };
  return postgrestError(401, "PGRST301", "JWT role is not allowed");
}

export function isReply(value: Caller | Reply): value is Reply {
  return "status" in value;
}
