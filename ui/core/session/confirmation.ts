// What the save-before-continuing dialog shows, from the controller's state.
import type { WorkspaceAction } from "../window_events";

export interface ConfirmationState {
  pendingAction: WorkspaceAction;
  saveFailed: boolean;
  discardConfirm: boolean;
  ending: boolean;
  processing: boolean;
}

export interface ConfirmationView {
  title: string;
  description: string;
  notes: string[];
  cancel: { label: string; disabled: boolean };
  discard: { label: string; disabled: boolean } | null;
  primary: { label: string; disabled: boolean };
}

const titles: Record<WorkspaceAction, string> = {
  stop: "End this session?",
  reset: "Reset the workspace?",
  close: "Save and close?",
  signout: "Save and sign out?",
  start: "Start a new session?",
  "clear-captions": "Clear live captions?",
};

export const processingNote =
  "Wait for the current Cue to finish. Emergency stop remains available with Ctrl + Alt + Shift + Q.";
export const saveFailedNote =
  "Your transcript is still available. Check your connection and retry. You can cancel to export a PDF before discarding.";
export const discardNote = "Continue without saving this session to history? Recent work may be lost.";

function primaryLabel(state: ConfirmationState): string {
  if (state.ending) return "Saving…";
  if (state.saveFailed) return "Retry save";
  if (state.pendingAction === "clear-captions") return "Clear live captions";
  if (state.pendingAction === "stop") return "End & save";
  return "Save & continue";
}

export function confirmationView(state: ConfirmationState): ConfirmationView {
  const notes: string[] = [];
  if (state.processing) notes.push(processingNote);
  if (state.saveFailed) notes.push(saveFailedNote);
  if (state.discardConfirm) notes.push(discardNote);
  const blocked = state.processing || state.ending;
  return {
    title: state.saveFailed ? "Session could not be saved" : titles[state.pendingAction],
    description:
      state.pendingAction === "clear-captions"
        ? "Clears the current live text and audio context. Saved questions, answers and history are kept."
        : "Capture stops before saving. Your questions and answers are saved to history before continuing. Reset also clears session context.",
    notes,
    cancel: { label: "Cancel", disabled: state.ending },
    discard: state.saveFailed
      ? { label: state.discardConfirm ? "Confirm discard & continue" : "Discard instead…", disabled: blocked }
      : null,
    primary: { label: primaryLabel(state), disabled: blocked },
  };
}
