// Live transcription: while a session listens, the audio service's socket is open and its
// transcripts become the two captions; in browser preview mode without a service the page's
// own streamer fills the "You" caption.
import { useEffect } from "react";
import { startAddressDiscovery } from "../audio_service/address_discovery";
import {
  clearDualAudio,
  postFlush,
  postServiceLanguage,
  postSessionStart,
  setAudioServiceMicTranscription,
} from "../audio_service/service_http";
import { AudioServiceLink, type SocketFactory } from "../audio_service/service_link";
import {
  normalizeLanguage,
  revokedText,
  setTokenMessage,
  streamStatusChange,
  sttErrorText,
  type IncomingMessage,
} from "../audio_service/service_messages";
import { isDesktop } from "../platform/bridge";
import { BrowserSpeechStreamer, noCredentialText } from "../speech/browser_streamer";
import { readOnOff, storageKeys } from "../platform/storage";
import { useStore } from "../store";
import { dispatchUiEvent, listenUiEvent, uiEvents } from "../window_events";
import { requestSpeechGrant } from "./grant_request";
import { currentInterviewSessionId } from "./interview_session_id";
import {
  markCleared,
  mergeIntoSpeaker,
  noteInterviewerEndpoint,
  setDirectStreamState,
  takeTranscript,
  watchCaptionFields,
  emptyLiveTextState,
} from "./live_text_state";
import type { SpeechGrant } from "./speech_grant";
import { speechSettings } from "./speech_settings";

export {
  getDirectStreamState,
  getLastInterviewerFinalAt,
  getLastInterviewerSpeechEndAt,
  isDirectSpeechLive,
  suppressInterviewerEcho,
} from "./live_text_state";

type HeldGrant = { kind: "none" } | { kind: "withdrawn" } | { kind: "grant"; grant: SpeechGrant };

let held: HeldGrant = { kind: "none" };
// The backend's reason when it refused the current speech run; cleared by the next run.
let speechRefusal: string | null = null;
let streamer: BrowserSpeechStreamer | null = null;
// Without a credential the page's streamer waits for a new start or a socket that came and went.
let fallbackBlocked = false;
let stopLanguageListener: (() => void) | null = null;
let stopMicPreferenceListener: (() => void) | null = null;

const store = () => useStore.getState();

function log(level: "info" | "warn" | "error", message: string): void {
  store().addSttLog(level, message);
}

function storedMicTranscription(): boolean {
  return readOnOff(storageKeys.transcribeMic, true);
}

// The service transcribes the microphone only while the setting is on and the user has not muted it.
function micTranscriptionWanted(): boolean {
  return storedMicTranscription() && store().micOn;
}

function onServiceMessage(message: IncomingMessage): void {
  switch (message.type) {
    case "transcript":
      // Words still on their way when the user muted stay out of the captions and the next cue.
      if (message.speaker === "candidate" && !store().micOn) return;
      takeTranscript(message);
      return;
    case "endpoint":
      if (message.speaker === "interviewer") noteInterviewerEndpoint(message.t_speech_end, message.timestamp);
      return;
    case "levels":
      store().setSpeaking(message.interviewer_speaking, message.candidate_speaking);
      return;
    case "stream_status": {
      setDirectStreamState(message.interviewer, message.candidate);
      const change = streamStatusChange(message);
      // After the backend refused the speech run, asking it again is pointless: say why instead.
      if (change.needToken && speechRefusal !== null) {
        store().setSttStatus("error", speechRefusal);
        return;
      }
      store().setSttStatus(change.status, change.error);
      if (change.needToken) dispatchUiEvent(uiEvents.speechTokenNeeded);
      return;
    }
    case "stt_error":
      store().setSttStatus("error", sttErrorText(message.error));
      return;
    case "stt_log":
      store().addSttLog(
        message.level === "warn" || message.level === "error" ? message.level : "info",
        message.message,
      );
      return;
    case "clear":
      emptyLiveTextState();
      store().clearLiveTranscript();
      return;
  }
}

function startFallback(): void {
  if (isDesktop() || fallbackBlocked || !link.isActive() || link.isOpen()) return;
  if (streamer) return;
  log("info", "Starting browser Soniox fallback client");
  const created = new BrowserSpeechStreamer({
    language: store().language,
    requestGrant: () =>
      requestSpeechGrant("start", {
        sessionId: currentInterviewSessionId(),
        runId: crypto.randomUUID(),
      }).catch(() => null),
    onPartial: (text) => mergeIntoSpeaker("candidate", text, false),
    onFinal: (text) => mergeIntoSpeaker("candidate", text, true),
    onLevel: (level) => store().setCandidateSpeaking(level > 0.15),
    onState: (state) => {
      if (state === "connected") store().setSttStatus("connected", null);
      if (state === "connecting") store().setSttStatus("connecting", null);
    },
    onError: (message) => {
      store().setSttStatus("error", message);
      log("warn", message);
      if (!created.connected && streamer === created && message === noCredentialText) {
        fallbackBlocked = true;
        streamer = null;
      }
    },
  });
  streamer = created;
  void created.start();
}

