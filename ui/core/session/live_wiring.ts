// The live session's link to the audio service client and the transcription pipeline.
import { fetchDualAudio, fetchLevels, stopAudioSession } from "../audio_service/service_http";
import {
  clearLiveTranscription,
  flushLiveTranscription,
  getDirectStreamState,
  isDirectSpeechLive,
  startAudioSession,
  useLiveTranscription,
} from "../transcription/live_transcription";
import { prefetchSpeechGrant, startSpeechSession, stopSpeechSession } from "../transcription/speech_session";
import { clearDualAudio } from "../audio_service/service_http";
import { installLiveLink } from "./live_link";

export function installLiveTranscriptionLink(): void {
  installLiveLink({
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
    getDualWavs: async () => (await fetchDualAudio()) ?? { mic: null, sys: null },
    useLiveTranscription,
  });
}
