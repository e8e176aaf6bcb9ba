// Which part of the overlay is on screen, derived from the store on every change.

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

export function panelVisible(stage: OverlayStage): boolean {
  return stage !== "pill";
}
