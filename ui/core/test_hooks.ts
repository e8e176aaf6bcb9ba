// Browser flow tests need to do what later parts of the UI do on their own: raise telemetry
// events, make authenticated app-action calls and write captions. The hook exists only in bundles built with
// VITE_HALCYRA_TEST_HOOKS=1, never in releases.
import { callAppAction } from "../account/app_action";
import { useStore } from "./store";
import { reportEvent, type TelemetryEvent } from "./telemetry";

declare global {
  interface Window {
    __halcyraTest__?: {
      reportEvent: (event: TelemetryEvent) => void;
      callAppAction: (action: string, body: unknown) => Promise<unknown>;
      /** Captions as the transcription pipeline would write them. */
      setCaptions: (interviewer: string, you: string) => void;
    };
  }
}

export function installTestHooks(): void {
  if (import.meta.env.VITE_HALCYRA_TEST_HOOKS !== "1") return;
  window.__halcyraTest__ = {
    reportEvent: (event) => reportEvent(event),
    callAppAction: (action, body) => callAppAction(action, body),
    setCaptions: (interviewer, you) => {
      useStore.getState().setLiveInterviewerText(interviewer);
      useStore.getState().setLiveCandidateText(you);
    },
  };
}
