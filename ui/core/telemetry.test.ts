import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBackend, type FakeBackend } from "./testing/fake_backend";
import {
  acceptByThrottle,
  deriveSeverity,
  reportError,
  reportEvent,
  resetThrottle,
  uploadBody,
  type TelemetryEvent,
} from "./telemetry";

const rpc = "rest/v1/rpc/log_telemetry_event";
let backend: FakeBackend;

function signIn(uid = "u1", token = "token-1") {
  localStorage.setItem("halcyraai.access_token", token);
  localStorage.setItem("halcyraai.user", JSON.stringify({ id: uid }));
}

function uploads() {
  return backend.requestsTo(rpc).map((request) => request.body as Record<string, unknown>);
}

beforeEach(() => {
  localStorage.clear();
  resetThrottle();
  vi.useFakeTimers();
  vi.spyOn(console, "info").mockImplementation(() => {});
  backend = installFakeBackend({ [rpc]: () => ({ status: 204 }) });
});

afterEach(() => {
  vi.useRealTimers();
});

describe("throttle", () => {
  it.each<[string, TelemetryEvent[], number[], number]>([
    [
      "identical stt_drop within a second",
      Array(10).fill({ eventType: "stt_drop", errorCode: "1006" }),
      Array(10)
        .fill(0)
        .map((_, i) => i * 100),
      1,
    ],
    ["stt_drop again after 10 s", [{ eventType: "stt_drop" }, { eventType: "stt_drop" }], [0, 10_000], 2],
    [
      "errors with different codes",
      [
        { eventType: "error", errorCode: "A" },
        { eventType: "error", errorCode: "B" },
      ],
      [0, 1],
      2,
    ],
    [
      "errors with different messages",
      [
        { eventType: "error", errorMessage: "x" },
        { eventType: "error", errorMessage: "y" },
      ],
      [0, 1],
      2,
    ],
    [
      "ws_disconnect within 10 s",
      [{ eventType: "ws_disconnect" }, { eventType: "ws_disconnect" }],
      [0, 9_999],
      1,
    ],
    [
      "speech_detected of two sessions",
      [
        { eventType: "speech_detected", sessionId: "s1" },
        { eventType: "speech_detected", sessionId: "s2" },
      ],
      [0, 1],
      2,
    ],
    [
      "speech_detected within 25 s",
      [{ eventType: "speech_detected" }, { eventType: "speech_detected" }],
      [0, 24_999],
      1,
    ],
    [
      "the same shortcut within a second",
      [
        { eventType: "shortcut_triggered", metadata: { shortcut: "assist" } },
        { eventType: "shortcut_triggered", metadata: { shortcut: "assist" } },
      ],
      [0, 999],
      1,
    ],
    [
      "different shortcuts",
      [
        { eventType: "shortcut_triggered", metadata: { shortcut: "assist" } },
        { eventType: "shortcut_triggered", metadata: { shortcut: "mic" } },
      ],
      [0, 1],
      2,
    ],
    [
      "unthrottled types",
      [{ eventType: "latency" }, { eventType: "latency" }, { eventType: "latency" }],
      [0, 0, 0],
      3,
    ],
  ])("%s", (_label, events, times, accepted) => {
    const results = events.map((event, index) => acceptByThrottle(event, times[index]!));
    expect(results.filter(Boolean)).toHaveLength(accepted);
  });

  it("forgets every key once it holds more than 512", () => {
    expect(acceptByThrottle({ eventType: "error", errorCode: "first" }, 0)).toBe(true);
    for (let index = 0; index < 513; index += 1)
      acceptByThrottle({ eventType: "error", errorCode: `c${index}` }, 1);
    expect(acceptByThrottle({ eventType: "error", errorCode: "first" }, 2)).toBe(true);
  });
});

