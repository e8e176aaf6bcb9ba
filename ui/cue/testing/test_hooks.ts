// Browser flows and shell tests drive the cue engine through this hook where the live session
// (captions, session start) is not theirs to run. Only in bundles built with
// VITE_HALCYRA_TEST_HOOKS=1, never in releases.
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
    };
  }
}

export function installCueTestHooks(): void {
  if (import.meta.env.VITE_HALCYRA_TEST_HOOKS !== "1") return;
  window.__halcyraCueTest__ = {
    runCue,
    screenAction,
    setSessionLive: (live) => useStore.setState({ sessionLive: live }),
    setInterviewerCaption: (text) => useStore.getState().setLiveInterviewerText(text),
  };
}
