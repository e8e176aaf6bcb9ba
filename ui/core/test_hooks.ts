// Browser flow tests need to do what later parts of the UI do on their own: raise telemetry
// events, make authenticated app-action calls and write captions. The hook exists only in bundles built with
// VITE_HALCYRA_TEST_HOOKS=1, never in releases.
import { callAppAction } from "../account/backend/app_action";
import {
  buildTranscriptPdf,
  exportSessionTranscript,
  type StoredSession,
} from "../account/export/transcript_export";
import type { ExportInput } from "../account/export/transcript_layout";
import { overlayTestHooks } from "./overlay/overlay_test_hooks";
import { applyServiceInfo } from "./audio_service/address_discovery";
import { useStore } from "./store";
import type { TranscriptState } from "./store/transcript_slice";
import type { Turn } from "./store_types";
import { reportEvent, type TelemetryEvent } from "./telemetry";

async function listening(on: boolean): Promise<void> {
  const [live, speech] = await Promise.all([
    import("./transcription/live_transcription"),
    import("./transcription/speech_session"),
  ]);
  // The live session's own flag, which the meters and captions follow.
  useStore.setState({ sessionLive: on });
  if (on) {
    live.startLiveTranscription();
    speech.startSpeechSession();
  } else {
    speech.stopSpeechSession(false);
    live.stopLiveTranscription();
  }
}

function transcriptSnapshot(): TranscriptState & { sessionLive: boolean } {
  const state = useStore.getState();
  return {
    sessionLive: state.sessionLive,
    micOn: state.micOn,
    liveInterviewerText: state.liveInterviewerText,
    liveCandidateText: state.liveCandidateText,
    liveInterviewerSpeaking: state.liveInterviewerSpeaking,
    liveCandidateSpeaking: state.liveCandidateSpeaking,
    speculativelyRetrievedEvidence: state.speculativelyRetrievedEvidence,
    sttStatus: state.sttStatus,
    sttError: state.sttError,
    sttLogs: state.sttLogs,
  };
}

declare global {
  interface Window {
    __halcyraTest__?: {
      reportEvent: (event: TelemetryEvent) => void;
      callAppAction: (action: string, body: unknown) => Promise<unknown>;
      setTurns: (turns: Turn[]) => void;
      turns: () => Turn[];
      exportSessionTranscript: (session: StoredSession) => Promise<unknown>;
      /** The transcript PDF as base64, to check what the web view's PDF writer produced. */
      transcriptPdfBase64: (input: ExportInput) => Promise<string>;
      overlay: ReturnType<typeof overlayTestHooks>;
      /** Captions as the transcription pipeline would write them. */
      setCaptions: (interviewer: string, you: string) => void;
      // Starts and ends listening as the live session does, until its own controls exist.
      startListening: () => Promise<void>;
      stopListening: () => Promise<void>;
      transcript: () => TranscriptState & { sessionLive: boolean };
      // Points the page at another audio service, as the shell's announcement would.
      useServiceInfo: (info: unknown) => void;
      // Records the page's own microphone for a while and returns the backup clip's size in bytes.
      recordBackupClip: (ms: number) => Promise<number>;
    };
  }
}

export function installTestHooks(): void {
  if (import.meta.env.VITE_HALCYRA_TEST_HOOKS !== "1") return;
  window.__halcyraTest__ = {
    reportEvent: (event) => reportEvent(event),
    callAppAction: (action, body) => callAppAction(action, body),
    setTurns: (turns) => useStore.getState().setTurns(turns),
    turns: () => useStore.getState().turns,
    exportSessionTranscript: (session) => exportSessionTranscript(session),
    transcriptPdfBase64: async (input) => {
      const bytes = new Uint8Array(await (await buildTranscriptPdf(input)).arrayBuffer());
      let binary = "";
      for (const byte of bytes) binary += String.fromCharCode(byte);
      return btoa(binary);
    },
    overlay: overlayTestHooks(),
    setCaptions: (interviewer, you) => {
      useStore.getState().setLiveInterviewerText(interviewer);
      useStore.getState().setLiveCandidateText(you);
    },
    startListening: () => listening(true),
    stopListening: () => listening(false),
    transcript: transcriptSnapshot,
    useServiceInfo: (info) => applyServiceInfo(info),
    recordBackupClip: async (ms) => {
      const { BrowserMicSession } = await import("./speech/mic_session");
      const session = new BrowserMicSession(() => undefined);
      await session.start();
      await new Promise((resolve) => setTimeout(resolve, ms));
      const clips = session.ownClips();
      session.stop();
      return clips?.mic?.size ?? 0;
    },
  };
}
