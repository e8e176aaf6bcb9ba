// The live session controller's own state: pause, ending, the failed final save, the action
// waiting in the confirmation dialog, and the panels the controller opens.
import type { StateCreator } from "zustand";
import type { WorkspaceAction } from "../window_events";
import type { Store } from "./store_shape";

export interface SessionState {
  /** A live session is running. */
  sessionLive: boolean;
  /** Slower, deeper answers. */
  smartMode: boolean;
  paused: boolean;
  ending: boolean;
  saveFailed: boolean;
  pendingAction: WorkspaceAction | null;
  discardConfirm: boolean;
  historyOpen: boolean;
  feedbackSessionId: string | null;
  /** The post-session survey is open for `feedbackSessionId`. */
  feedbackOpen: boolean;
}

export interface SessionActions {
  setPaused: (paused: boolean) => void;
  setEnding: (ending: boolean) => void;
  setSaveFailed: (failed: boolean) => void;
  setPendingAction: (action: WorkspaceAction | null) => void;
  setDiscardConfirm: (on: boolean) => void;
  setHistoryOpen: (open: boolean) => void;
  setFeedbackSessionId: (id: string | null) => void;
  openSessionFeedback: (sessionId: string) => void;
  closeSessionFeedback: () => void;
  setSmartMode: (on: boolean) => void;
  /** Session active; the microphone follows (on at start, off at the end). */
  setSessionLive: (live: boolean) => void;
}

export type SessionSlice = SessionState & SessionActions;

export function initialSessionState(): SessionState {
  return {
    sessionLive: false,
    smartMode: false,
    paused: false,
    ending: false,
    saveFailed: false,
    pendingAction: null,
    discardConfirm: false,
    historyOpen: false,
    feedbackSessionId: null,
    feedbackOpen: false,
  };
}

export const createSessionSlice: StateCreator<Store, [], [], SessionSlice> = (set) => ({
  ...initialSessionState(),
  setPaused: (paused) => set({ paused }),
  setEnding: (ending) => set({ ending }),
  setSaveFailed: (saveFailed) => set({ saveFailed }),
  setPendingAction: (pendingAction) => set({ pendingAction }),
  setDiscardConfirm: (discardConfirm) => set({ discardConfirm }),
  setHistoryOpen: (historyOpen) => set({ historyOpen, moreOpen: false }),
  setFeedbackSessionId: (feedbackSessionId) => set({ feedbackSessionId }),
  openSessionFeedback: (feedbackSessionId) => set({ feedbackSessionId, feedbackOpen: true }),
  closeSessionFeedback: () => set({ feedbackOpen: false }),
  setSmartMode: (smartMode) => set({ smartMode }),
  setSessionLive: (live) => set({ sessionLive: live, micOn: live }),
});
