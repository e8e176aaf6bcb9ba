// What the cue run needs from the live pipeline (captions, recorder, question splitter, overlay
// layout). Those parts install their own functions at start-up; until then the defaults below do
// the part that needs no audio.
import { useStore } from "../../core/store";

export interface CueRunHooks {
  speechEndAt: () => number | null;
  lastFinalAt: () => number | null;
  suppressEcho: (interviewerText: string) => void;
  currentMicClip: () => Blob | null;
  /** Clears the recorder's text and clip and the audio service's buffers. */
  clearInputs: () => void;
  splitQuestion: (words: string) => { question: string; candidate: string } | null;
  /** Leaves the compact pill and opens the panel. */
  expandOverlay: () => void;
}

export const cueRunHooks: CueRunHooks = {
  speechEndAt: () => null,
  lastFinalAt: () => null,
  suppressEcho: () => {},
  currentMicClip: () => null,
  clearInputs: () => {},
  splitQuestion: () => null,
  expandOverlay: () => useStore.getState().setCompact(false),
};

export function installCueRunHooks(hooks: Partial<CueRunHooks>): void {
  Object.assign(cueRunHooks, hooks);
}
