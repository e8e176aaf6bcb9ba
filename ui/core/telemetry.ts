// Operational events to the backend. Never throws and never delays the caller: everything
// after the throttle runs at idle time, and every failure is swallowed.
import { backendHeaders } from "../account/backend/app_headers";
import { backendUrl, rpcPaths } from "../account/backend/backend_contract";
import { getAccessToken, storedUserId } from "../account/backend/token_store";

export type Severity = "info" | "warn" | "error" | "critical";

export interface TelemetryEvent {
  eventType: string;
  severity?: Severity;
  sessionId?: string | null;
  modelUsed?: string | null;
  provider?: string | null;
  fallbackFrom?: string | null;
  fallbackTo?: string | null;
  latencyMs?: number | null;
  ttftMs?: number | null;
  sttDelayMs?: number | null;
  errorCode?: string | null;
  errorMessage?: string | null;
  tokensUsed?: number | null;
  costInr?: number | null;
  metadata?: Record<string, unknown> | null;
  userId?: string | null;
}

const throttleWindows: Record<string, number> = {
  ws_disconnect: 10_000,
  stt_drop: 10_000,
  error: 10_000,
  speech_detected: 25_000,
  shortcut_triggered: 1000,
};

const throttle = new Map<string, number>();
const maxThrottleKeys = 512;

export function throttleKey(event: TelemetryEvent): string | null {
  switch (event.eventType) {
    case "ws_disconnect":
    case "stt_drop":
    case "error":
      return [event.eventType, event.errorCode ?? "", event.errorMessage ?? ""].join(":");
    case "speech_detected":
      return `speech:${event.sessionId || "global"}`;
    case "shortcut_triggered": {
      const shortcut = event.metadata?.shortcut;
      return `shortcut:${typeof shortcut === "string" && shortcut !== "" ? shortcut : "any"}`;
    }
    default:
      return null;
  }
}

// Whether the event passes the throttle at `now`; an accepted event records its time.
export function acceptByThrottle(event: TelemetryEvent, now: number): boolean {
  const key = throttleKey(event);
  if (key === null) return true;
  const window = throttleWindows[event.eventType] ?? 0;
  const last = throttle.get(key);
  if (last !== undefined && now - last < window) return false;
  if (throttle.size > maxThrottleKeys) throttle.clear();
  throttle.set(key, now);
  return true;
}

export function resetThrottle(): void {
  throttle.clear();
}

export function deriveSeverity(event: TelemetryEvent): Severity {
  if (event.severity) return event.severity;
  switch (event.eventType) {
    case "error":
    case "timeout":
      return "error";
    case "fallback":
    case "stt_drop":
    case "ws_disconnect":
    case "quota_warning":
      return "warn";
  }
  const latency = event.latencyMs ?? 0;
  if (latency > 2500) return "error";
  if (latency > 1500) return "warn";
  return "info";
}

export function providerFor(event: TelemetryEvent): string | null {
  if (event.provider) return event.provider;
  const model = event.modelUsed ?? "";
  if (model.toLowerCase().includes("groq")) return "groq";
  if (model !== "") return "openrouter";
  return null;
}

export function uploadBody(
  event: TelemetryEvent,
  severity: Severity,
  userId: string | null,
  at: Date,
): Record<string, unknown> {
  const metadata: Record<string, unknown> = { ...(event.metadata ?? {}) };
  if (userId) metadata.client_user_id = userId;
  metadata.logged_at = at.toISOString();
  return {
    p_event_type: event.eventType,
    p_severity: severity,
    p_session_id: event.sessionId ?? null,
    p_model_used: event.modelUsed ?? null,
    p_fallback_from: event.fallbackFrom ?? null,
    p_fallback_to: event.fallbackTo ?? null,
    p_latency_ms: event.latencyMs ?? null,
    p_ttft_ms: event.ttftMs ?? null,
    p_stt_delay_ms: event.sttDelayMs ?? null,
    p_error_code: event.errorCode ?? null,
    p_error_message: event.errorMessage ?? null,
    p_provider: providerFor(event),
    p_tokens_used: event.tokensUsed ?? null,
    p_cost_inr: event.costInr ?? null,
    p_metadata: metadata,
  };
}

const consoleColours: Record<Severity, string> = {
  critical: "color:#e5484d",
  error: "color:#e5484d",
  warn: "color:#f5a524",
  info: "color:#3e63dd",
};

function whenIdle(run: () => void): void {
  if (typeof window.requestIdleCallback === "function") {
    window.requestIdleCallback(run, { timeout: 3000 });
  } else {
    window.setTimeout(run, 100);
  }
}

export function reportEvent(event: TelemetryEvent, accessToken?: string | null): void {
  try {
    const token = accessToken || getAccessToken();
    const userId = event.userId || storedUserId();
    if (!token || !userId) return;
    if (!acceptByThrottle(event, Date.now())) return;
    const severity = deriveSeverity(event);
    console.info(
      `%c[Halcyra Telemetry] ${event.eventType}`,
      consoleColours[severity],
      severity,
      event.errorCode ?? "",
    );
    const body = uploadBody(event, severity, userId, new Date());
    const storedAtCall = storedUserId();
    whenIdle(() => {
      try {
        // The user or the session changed meanwhile: this event is not theirs to send.
        if (storedUserId() !== storedAtCall) return;
        if (!accessToken && getAccessToken() !== token) return;
        fetch(backendUrl(rpcPaths.logTelemetryEvent), {
          method: "POST",
          headers: backendHeaders(token),
          body: JSON.stringify(body),
          keepalive: true,
        }).catch(() => undefined);
      } catch {
        // Telemetry never affects the caller.
      }
    });
  } catch {
    // Telemetry never affects the caller.
  }
}

function errorClassName(error: unknown): string {
  if (typeof error === "string") return "string_error";
  if (error instanceof Error) return error.name || error.constructor.name || "Error";
  if (error && typeof error === "object" && typeof (error as object).constructor?.name === "string") {
    const name = (error as object).constructor.name;
    return name && name !== "Object" ? name : "unknown_error";
  }
  return "unknown_error";
}

export function reportError(code: string, error: unknown, severity: Severity = "warn"): void {
  reportEvent({ eventType: "error", errorCode: code, errorMessage: errorClassName(error), severity });
}
