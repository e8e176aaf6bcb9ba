// What the live session needs from the audio service client, the transcription pipeline and the
// page's microphone recorder. The app's composition root builds the one real link; tests of the
// whole app use that same link with only the network faked.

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
  /** Empties both captions here and on the audio service (its live text and clip buffers). */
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
  /** Starts or stops the page's own microphone recorder. */
  setMicSessionActive: (active: boolean) => void;
  /** React hook: keeps the transcription link open while both flags are true. */
  useLiveTranscription: (enabled: boolean, active: boolean) => void;
}
