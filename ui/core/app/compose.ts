// The composition root: the one place where the running app is assembled. Each part gets what
// it depends on as a required argument here; the network edge (the shell bridge, the backend,
// the audio service's HTTP and WebSocket) is reached through the platform modules, which tests
// fake at that edge and nowhere else.
import { createCueEngine, type CueEngine, type CueInputs } from "../../cue/run/cue_run";
import type { CueLimits } from "../../cue/stream/stall_watch";
import { clearDualAudio, fetchLevels, stopAudioSession } from "../audio_service/service_http";
import { createSessionController, type SessionController } from "../session/controller";
import { attachSessionController } from "../session/install";
import type { LiveLink } from "../session/live_link";
import { MicRecorder } from "../speech/mic_session";
import {
  clearLiveTranscription,
  flushLiveTranscription,
  getDirectStreamState,
  getLastInterviewerFinalAt,
  getLastInterviewerSpeechEndAt,
  isDirectSpeechLive,
  startAudioSession,
  suppressInterviewerEcho,
  useLiveTranscription,
} from "../transcription/live_transcription";
import { prefetchSpeechGrant, startSpeechSession, stopSpeechSession } from "../transcription/speech_session";

export interface AppParts {
  /** The idle time-out and deadline of every cue. */
  cueLimits: CueLimits;
  now: () => number;
}

export interface App {
  live: LiveLink;
  cue: CueEngine;
  session: SessionController;
  /** Connects the session to its inputs while the main overlay view is shown. */
  attach: () => () => void;
}

function liveLinkOf(recorder: MicRecorder): LiveLink {
  return {
    startAudioSession,
    stopAudioSession,
    startSpeechSession,
    stopSpeechSession,
    prefetchSpeechGrant,
    clearLiveTranscription,
    flushLiveTranscription,
    clearDualAudio: () => void clearDualAudio(),
    isDirectSpeechLive,
    getDirectStreamState,
    fetchLevels,
    getDualWavs: async () => (await recorder.dualWavs()) ?? { mic: null, sys: null },
    micSessionText: () => ({ lastText: recorder.heardText(), displayedText: recorder.heardText() }),
    clearMicSessionText: () => recorder.clearText(),
    clearMicSession: () => recorder.clearClip(),
    setMicSessionActive: (active) => recorder.setActive(active),
    useLiveTranscription,
  };
}

function cueInputsOf(recorder: MicRecorder): CueInputs {
  const known = (at: number) => (at > 0 ? at : null);
  return {
    speechEndAt: () => known(getLastInterviewerSpeechEndAt()),
    lastFinalAt: () => known(getLastInterviewerFinalAt()),
    suppressEcho: (text) => suppressInterviewerEcho(text),
    currentMicClip: () => recorder.currentClip(),
    clearInputs: () => {
      recorder.clearText();
      recorder.clearClip();
      // Both captions, the clear time of the transcript intake, the service's live text and its
      // clip buffers (POST /clear).
      clearLiveTranscription();
    },
  };
}

export function composeApp({ cueLimits, now }: AppParts): App {
  const recorder = new MicRecorder();
  const live = liveLinkOf(recorder);
  const cue = createCueEngine({ inputs: cueInputsOf(recorder), limits: cueLimits });
  const session = createSessionController({ live, cue, now });
  return { live, cue, session, attach: () => attachSessionController(session, live) };
}
