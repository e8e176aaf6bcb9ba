// Edge functions under /functions/v1/<name>. Both app endpoints take an app
// action named by the X-App-Action header; account-privacy deletes accounts.
import type { AccessIdentity } from "../auth/auth_service.ts";
import { AuthError } from "../auth/auth_error.ts";
import { DirectReply, type ActionTable } from "../actions/action_table.ts";
import { AUTH_ACTIONS } from "../actions/auth_actions.ts";
import { DOCUMENT_ACTIONS } from "../actions/document_actions.ts";
import { ActionFailure, failure, success } from "../actions/envelope.ts";
import { MODE_ACTIONS } from "../actions/mode_actions.ts";
import { SPEECH_ACTIONS } from "../actions/speech_actions.ts";
import { VOICE_NOTE_ACTIONS } from "../actions/voice_note_actions.ts";
import { checkApiKey } from "../http/api_key.ts";
import {
  bearerToken,
  header,
  json,
  parseJsonObject,
  type Reply,
  type RequestContext,
} from "../http/reply.ts";
import { callerFromToken, type Caller } from "../rest/caller.ts";
import { RestError } from "../rest/errors.ts";
import { handleAccountPrivacy } from "./account_privacy.ts";
import type { Backend } from "./context.ts";

export const FUNCTIONS_PREFIX = "/functions/v1/";

// Another area's actions join the table by spreading its own table in here.
export const ACTIONS: ActionTable = {
  ...AUTH_ACTIONS,
  ...SPEECH_ACTIONS,
  ...MODE_ACTIONS,
  ...DOCUMENT_ACTIONS,
  ...VOICE_NOTE_ACTIONS,
};
const APP_ENDPOINTS = new Set(["app-api", "interview-proxy"]);

async function signedInCaller(
  ctx: RequestContext,
  backend: Backend,
  endpoint: string,
): Promise<{ identity: AccessIdentity; caller: Caller } | Reply> {
  try {
    const token = bearerToken(ctx);
    const identity = await backend.auth.identify(token);
    return { identity, caller: callerFromToken(token, backend.settings) };
  } catch (error) {
    if (!(error instanceof AuthError) && !(error instanceof RestError)) throw error;
    const message = "Your session has expired. Please sign in again.";
    // The proxy's own refusal, which clients tell apart from an app-api 401.
    if (endpoint === "interview-proxy")
      return json(401, { ok: false, error: "Unauthorized", code: "session_expired", message });
    return failure(new ActionFailure(401, "session_expired", message));
  }
}

async function runAction(ctx: RequestContext, backend: Backend, endpoint: string): Promise<Reply> {
  if (ctx.method !== "POST")
    return failure(new ActionFailure(405, "method_not_allowed", "App actions are POST requests"));
  const name = header(ctx, "x-app-action") ?? "";
  const action = Object.hasOwn(ACTIONS, name) ? ACTIONS[name] : undefined;
  if (!action) {
    const message = name === "" ? "The X-App-Action header is missing" : `Unknown action: ${name}`;
    return failure(new ActionFailure(400, "unknown_action", message));
  }
  let body: Record<string, unknown> = {};
  if (!action.multipart) {
    const parsed = parseJsonObject(ctx);
    if (!parsed.ok) return failure(new ActionFailure(400, "bad_json", parsed.message));
    body = parsed.value;
  }
  let identity: AccessIdentity | null = null;
  let caller: Caller | null = null;
  if (action.signed_in) {
    const signed_in = await signedInCaller(ctx, backend, endpoint);
    if ("status" in signed_in) return signed_in;
    ({ identity, caller } = signed_in);
  }
  try {
    const result = await action.run({ ctx, backend, body, identity, caller });
    return result instanceof DirectReply ? result.reply : success(result);
  } catch (error) {
    if (error instanceof ActionFailure) return failure(error);
    throw error;
  }
}

export async function handleFunctions(ctx: RequestContext, backend: Backend): Promise<Reply | null> {
  const name = ctx.url.pathname.slice(FUNCTIONS_PREFIX.length);
  const refused = checkApiKey(ctx, backend.settings);
  if (refused) return refused;
  if (APP_ENDPOINTS.has(name)) return runAction(ctx, backend, name);
  if (name === "account-privacy") return handleAccountPrivacy(ctx, backend);
  return json(404, { code: "NOT_FOUND", message: "Requested function was not found" });
}
