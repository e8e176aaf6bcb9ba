// Which part of the overlay is on screen, derived from the store on every change. This is the
// one place the stage is decided; the panel, the window fit and the views read it from here.
import type { StoreState } from "../store";
import { answerOf } from "../turns/turn";

export type OverlayStage = "pill" | "question" | "answer" | "workspace";

export interface StageInputs {
  compact: boolean;
  manualOpen: boolean;
  sessionLive: boolean;
  questionText: string;
  processing: boolean;
  hasAnswer: boolean;
  hasTurn: boolean;
  hasError: boolean;
}

// The question shown while the session listens: the interviewer, or the user when their
// microphone is transcribed too.
export function liveQuestionText(interviewer: string, candidate: string, transcribeMic: boolean): string {
  if (interviewer.trim() !== "") return interviewer;
  return transcribeMic ? candidate : "";
}

export const questionMinLength = 8;

// First match wins.
export function deriveStage(input: StageInputs): OverlayStage {
  if (input.compact && !input.hasError) return "pill";
  if (input.hasAnswer || input.processing || input.hasTurn) return "answer";
  if (input.sessionLive && input.questionText.trim().length >= questionMinLength) return "question";
  if (input.manualOpen || input.hasError) return "workspace";
  return "pill";
}

export type StageState = Pick<
  StoreState,
  | "compact"
  | "panelOpen"
  | "sessionLive"
  | "liveInterviewerText"
  | "liveCandidateText"
  | "transcribeMic"
  | "cuePhase"
  | "pendingTurn"
  | "turns"
  | "lastError"
  | "status"
  | "saveFailed"
  | "paused"
>;

export function stageInputs(state: StageState): StageInputs {
  const turns = state.pendingTurn ? [...state.turns, state.pendingTurn] : state.turns;
  return {
    compact: state.compact,
    // Opened by hand, or by the session when it starts.
    manualOpen: state.panelOpen,
    sessionLive: state.sessionLive,
    questionText: liveQuestionText(state.liveInterviewerText, state.liveCandidateText, state.transcribeMic),
    processing: state.cuePhase !== "idle",
    hasAnswer: turns.some((turn) => answerOf(turn) !== ""),
    hasTurn: turns.length > 0,
    // An error shown, the last save failed, or the session paused by the silence watchdog.
    hasError: state.lastError !== null || state.status === "error" || state.saveFailed || state.paused,
  };
}

/** A store selector: the overlay's stage. */
export function overlayStage(state: StageState): OverlayStage {
  return deriveStage(stageInputs(state));
}

export function panelVisible(stage: OverlayStage): boolean {
  return stage !== "pill";
}
