// The header's session state label, derived from the store.
import type { StoreState } from "../store";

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