function stopFallback(): void {
  streamer?.stop();
  streamer = null;
}

let socketFactory: SocketFactory | undefined;

const link = new AudioServiceLink(
  {
    openingSettings: () => ({
      language: store().language,
      micTranscription: micTranscriptionWanted(),
    }),
    startAudioSession: () => {
      // A socket that opened (and may close again) lets the page's streamer try once more.
      fallbackBlocked = false;
      void startAudioSession();
    },
    pushHeldGrant: () => {
      if (held.kind !== "none") sendGrant(held.kind === "grant" ? held.grant : null);
    },
    onMessage: onServiceMessage,
    onClosed: () => setDirectStreamState(false, false),
    // While the page's own streamer carries the captions, its state is the one to show.
    setStatus: (status, error) => {
      if (!streamer?.connected) store().setSttStatus(status, error);
    },
    log,
    startFallback,
    stopFallback,
  },
  (url) => (socketFactory ?? ((address: string) => new WebSocket(address)))(url),
);

// Tests put a fake socket behind the link.
export function setSocketFactoryForTests(factory: SocketFactory | undefined): void {
  socketFactory = factory;
}

export function audioServiceLink(): AudioServiceLink {
  return link;
}

function sendMicTranscriptionFrames(enabled: boolean): void {
  if (!link.isOpen()) return;
  link.send({ action: "mic_transcription", enabled });
  link.send({ action: "set_keys", mic_transcription: enabled });
}

// The audio service's session: the stored microphone preference first, then capture starts,
// unless the session ended meanwhile (a socket that reopened while End stopped the service must
// not start capture again behind it).
export async function startAudioSession(): Promise<void> {
  const enabled = micTranscriptionWanted();
  await setAudioServiceMicTranscription(enabled);
  sendMicTranscriptionFrames(enabled);
  const state = store();
  if (!state.sessionLive || state.paused) return;
  await postSessionStart();
}

function sendGrant(grant: SpeechGrant | null): void {
  if (!link.isOpen()) return;
  // A grant that names no address goes to the speech service this build is set up for.
  const addressed = grant && grant.wsUrl === "" ? { ...grant, wsUrl: speechSettings.streamUrl } : grant;
  link.send(setTokenMessage(addressed, Date.now()));
}

export function pushSpeechToken(grant: SpeechGrant | null): void {
  held = grant ? { kind: "grant", grant } : { kind: "withdrawn" };
  sendGrant(grant);
}

export function resetSpeechToken(): void {
  held = { kind: "none" };
  speechRefusal = null;
}

// The backend refused the speech run for good: captions stop and the status says why.
export function markSpeechRefused(message: string): void {
  speechRefusal = message.trim() === "" ? revokedText : message;
  store().setSttStatus("error", speechRefusal);
}

export function pushMicTranscription(enabled: boolean): void {
  sendMicTranscriptionFrames(enabled);
  void setAudioServiceMicTranscription(enabled);
}

export function pushServiceLanguage(code: string): void {
  const language = normalizeLanguage(code);
  if (link.isOpen()) {
    link.send({ action: "set_language", language });
    link.send({ action: "set_keys", language });
  }
  void postServiceLanguage(language);
}

export function clearLiveTextServer(): void {
  markCleared();
  link.send({ action: "clear" });
  void clearDualAudio();
}

export function clearLiveTranscription(): void {
  markCleared();
  const state = store();
  state.setLiveInterviewerText("");
  state.setLiveCandidateText("");
  clearLiveTextServer();
}

export function flushLiveTranscription(): void {
  if (!link.send({ action: "flush" })) void postFlush();
}

export function startLiveTranscription(): void {
  if (link.isActive()) return;
  watchCaptionFields();
  startAddressDiscovery();
  fallbackBlocked = false;
  stopLanguageListener = listenUiEvent(uiEvents.languageChanged, (detail) => {
    const code = (detail as { code?: unknown } | null)?.code;
    if (typeof code !== "string") return;
    pushServiceLanguage(code);
    streamer?.setLanguage(code);
  });
  stopMicPreferenceListener = useStore.subscribe((state, previous) => {
    if (state.transcribeMic !== previous.transcribeMic || state.micOn !== previous.micOn) {
      pushMicTranscription(state.transcribeMic && state.micOn);
    }
  });
  link.activate();
}

export function stopLiveTranscription(): void {
  stopLanguageListener?.();
  stopLanguageListener = null;
  stopMicPreferenceListener?.();
  stopMicPreferenceListener = null;
  link.deactivate();
  emptyLiveTextState();
  store().setSpeaking(false, false);
}

// While both are true the service's socket is open and the captions follow it.
export function useLiveTranscription(enabled: boolean, active: boolean): void {
  const on = enabled && active;
  useEffect(() => {
    if (!on) {
      stopLiveTranscription();
      return;
    }
    startLiveTranscription();
    return () => stopLiveTranscription();
  }, [on]);
}
