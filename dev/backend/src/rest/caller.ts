// Who a REST, RPC or realtime call runs as, decided the way the hosted REST
// layer does: from the bearer token alone. The anon key, or no token, is the
// anon role; a user's access token the authenticated role with its claims;
// the service key the service role.
import { verifyJwt } from "../auth/jwt.ts";
import type { Sql, Database } from "../db/database.ts";
import { sameSecret } from "../http/api_key.ts";
import type { Settings } from "../settings.ts";
import { RestError } from "./errors.ts";

export type Role = "anon" | "authenticated" | "service_role";

export interface Caller {
  role: Role;
  /** The token's claims, as row security reads them through auth.jwt(). */
  claims: Record<string, unknown>;
  user_id: string | null;
}

export const ANONYMOUS: Caller = { role: "anon", claims: { role: "anon" }, user_id: null };

/** The caller a token stands for; throws the layer's 401 for a token that does not verify. */
export function callerFromToken(token: string | undefined, settings: Settings): Caller {
  if (token === undefined || token === "" || sameSecret(token, settings.anon_key)) return ANONYMOUS;
  const check = verifyJwt(token, settings.jwt_secret);
  if (!check.ok) {
    throw new RestError(
      401,
      "PGRST301",
      check.reason === "expired" ? "JWT expired" : "JWT could not be verified",
    );
  }
  const { role, sub } = check.claims;
  if (role === "authenticated" && typeof sub === "string")
    return { role, claims: check.claims, user_id: sub };
  if (role === "anon") return { role, claims: check.claims, user_id: null };
  if (role === "service_role") return { role, claims: check.claims, user_id: null };
  throw new RestError(401, "PGRST301", "JWT role is not allowed");
}

// Fixed statements: the role name is never taken from the request.
const SET_ROLE: Record<Role, string> = {
  anon: "SET LOCAL ROLE anon",
  authenticated: "SET LOCAL ROLE authenticated",
  service_role: "SET LOCAL ROLE service_role",
};

/** Runs `work` in one transaction as the caller's role, with its claims set for row security. */
export function asCaller<T>(db: Database, caller: Caller, work: (tx: Sql) => Promise<T>): Promise<T> {
  return db.transaction(async (tx) => {
    await tx.query("SELECT set_config('request.jwt.claims', $1, true)", [JSON.stringify(caller.claims)]);
    await tx.query(SET_ROLE[caller.role]);
    return work(tx);
  });
}
