// The cue engine's state: the one phase of a cue in flight, the pending turn of a cue being
// answered, the interview memory, the request state kept across cues and the error shown in the
// error panel.
import type { StateCreator } from "zustand";
import { emptyMemory, type ErrorMeta, type InterviewMemory, type Turn } from "../store_types";
import type { Store } from "./store_shape";

/** "gathering": the trigger is reading captions and clips; "answering": the request runs. */
export type CuePhase = "idle" | "gathering" | "answering";

export type CueEndpoint = "interview-proxy" | "app-api";

export interface CueState {
  cuePhase: CuePhase;
  /** The turn being answered: a new cue's, or a copy of the turn a Regenerate or Expand replaces. */
  pendingTurn: Turn | null;
  /** The context fingerprint the backend confirmed; cleared with the account. */
  confirmedContextRef: string;
  /** The proxy until the backend rejects its session; then the app API for the page's life. */
  cueEndpoint: CueEndpoint;
  /** Facts, challenges and topics derived from the turns; emptied with the workspace. */
  memory: InterviewMemory;
  /** A captured screen image (base64 PNG) and whether the next cue takes it. */
  screenshot: string | null;
  screenArmed: boolean;
  /** The error panel's message and its code, server code and request id. */
  lastError: string | null;
  lastErrorMeta: ErrorMeta | null;
}

export interface CueActions {
  setCuePhase: (phase: CuePhase) => void;
  setPendingTurn: (turn: Turn | null) => void;
  setMemory: (memory: InterviewMemory) => void;
  setScreenshot: (screenshot: string | null, armed: boolean) => void;
  /** Shows an error in the panel; the meta is dropped with an empty message. */
  showError: (message: string | null, meta?: ErrorMeta | null) => void;
  setConfirmedContextRef: (ref: string) => void;
  switchToAppApi: () => void;
  clearConfirmedContext: () => void;
}

export type CueSlice = CueState & CueActions;

export function initialCueState(): CueState {
  return {
    cuePhase: "idle",
    pendingTurn: null,
    confirmedContextRef: "",
    cueEndpoint: "interview-proxy",
    memory: emptyMemory(),
    screenshot: null,
    screenArmed: false,
    lastError: null,
    lastErrorMeta: null,
  };
}

/** A cue is being gathered or answered: triggers are refused and the pill shows it. */
export function cueInFlight(state: Pick<CueState, "cuePhase">): boolean {
  return state.cuePhase !== "idle";
}

export const createCueSlice: StateCreator<Store, [], [], CueSlice> = (set) => ({
  ...initialCueState(),
  setCuePhase: (cuePhase) => set({ cuePhase }),
  setPendingTurn: (pendingTurn) => set({ pendingTurn }),
  setMemory: (memory) => set({ memory }),
  setScreenshot: (screenshot, screenArmed) => set({ screenshot, screenArmed }),
  showError: (message, meta = null) =>
    set(
      message
        ? { lastError: message, lastErrorMeta: meta ?? null }
        : { lastError: null, lastErrorMeta: null },
    ),
  setConfirmedContextRef: (confirmedContextRef) => set({ confirmedContextRef }),
  switchToAppApi: () => set({ cueEndpoint: "app-api" }),
  clearConfirmedContext: () => set({ confirmedContextRef: "" }),
});
