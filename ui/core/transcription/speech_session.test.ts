import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTokens } from "../../account/token_store";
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

  it("ends the run when a heartbeat is refused", async () => {
    startSpeechSession();
    await vi.advanceTimersByTimeAsync(0);
    heartbeat = { status: 410, body: { ok: false, code: "run_ended" } };
    await vi.advanceTimersByTimeAsync(15_000);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(actionsSent(backend)).toEqual(["session.start", "speech.heartbeat", "speech.stop"]);
  });
});
