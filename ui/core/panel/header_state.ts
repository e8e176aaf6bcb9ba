// The header's session state label, derived from the store.
import type { StoreState } from "../store";

export function headerStateLabel(
  state: Pick<
    StoreState,
    "status" | "cuePhase" | "sessionLive" | "liveInterviewerSpeaking" | "liveCandidateSpeaking"
  >,
): string {
  if (state.status === "error") return "Needs attention";
  if (state.cuePhase !== "idle" || state.status === "working") return "Whispering";
  if (state.sessionLive && (state.liveInterviewerSpeaking || state.liveCandidateSpeaking))
    return "Transcribing";
  if (state.sessionLive) return "Listening";
  return "Ready";
}
