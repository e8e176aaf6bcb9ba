// Edge functions under /functions/v1/<name>. Both app endpoints take an app
// action named by the X-App-Action header.
import type { AccessIdentity } from "../auth/auth_service.ts";
import { AuthError } from "../auth/auth_error.ts";
import { AUTH_ACTIONS } from "../actions/auth_actions.ts";
import { DirectReply, type ActionTable } from "../actions/action_table.ts";
import { ActionFailure, failure, success } from "../actions/envelope.ts";
import { SPEECH_ACTIONS } from "../actions/speech_actions.ts";
import { INTERVIEW_ACTIONS } from "../interview/interview_action.ts";
import { checkApiKey } from "../http/api_key.ts";
import { bearerToken, header, json, parseJsonObject, type Reply, type RequestContext } from "../http/reply.ts";
import type { Backend } from "./context.ts";

export const FUNCTIONS_PREFIX = "/functions/v1/";

const ACTIONS: ActionTable = { ...AUTH_ACTIONS, ...SPEECH_ACTIONS, ...INTERVIEW_ACTIONS };
const APP_ENDPOINTS = new Set(["app-api", "interview-proxy"]);

function signedInCaller(ctx: RequestContext, backend: Backend, endpoint: string): AccessIdentity | Reply {
  try {
    return backend.auth.identify(bearerToken(ctx));
  } catch (error) {
    if (!(error instanceof AuthError)) throw error;
    const message = "Your session has expired. Please sign in again.";
    // The proxy's own refusal, which clients tell apart from an app-api 401.
    if (endpoint === "interview-proxy") return json(401, { ok: false, error: "Unauthorized", code: "session_expired", message });
    return failure(new ActionFailure(401, "session_expired", message));
  }
}

async function runAction(ctx: RequestContext, backend: Backend, endpoint: string): Promise<Reply> {
  if (ctx.method !== "POST") return failure(new ActionFailure(405, "method_not_allowed", "App actions are POST requests"));
  const name = header(ctx, "x-app-action") ?? "";
  const action = Object.hasOwn(ACTIONS, name) ? ACTIONS[name] : undefined;
  if (!action) {
    const message = name === "" ? "The X-App-Action header is missing" : `Unknown action: ${name}`;
    return failure(new ActionFailure(400, "unknown_action", message));
  }
  const body = action.multipart ? ({ ok: true, value: {} } as const) : parseJsonObject(ctx);
  if (!body.ok) return failure(new ActionFailure(400, "bad_json", body.message));
  let identity: AccessIdentity | null = null;
  if (action.signed_in) {
    const caller = signedInCaller(ctx, backend, endpoint);
    if ("status" in caller) return caller;
    identity = caller;
  }
  try {
    const result = await action.run({ ctx, backend, body: body.value, identity });
    return result instanceof DirectReply ? result.reply : success(result);
  } catch (error) {
    if (error instanceof ActionFailure) return failure(error);
    throw error;
  }
}

export async function handleFunctions(ctx: RequestContext, backend: Backend): Promise<Reply | null> {
  const name = ctx.url.pathname.slice(FUNCTIONS_PREFIX.length);
  const refused = checkApiKey(ctx, backend.settings.anon_key);
  if (refused) return refused;
  if (APP_ENDPOINTS.has(name)) return runAction(ctx, backend, name);
  return json(404, { code: "NOT_FOUND", message: "Requested function was not found" });
}
