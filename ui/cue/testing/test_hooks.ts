// Browser flows and shell tests drive the cue engine through this hook where the live session
// (captions, session start) is not theirs to run. Only in bundles built with
// VITE_HALCYRA_TEST_HOOKS=1, never in releases. It reaches the same engine and controller as
// the running app.
import { useStore } from "../../core/store";
import type { CueRunInput } from "../run/cue_request";

export interface CueTestTargets {
  cue: { run: (input: CueRunInput) => Promise<void> };
  session: { screenCue: () => Promise<void> };
}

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

export function installCueTestHooks(app: CueTestTargets): void {
  if (import.meta.env.VITE_HALCYRA_TEST_HOOKS !== "1") return;
  window.__halcyraCueTest__ = {
    runCue: (input) => app.cue.run(input),
    screenAction: () => app.session.screenCue(),
    // As starting a session does: live, with the reading panel open.
    setSessionLive: (live) => useStore.setState({ sessionLive: live, panelOpen: live }),
    setInterviewerCaption: (text) => useStore.getState().setLiveInterviewerText(text),
  };
}
