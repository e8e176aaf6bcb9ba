// The one request type for every way a cue starts, and the cue run's own input it becomes.
import type { Turn } from "../../core/store_types";

export type CueTrigger = "hotkey" | "button" | "typed" | "screen" | "regenerate" | "expand";

export type CueRequest =
  | { trigger: "hotkey" | "button"; hotkeyAt?: number }
  | { trigger: "typed"; typedText: string; hotkeyAt?: number }
  | { trigger: "screen"; screenshot: string; hotkeyAt?: number }
  | { trigger: "regenerate" | "expand"; turn: Turn };

export type CueSource = "typed" | "mic" | "screen" | "sample";

export interface CueRunInput {
  interviewerText?: string;
  candidateText?: string;
  source: CueSource;
  screenshot?: string | null;
  /** Microphone clip; undefined takes the recorder's current clip, null sends none. */
  audioWav?: Blob | null;
  sysWav?: Blob | null;
  hotkeyAt?: number;
  replaceId?: string;
  expand?: boolean;
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

// Regenerate and Expand ask again with the turn's own texts and screenshot, without clips.
export function askAgainInput(turn: Turn, expand: boolean): CueRunInput {
  let question = text(turn.interviewerText) || text(turn.interviewer_text);
  let user = text(turn.candidateText) || text(turn.candidate_text);
  const transcript = text(turn.transcript);
  if (!question && (turn.speaker === "interviewer" || turn.source === "typed")) question = transcript;
  if (!user && turn.speaker === "user") user = transcript;
  if (!question && !user) question = transcript;
  return {
    interviewerText: question,
    candidateText: user,
    source: (text(turn.source) || "typed") as CueSource,
    screenshot: text(turn.screenshotUrl) || null,
    audioWav: null,
    sysWav: null,
    replaceId: turn.id,
    expand,
  };
}
