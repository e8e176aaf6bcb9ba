// The cue engine's state: the running flag, the pending turn of a cue being answered, the
// interview memory and the error shown in the error panel.
import type { StateCreator } from "zustand";
import type { ErrorMeta, EvidenceEntry, InterviewMemory, Turn } from "../store_types";
import type { Store } from "./store_shape";

export interface CueState {
  /** The turn of a new cue while it is answered; not yet in `turns`. */
  pendingTurn: Turn | null;
}

export interface CueActions {
  setProcessing: (processing: boolean) => void;
  setPendingTurn: (turn: Turn | null) => void;
  setMemory: (memory: InterviewMemory) => void;
  setSpeculativeEvidence: (evidence: EvidenceEntry[]) => void;
  setScreenshot: (screenshot: string | null, armed: boolean) => void;
  /** Shows an error in the panel; the meta is dropped with an empty message. */
  showError: (message: string | null, meta?: ErrorMeta | null) => void;
}

export type CueSlice = CueState & CueActions;

export function initialCueState(): CueState {
  return { pendingTurn: null };
}

export const createCueSlice: StateCreator<Store, [], [], CueSlice> = (set) => ({
  ...initialCueState(),
  setProcessing: (processing) => set({ processing }),
  setPendingTurn: (pendingTurn) => set({ pendingTurn }),
  setMemory: (memory) => set({ memory }),
  setSpeculativeEvidence: (speculativelyRetrievedEvidence) => set({ speculativelyRetrievedEvidence }),
  setScreenshot: (screenshot, screenArmed) => set({ screenshot, screenArmed }),
  showError: (message, meta = null) =>
    set(
      message
        ? { lastError: message, lastErrorMeta: meta ?? null }
        : { lastError: null, lastErrorMeta: null },
    ),
});
