import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTokens } from "../../account/backend/token_store";
import { installFakeBackend, tokenWith, type FakeBackend } from "../testing/fake_backend";
import * as live from "./live_transcription";
import { startSpeechSession, stopSpeechSession } from "./speech_session";

const proxy = "functions/v1/interview-proxy";
const actionsSent = (backend: FakeBackend) => backend.requestsTo(proxy).map((r) => r.headers["X-App-Action"]);

let heartbeat: { status: number; body?: unknown };
let backend: FakeBackend;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  sessionStorage.setItem("halcyraai.active_session_id", "7a1f3c2e-5b6d-4e8f-9a0b-1c2d3e4f5a6b");
  setTokens({ accessToken: tokenWith({ exp: Math.floor(Date.now() / 1000) + 3600 }), refreshToken: "r" });
  heartbeat = { status: 200, body: { ok: true, data: { active: true } } };
  backend = installFakeBackend({
    [proxy]: (request) => {
      switch (request.headers["X-App-Action"]) {
        case "session.start":
        case "speech.token":
          return { status: 200, body: { ok: true, data: { token: "temp:key", expires_in_ms: 600_000 } } };
        case "speech.heartbeat":
          return heartbeat;
        default:
          return { status: 200, body: { ok: true, data: {} } };
      }
    },
  });
});

afterEach(() => {
  stopSpeechSession(false);
  vi.useRealTimers();
});

describe("speech session", () => {
  it("pushes each grant, beats every 15 s, and on stop withdraws the grant and ends the run", async () => {
    const pushes = vi.spyOn(live, "pushSpeechToken");
    startSpeechSession();
    await vi.advanceTimersByTimeAsync(0);
    expect(pushes.mock.calls[0]?.[0]).toMatchObject({ token: "temp:key" });
    await vi.advanceTimersByTimeAsync(30_000);
    expect(actionsSent(backend)).toEqual(["session.start", "speech.heartbeat", "speech.heartbeat"]);
    const [start] = backend.requestsTo(proxy);
    expect(start?.body).toMatchObject({ session_id: "7a1f3c2e-5b6d-4e8f-9a0b-1c2d3e4f5a6b" });
    stopSpeechSession(true);
    expect(pushes.mock.calls.at(-1)?.[0]).toBeNull();
    await vi.advanceTimersByTimeAsync(1500);
    expect(actionsSent(backend).slice(-2)).toEqual(["speech.stop", "session.warm"]);
    const stop = backend.requestsTo(proxy).find((r) => r.headers["X-App-Action"] === "speech.stop");
    expect(stop?.body).toEqual(start?.body);
  });

  it("refreshes now when the service asks for a token", async () => {
    startSpeechSession();
    await vi.advanceTimersByTimeAsync(0);
    window.dispatchEvent(new CustomEvent("halcyra:speech-token-needed"));
    await vi.advanceTimersByTimeAsync(0);
    expect(actionsSent(backend)).toEqual(["session.start", "speech.token"]);
  });

  it("keeps the run through failed heartbeats, retrying with back-off until the backend answers", async () => {
    startSpeechSession();
    await vi.advanceTimersByTimeAsync(0);
    heartbeat = { status: 0 };
    backend.routes[proxy] = (request) => {
      if (heartbeat.status === 0) throw new TypeError("Failed to fetch");
      return request.headers["X-App-Action"] === "speech.heartbeat"
        ? heartbeat
        : { status: 200, body: { ok: true, data: {} } };
    };
    // Beats at 15 s, then retries 2, 5 and 15 s later: still no stop.
    await vi.advanceTimersByTimeAsync(15_000 + 2000 + 5000 + 15_000);
    expect(actionsSent(backend)).toEqual(["session.start", ...Array(4).fill("speech.heartbeat")]);
    heartbeat = { status: 503, body: { message: "upstream down" } };
    await vi.advanceTimersByTimeAsync(30_000);
    heartbeat = { status: 200, body: { ok: true, data: { active: true } } };
    await vi.advanceTimersByTimeAsync(30_000);
    expect(actionsSent(backend)).not.toContain("speech.stop");
    // Once answered, the beat is back to every 15 s.
    const before = actionsSent(backend).length;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(actionsSent(backend).length - before).toBe(2);
  });

  it.each([
    {
      refusal: { status: 403, body: { ok: false, code: "access_denied", message: "Not for this account." } },
    },
    { refusal: { status: 401, body: { ok: false, message: "Sign-in refused." } } },
  ])("ends the run and says why when a heartbeat is refused ($refusal.status)", async ({ refusal }) => {
    const { useStore } = await import("../store");
    startSpeechSession();
    await vi.advanceTimersByTimeAsync(0);
    heartbeat = refusal;
    await vi.advanceTimersByTimeAsync(15_000);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(actionsSent(backend).filter((a) => a !== "speech.heartbeat")).toEqual([
      "session.start",
      "speech.stop",
    ]);
    expect(useStore.getState().sttStatus).toBe("error");
    expect(useStore.getState().sttError).toBe(refusal.body.message);
  });
});
