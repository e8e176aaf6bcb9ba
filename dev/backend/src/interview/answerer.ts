// What answers a cue: given the request as the app sent it, yields the answer piece by piece.

export interface CueQuestion {
  question: string;
  user_text: string;
  mode_prompt: string;
  candidate_profile: string;
  context_tools: unknown[];
  hot_memory: string;
  recent_turns: unknown[];
  retrieved_evidence: unknown[];
  topic_index: string;
  history: unknown[];
  /** The attached screenshot: its size and the PNG as base64. */
  screenshot: { width: number; height: number; base64: string } | null;
  expand: boolean;
  smart_mode: boolean;
}

export interface Answerer {
  readonly model: string;
  readonly provider: string;
  answer(question: CueQuestion, signal: AbortSignal): AsyncIterable<string>;
}

/** A failure of the model service, shown to the user with its catalogue code. */
export class AnswererError extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(message);
  }
}
