// Browser flows and shell tests drive the cue engine through this hook where the live session
// (captions, session start) is not theirs to run. Only in bundles built with
// VITE_HALCYRA_TEST_HOOKS=1, never in releases.
import { listenShell, shellEvents } from "../../core/bridge";
import { useStore } from "../../core/store";
import { runCue, type CueRunInput } from "../run/cue_run";
import { screenAction } from "../screen/screen_action";

declare global {
  interface Window {
    __halcyraCueTest__?: {
      runCue: (input: CueRunInput) => Promise<void>;
      screenAction: () => Promise<void>;
      setSessionLive: (live: boolean) => void;
      setInterviewerCaption: (text: string) => void;
      bindShortcuts: () => void;
    };
  }
}

export function installCueTestHooks(): void {
  if (import.meta.env.VITE_HALCYRA_TEST_HOOKS !== "1") return;
  window.__halcyraCueTest__ = {
    runCue,
    screenAction,
    // As starting a session does: live, with the reading panel open.
    setSessionLive: (live) => useStore.setState({ sessionLive: live, panelOpen: live }),
    setInterviewerCaption: (text) => useStore.getState().setLiveInterviewerText(text),
    // Until the live session controller dispatches the global shortcuts, a test may route "assist"
    // and "screen" here; it is opt-in so that it never runs beside the controller.
    bindShortcuts: () => {
      listenShell(shellEvents.shortcut, (action) => {
        const state = useStore.getState();
        if (action === "assist") {
          void runCue({
            interviewerText: state.liveInterviewerText,
            candidateText: state.liveCandidateText,
            source: "mic",
            hotkeyAt: Date.now(),
            audioWav: null,
          });
        }
        if (action === "screen") void screenAction();
      });
    },
  };
}