describe("deriveSeverity", () => {
  it.each<[TelemetryEvent, string]>([
    [{ eventType: "latency", latencyMs: 1800 }, "warn"],
    [{ eventType: "latency", latencyMs: 3000 }, "error"],
    [{ eventType: "latency", latencyMs: 1500 }, "info"],
    [{ eventType: "latency", latencyMs: 2500 }, "warn"],
    [{ eventType: "cue_generated" }, "info"],
    [{ eventType: "error" }, "error"],
    [{ eventType: "timeout" }, "error"],
    [{ eventType: "fallback" }, "warn"],
    [{ eventType: "stt_drop" }, "warn"],
    [{ eventType: "ws_disconnect" }, "warn"],
    [{ eventType: "quota_warning" }, "warn"],
    [{ eventType: "error", severity: "critical" }, "critical"],
  ])("%j is %s", (event, severity) => {
    expect(deriveSeverity(event)).toBe(severity);
  });
});

describe("uploadBody", () => {
  const at = new Date("2026-01-02T03:04:05.000Z");

  it("sends absent values as null and adds the user and time to the metadata", () => {
    expect(
      uploadBody({ eventType: "session_start", metadata: { mode: "Default" } }, "info", "u1", at),
    ).toEqual({
      p_event_type: "session_start",
      p_severity: "info",
      p_session_id: null,
      p_model_used: null,
      p_fallback_from: null,
      p_fallback_to: null,
      p_latency_ms: null,
      p_ttft_ms: null,
      p_stt_delay_ms: null,
      p_error_code: null,
      p_error_message: null,
      p_provider: null,
      p_tokens_used: null,
      p_cost_inr: null,
      p_metadata: { mode: "Default", client_user_id: "u1", logged_at: "2026-01-02T03:04:05.000Z" },
    });
  });

  it.each([
    [{ provider: "openai", modelUsed: "groq-llama" }, "openai"],
    [{ modelUsed: "llama-GROQ-70b" }, "groq"],
    [{ modelUsed: "qwen-max" }, "openrouter"],
    [{}, null],
  ])("provider for %j is %s", (fields, provider) => {
    expect(uploadBody({ eventType: "cue_generated", ...fields }, "info", null, at).p_provider).toBe(provider);
  });
});

describe("reportEvent", () => {
  it("uploads at idle time with the bearer token, not during the call", async () => {
    signIn();
    reportEvent({ eventType: "latency", latencyMs: 1800 });
    expect(uploads()).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(150);
    expect(uploads()).toHaveLength(1);
    expect(uploads()[0]).toMatchObject({ p_event_type: "latency", p_severity: "warn", p_latency_ms: 1800 });
    const request = backend.requestsTo(rpc)[0]!;
    expect(request.headers.Authorization).toBe("Bearer token-1");
    expect(request.method).toBe("POST");
  });

  it("sends nothing when signed out", async () => {
    reportEvent({ eventType: "session_start" });
    await vi.advanceTimersByTimeAsync(3000);
    expect(backend.requests).toHaveLength(0);
  });

  it.each([
    ["signing out", () => localStorage.clear()],
    ["switching user", () => signIn("u2")],
    ["a new token", () => signIn("u1", "token-2")],
  ])("cancels the upload after %s before the idle moment", async (_label, change) => {
    signIn();
    reportEvent({ eventType: "session_start" });
    change();
    await vi.advanceTimersByTimeAsync(3000);
    expect(uploads()).toHaveLength(0);
  });

  it("never throws, even with storage and network failing", async () => {
    signIn();
    backend.routes[rpc] = () => {
      throw new TypeError("Failed to fetch");
    };
    const getItem = vi.spyOn(Storage.prototype, "getItem");
    expect(() => reportEvent({ eventType: "session_end" })).not.toThrow();
    getItem.mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(() => reportEvent({ eventType: "session_end" })).not.toThrow();
    getItem.mockRestore();
    await vi.advanceTimersByTimeAsync(3000);
  });

  it("reportError sends the error's class name", async () => {
    signIn();
    reportError("HY-HIST-001", new TypeError("boom"));
    reportError("HY-SRV-002", "plain text");
    reportError("HY-INV-001", 42, "error");
    await vi.advanceTimersByTimeAsync(150);
    expect(uploads().map((body) => [body.p_error_code, body.p_error_message, body.p_severity])).toEqual([
      ["HY-HIST-001", "TypeError", "warn"],
      ["HY-SRV-002", "string_error", "warn"],
      ["HY-INV-001", "unknown_error", "error"],
    ]);
  });
});
