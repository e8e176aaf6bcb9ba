// Database procedures under /rest/v1/rpc/<name>.
import { checkApiKey } from "../http/api_key.ts";
import { parseJsonObject, type Reply, type RequestContext } from "../http/reply.ts";
import type { TelemetryEvent } from "../telemetry/telemetry_store.ts";
import type { Backend } from "./context.ts";
import { callerOf, isReply, postgrestError } from "./postgrest.ts";

export const RPC_PREFIX = "/rest/v1/rpc/";

const TEXT_PARAMS = [
  "p_event_type",
  "p_severity",
  "p_session_id",
  "p_model_used",
  "p_fallback_from",
  "p_fallback_to",
  "p_error_code",
  "p_error_message",
  "p_provider",
] as const;
const NUMBER_PARAMS = ["p_latency_ms", "p_ttft_ms", "p_stt_delay_ms", "p_tokens_used", "p_cost_inr"] as const;
const SEVERITIES = new Set(["info", "warn", "error", "critical"]);
const TELEMETRY_PARAMS = new Set<string>([...TEXT_PARAMS, ...NUMBER_PARAMS, "p_metadata"]);

/** The procedure's parameters as a row, or the database's refusal. */
export function telemetryEvent(params: Record<string, unknown>): TelemetryEvent | Reply {
  const unknown = Object.keys(params).filter((name) => !TELEMETRY_PARAMS.has(name));
  if (unknown.length) {
    return postgrestError(
      404,
      "PGRST202",
      `Could not find the function public.log_telemetry_event(${Object.keys(params).sort().join(", ")}) in the schema cache`,
    );
  }
  const text: Record<string, string | null> = {};
  for (const name of TEXT_PARAMS) {
    const value = params[name] ?? null;
    if (value !== null && typeof value !== "string") {
      return postgrestError(400, "22P02", `invalid input syntax for type text: parameter ${name}`);
    }
    text[name] = value;
  }
  const numbers: Record<string, number | null> = {};
  for (const name of NUMBER_PARAMS) {
    const value = params[name] ?? null;
    if (value !== null && (typeof value !== "number" || !Number.isFinite(value))) {
      return postgrestError(400, "22P02", `invalid input syntax for type numeric: parameter ${name}`);
    }
    numbers[name] = value;
  }
  const metadata = params.p_metadata ?? null;
  if (metadata !== null && (typeof metadata !== "object" || Array.isArray(metadata))) {
    return postgrestError(400, "22P02", "invalid input syntax for type jsonb: parameter p_metadata");
  }
  if (!text.p_event_type) {
    return postgrestError(400, "23502", 'null value in column "event_type" of relation "telemetry_events" violates not-null constraint');
  }
  const severity = text.p_severity ?? "info";
  if (!SEVERITIES.has(severity)) {
    return postgrestError(400, "23514", 'new row for relation "telemetry_events" violates check constraint "telemetry_events_severity_check"');
  }
  return {
    event_type: text.p_event_type,
    severity,
    session_id: text.p_session_id ?? null,
    model_used: text.p_model_used ?? null,
    fallback_from: text.p_fallback_from ?? null,
    fallback_to: text.p_fallback_to ?? null,
    latency_ms: numbers.p_latency_ms ?? null,
    ttft_ms: numbers.p_ttft_ms ?? null,
    stt_delay_ms: numbers.p_stt_delay_ms ?? null,
    error_code: text.p_error_code ?? null,
    error_message: text.p_error_message ?? null,
    provider: text.p_provider ?? null,
    tokens_used: numbers.p_tokens_used ?? null,
    cost_inr: numbers.p_cost_inr ?? null,
    metadata: metadata as Record<string, unknown> | null,
  };
}

function logTelemetryEvent(ctx: RequestContext, backend: Backend): Reply {
  const caller = callerOf(ctx, backend.settings);
  if (isReply(caller)) return caller;
  // Granted to signed-in users only: an anonymous call stores nothing.
  if (caller.role !== "authenticated") {
    return postgrestError(401, "42501", "permission denied for function log_telemetry_event");
  }
  const body = parseJsonObject(ctx);
  if (!body.ok) return postgrestError(400, "PGRST102", body.message);
  const event = telemetryEvent(body.value);
  if ("status" in event) return event;
  if (!backend.auth.users.byId(caller.user_id)) {
    return postgrestError(409, "23503", 'insert or update on table "telemetry_events" violates foreign key constraint');
  }
  backend.telemetry.insert(caller.user_id, event);
  return { status: 204 };
}

const PROCEDURES: Record<string, (ctx: RequestContext, backend: Backend) => Reply> = {
  log_telemetry_event: logTelemetryEvent,
};

export function handleRpc(ctx: RequestContext, backend: Backend): Reply | null {
  const name = ctx.url.pathname.slice(RPC_PREFIX.length);
  const refused = checkApiKey(ctx, backend.settings.anon_key);
  if (refused) return refused;
  const procedure = Object.hasOwn(PROCEDURES, name) ? PROCEDURES[name] : undefined;
  if (!procedure) {
    return postgrestError(404, "PGRST202", `Could not find the function public.${name} without parameters in the schema cache`);
  }
  if (ctx.method !== "POST") return postgrestError(405, "PGRST101", "Cannot use the GET method on RPC");
  return procedure(ctx, backend);
}
