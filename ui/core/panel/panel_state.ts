// Texts and the stage of the reading panel, derived from the store.
import type { StoreState } from "../store";

export type OverlayStage = "pill" | "answer" | "question" | "workspace";

type StageInput = Pick<
  StoreState,
  | "compact"
  | "panelOpen"
  | "sessionLive"
  | "liveInterviewerText"
  | "liveCandidateText"
  | "transcribeMic"
  | "processing"
  | "turns"
  | "lastError"
  | "saveFailed"
  | "paused"
>;

export function questionText(
  state: Pick<StageInput, "liveInterviewerText" | "liveCandidateText" | "transcribeMic">,
): string {
  return (state.liveInterviewerText || (state.transcribeMic ? state.liveCandidateText : "")).trim();
}

export function overlayStage(state: StageInput): OverlayStage {
  const hasError = state.lastError !== null || state.saveFailed || state.paused;
  if (state.compact && !hasError) return "pill";
  if (state.turns.length > 0 || state.processing) return "answer";
  if (state.sessionLive && questionText(state).length >= 8) return "question";
  if (state.panelOpen || hasError) return "workspace";
  return "pill";
}

export function headerStateLabel(
  state: Pick<
    StoreState,
    "status" | "processing" | "sessionLive" | "liveInterviewerSpeaking" | "liveCandidateSpeaking"
  >,
): string {
  if (state.status === "error") return "Needs attention";
  if (state.processing || state.status === "working") return "Whispering";
  if (state.sessionLive && (state.liveInterviewerSpeaking || state.liveCandidateSpeaking))
    return "Transcribing";
  if (state.sessionLive) return "Listening";
  return "Ready";
}
