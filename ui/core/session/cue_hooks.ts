// The cue run and the screen capture plug in here. Until the cue engine is installed, a cue
// request keeps the question as a turn without an answer, so nothing the user asked is lost.
import { useStore } from "../store";
import { randomUuid } from "../turns/session_id";
import { newTurn } from "../turns/turn";
import { liveLink } from "./live_link";

export type CueSource = "typed" | "mic" | "screen";

export interface CueRunInput {
  interviewerText: string;
  candidateText: string;
  source: CueSource;
  screenshot: string | null;
  audioWav: Blob | null;
  sysWav: Blob | null;
  hotkeyAt: number;
}

export interface CueHooks {
  /** The cue run: opens the pending turn, streams the answer, stores the finished turn. */
  askCue: (input: CueRunInput) => Promise<void>;
  /** True while a cue run is being started (before `processing` is set). */
  isCueStarting: () => boolean;
  dropPendingTurn: () => void;
  /** The image of a screen capture still running, or null when none runs. */
  pendingScreenCapture: () => Promise<string | null> | null;
  /** The "screen" action: capture the screen and ask about it. */
  screenCue: () => void;
}

const bigClip = (clip: Blob | null) => clip !== null && clip.size > 44;

export async function recordQuestionTurn(input: CueRunInput): Promise<void> {
  const turn = newTurn({
    id: randomUuid(),
    interviewerText: input.interviewerText,
    candidateText: input.candidateText,
    source: input.source,
    screenshot: input.screenshot,
    withAudio: bigClip(input.audioWav),
    withSystemClip: bigClip(input.sysWav),
  });
  turn.latency = "";
  liveLink().clearLiveTranscription();
  useStore.getState().addTurn(turn);
}

const defaults: CueHooks = {
  askCue: recordQuestionTurn,
  isCueStarting: () => false,
  dropPendingTurn: () => undefined,
  pendingScreenCapture: () => null,
  screenCue: () => useStore.getState().setStatus("warn", "Screen Vision is not available in this build"),
};

const hooks: CueHooks = { ...defaults };

export function installCueHooks(parts: Partial<CueHooks>): void {
  Object.assign(hooks, parts);
}

export function resetCueHooks(): void {
  Object.assign(hooks, defaults);
}

export function cueHooks(): CueHooks {
  return hooks;
}
