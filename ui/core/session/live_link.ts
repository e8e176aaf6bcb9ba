// What the live session needs from the audio service client and the transcription pipeline.
// Those modules install their operations here at start-up; until then the session runs
// without captions or audio, and says so once on the console.
import { useStore } from "../store";

export interface LevelReading {
  mic_speaking?: boolean;
  sys_speaking?: boolean;
  last_voice_at?: number;
}

export interface DirectStreamState {
  interviewer: boolean;
  candidate: boolean;
}

export interface DualClips {
  mic: Blob | null;
  sys: Blob | null;
}

export interface LiveLink {
  startAudioSession: () => Promise<void> | void;
  stopAudioSession: () => Promise<void> | void;
  startSpeechSession: () => Promise<void> | void;
  stopSpeechSession: (prefetch?: boolean) => Promise<void> | void;
  prefetchSpeechGrant: () => Promise<void> | void;
  clearLiveTranscription: () => void;
  flushLiveTranscription: () => void;
  /** POST /clear: the audio service's clip buffers and recogniser state. */
  clearDualAudio: () => void;
  isDirectSpeechLive: () => boolean;
  getDirectStreamState: () => DirectStreamState;
  /** GET /levels, or null when the service does not answer. */
  fetchLevels: () => Promise<LevelReading | null>;
  getDualWavs: () => Promise<DualClips>;
  /** The browser microphone session's last recognised text and its displayed copy. */
  micSessionText: () => { lastText: string; displayedText: string };
  clearMicSessionText: () => void;
  clearMicSession: () => void;
  /** React hook: keeps the transcription link open while both flags are true. */
  useLiveTranscription: (enabled: boolean, active: boolean) => void;
}

let warned = false;
function notInstalled(): void {
  if (warned) return;
  warned = true;
  console.info("[session] live transcription is not installed; captions and audio stay off");
}

const defaults: LiveLink = {
  startAudioSession: notInstalled,
  stopAudioSession: () => undefined,
  startSpeechSession: notInstalled,
  stopSpeechSession: () => undefined,
  prefetchSpeechGrant: () => undefined,
  clearLiveTranscription: () => useStore.getState().clearLiveTranscript(),
  flushLiveTranscription: () => undefined,
  clearDualAudio: () => undefined,
  isDirectSpeechLive: () => false,
  getDirectStreamState: () => ({ interviewer: false, candidate: false }),
  fetchLevels: async () => null,
  getDualWavs: async () => ({ mic: null, sys: null }),
  micSessionText: () => ({ lastText: "", displayedText: "" }),
  clearMicSessionText: () => undefined,
  clearMicSession: () => undefined,
  useLiveTranscription: () => undefined,
};

const link: LiveLink = { ...defaults };

export function installLiveLink(parts: Partial<LiveLink>): void {
  Object.assign(link, parts);
}

export function resetLiveLink(): void {
  Object.assign(link, defaults);
}

export function liveLink(): LiveLink {
  return link;
}
