// POST /functions/v1/account-privacy {action: "delete", email, confirmation: "DELETE"}:
// deletes the signed-in account and every row it owns, and ends all its
// sessions, so its refresh tokens stop working everywhere.
import { AuthError } from "../auth/auth_error.ts";
import { normaliseEmail } from "../auth/users.ts";
import { bearerToken, json, parseJsonObject, type Reply, type RequestContext } from "../http/reply.ts";
import type { Backend } from "./context.ts";

function refusal(status: number, error: string): Reply {
  return json(status, { ok: false, error });
}

export async function handleAccountPrivacy(ctx: RequestContext, backend: Backend): Promise<Reply> {
  if (ctx.method !== "POST") return refusal(405, "Use POST");
  let identity;
  try {
    identity = await backend.auth.identify(bearerToken(ctx));
  } catch (error) {
    if (!(error instanceof AuthError)) throw error;
    return refusal(401, "Please sign in again before deleting your account.");
  }
  const body = parseJsonObject(ctx);
  if (!body.ok) return refusal(400, body.message);
  const { action, email, confirmation } = body.value;
  if (action !== "delete") return refusal(400, `Unknown account action: ${String(action)}`);
  if (confirmation !== "DELETE") return refusal(400, "Type DELETE to confirm the deletion.");
  if (typeof email !== "string" || normaliseEmail(email) !== identity.user.email) {
    return refusal(400, "The e-mail address does not match the signed-in account.");
  }
  await backend.auth.deleteAccount(identity.user.id);
  return json(200, { ok: true, deleted: true });
}
