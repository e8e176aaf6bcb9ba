// One speech run per listening stretch of a live session: the grant keeper that feeds the audio
// service, the heartbeat that keeps the run alive at the backend, and the warm-up requests.
import { ensureFresh } from "../../account/backend/auth_session";
import { getAccessToken } from "../../account/backend/token_store";
import { reportEvent } from "../telemetry";
import { listenUiEvent, uiEvents } from "../window_events";
import { GrantKeeper, retryDelay } from "./grant_keeper";
import {
  interviewProxyInUse,
  postProxyAction,
  postSpeechAction,
  refusalOf,
  requestSpeechGrant,
  type SpeechRun,
} from "./grant_request";
import { markSpeechRefused, pushSpeechToken, resetSpeechToken } from "./live_transcription";
import { currentInterviewSessionId } from "./interview_session_id";
import { GrantError } from "./speech_grant";

export const heartbeatIntervalMs = 15_000;
export const warmupIntervalMs = 45_000;
export const proxyTimeoutMs = 8000;
const prefetchAfterStopMs = 1500;

let run: SpeechRun | null = null;
let keeper: GrantKeeper | null = null;
let heartbeatTimer: ReturnType<typeof setTimeout> | null = null;
let heartbeatRun: SpeechRun | null = null;
let heartbeatFailures = 0;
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

// A heartbeat that fails (network, time-out, a server error) is retried with the grant keeper's
// back-off while the run lasts: the speech service keeps streaming on the grant it holds. Only a
// refusal that no retry can change ends the run.
function startHeartbeat(forRun: SpeechRun): void {
  if (heartbeatRun === forRun) return;
  heartbeatRun = forRun;
  heartbeatFailures = 0;
  scheduleHeartbeat(forRun, heartbeatIntervalMs);
}

function scheduleHeartbeat(forRun: SpeechRun, ms: number): void {
  heartbeatTimer = setTimeout(() => {
    heartbeatTimer = null;
    void beat(forRun);
  }, ms);
}

function stopHeartbeat(): void {
  if (heartbeatTimer !== null) clearTimeout(heartbeatTimer);
  heartbeatTimer = null;
  heartbeatRun = null;
}

async function beat(forRun: SpeechRun): Promise<void> {
  let failure: GrantError | null = null;
  try {
    const reply = await postSpeechAction(
      "speech.heartbeat",
      { session_id: forRun.sessionId, run_id: forRun.runId },
      { signal: AbortSignal.timeout(proxyTimeoutMs) },
    );
    if (!reply.response.ok) failure = refusalOf(reply);
  } catch (error) {
    failure = error instanceof GrantError ? error : new GrantError(String(error), 0, null, false);
  }
  if (heartbeatRun !== forRun || run !== forRun) return;
  if (failure?.fatal) {
    console.warn(`[speech] heartbeat refused (${failure.code ?? failure.status}); ending the speech session`);
    onRevoked(failure);
    return;
  }
  if (failure) {
    console.warn(`[speech] heartbeat failed (${failure.code ?? failure.status}); retrying:`, failure.message);
    scheduleHeartbeat(forRun, retryDelay(heartbeatFailures));
    heartbeatFailures += 1;
    return;
  }
  heartbeatFailures = 0;
  scheduleHeartbeat(forRun, heartbeatIntervalMs);
}

function onRevoked(error: GrantError): void {
  stopSpeechSession(false);
  markSpeechRefused(error.message);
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
  stopHeartbeat();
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
