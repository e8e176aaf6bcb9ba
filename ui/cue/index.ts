// The cue engine's entry points for the rest of the UI.
export { askCue, type CueRequestInput } from "./request/ask_cue";
export { runCue, cueRunBusy, type CueRunInput } from "./run/cue_run";
export { installCueRunHooks } from "./run/cue_run_hooks";
export { screenAction, pendingCapture } from "./screen/screen_action";
export { installCueMemory } from "./memory/speculative_retrieval";
export { CueView } from "./view/cue_view";
