// One speech run per listening stretch of a live session: the grant keeper that feeds the audio
// service, the heartbeat that keeps the run alive at the backend, and the warm-up requests.
import { ensureFresh } from "../../account/auth_session";
import { getAccessToken } from "../../account/token_store";
import { reportEvent } from "../telemetry";
import { listenUiEvent, uiEvents } from "../window_events";
import { GrantKeeper } from "./grant_keeper";
import { interviewProxyInUse, postProxyAction, requestSpeechGrant, type SpeechRun } from "./grant_request";
import { pushSpeechToken, resetSpeechToken } from "./live_transcription";
import { currentInterviewSessionId } from "./interview_session_id";
import type { GrantError } from "./speech_grant";

export const heartbeatIntervalMs = 15_000;
export const warmupIntervalMs = 45_000;
export const proxyTimeoutMs = 8000;
const prefetchAfterStopMs = 1500;

let run: SpeechRun | null = null;
let keeper: GrantKeeper | null = null;
let heartbeatTimer: ReturnType<typeof setInterval> | null = null;
let heartbeatInFlight = false;
let warmupTimer: ReturnType<typeof setInterval> | null = null;
let stopListening: (() => void) | null = null;

function newId(): string {
  return crypto.randomUUID();
}

export function currentSpeechRun(): SpeechRun | null {
  return run;
}

async function freshSignIn(): Promise<void> {
  try {
    await ensureFresh();
  } catch (error) {
    console.warn("[speech] access token refresh failed:", error);
  }
}

function startHeartbeat(forRun: SpeechRun): void {
  if (heartbeatTimer !== null) return;
  heartbeatTimer = setInterval(() => {
    if (heartbeatInFlight) return;
    heartbeatInFlight = true;
    void (async () => {
      try {
        await freshSignIn();
        const response = await postProxyAction(
          "speech.heartbeat",
          { session_id: forRun.sessionId, run_id: forRun.runId },
          { signal: AbortSignal.timeout(proxyTimeoutMs) },
        );
        if (!response.ok) throw new Error(`heartbeat answered ${response.status}`);
      } catch (error) {
        console.warn("[speech] heartbeat failed; ending the speech session:", error);
        if (run === forRun) stopSpeechSession(false);
      } finally {
        heartbeatInFlight = false;
      }
    })();
  }, heartbeatIntervalMs);
}

function onRevoked(error: GrantError): void {
  stopSpeechSession(false);
  reportEvent({
    eventType: "quota_warning",
    errorCode: error.code ?? String(error.status),
    errorMessage: error.message,
  });
}

export function startSpeechSession(): void {
  stopSpeechSession(false);
  const thisRun: SpeechRun = { sessionId: currentInterviewSessionId(), runId: newId() };
  run = thisRun;
  keeper = new GrantKeeper({
    fetchGrant: (reason) => requestSpeechGrant(reason, thisRun),
    onGrant: (grant) => {
      pushSpeechToken(grant);
      startHeartbeat(thisRun);
      reportEvent({ eventType: "stt_connect", metadata: { region: grant.region } });
    },
    onRevoked,
  });
  resetSpeechToken();
  void keeper.start();
  warmupTimer = setInterval(() => void prefetchSpeechGrant(), warmupIntervalMs);
  reportEvent({ eventType: "audio_capture_start" });
  const thisKeeper = keeper;
  stopListening = listenUiEvent(uiEvents.speechTokenNeeded, () => void thisKeeper.refreshNow());
}

export function stopSpeechSession(prefetch = true): void {
  const oldRun = run;
  const wasRunning = oldRun !== null || keeper !== null;
  run = null;
  if (heartbeatTimer !== null) clearInterval(heartbeatTimer);
  heartbeatTimer = null;
  if (oldRun) {
    // keepalive lets the stop reach the backend while the page unloads.
    postProxyAction(
      "speech.stop",
      { session_id: oldRun.sessionId, run_id: oldRun.runId },
      { keepalive: true, signal: AbortSignal.timeout(proxyTimeoutMs) },
    ).catch((error: unknown) => console.debug("[speech] speech.stop failed:", error));
  }
  if (warmupTimer !== null) clearInterval(warmupTimer);
  warmupTimer = null;
  keeper?.stop();
  keeper = null;
  if (wasRunning) {
    pushSpeechToken(null);
    reportEvent({ eventType: "audio_capture_stop" });
  }
  stopListening?.();
  stopListening = null;
  if (prefetch) setTimeout(() => void prefetchSpeechGrant(), prefetchAfterStopMs);
}

export async function prefetchSpeechGrant(): Promise<void> {
  if (!getAccessToken() || !interviewProxyInUse()) return;
  try {
    await freshSignIn();
    const response = await postProxyAction("session.warm", {});
    await response.arrayBuffer().catch(() => undefined);
  } catch (error) {
    console.debug("[speech] warm-up failed:", error);
  }
}
