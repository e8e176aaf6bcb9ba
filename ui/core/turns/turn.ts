// The turn record: one question with the cue that answered it. Saved sessions carry both the
// camel-case and the snake-case spelling of the text fields, so every reader accepts either.

export interface Turn {
  id: string;
  speaker: "interviewer" | "user" | string;
  timestamp: string;
  transcript: string;
  interviewerText?: string;
  interviewer_text?: string;
  candidateText?: string;
  candidate_text?: string;
  source: "typed" | "mic" | "screen" | string;
  /** Screenshot of a screen turn; never persisted. */
  screenshotUrl?: string;
  audioDuration: string;
  waveform: number[];
  response: string;
  aiAnswer: string;
  ai_answer: string;
  blocks: unknown[];
  latency: string;
  ttft?: string;
  ttftMs?: number;
  metrics?: Record<string, unknown>;
  cost_usd?: number;
  cost_inr?: number;
  prompt_tokens?: number;
  completion_tokens?: number;
  total_tokens?: number;
  audio_seconds?: number;
  expanded?: boolean;
  [extra: string]: unknown;
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

export function interviewerTextOf(turn: Partial<Turn>): string {
  return text(turn.interviewerText) || text(turn.interviewer_text);
}

export function candidateTextOf(turn: Partial<Turn>): string {
  return text(turn.candidateText) || text(turn.candidate_text);
}

export function answerOf(turn: Partial<Turn>): string {
  return text(turn.aiAnswer) || text(turn.ai_answer) || text(turn.response);
}

/** Local time of day as hour and two-digit minute. */
export function timeOfDay(at: Date = new Date()): string {
  return `${at.getHours()}:${String(at.getMinutes()).padStart(2, "0")}`;
}

function wordCount(value: string): number {
  return value.split(" ").filter((word) => word !== "").length;
}

/** Spoken length estimate: max(4, round(words / 2.4)) seconds, written as m:ss. */
export function audioDurationFor(spoken: string): string {
  const basis = spoken.trim() === "" ? "query" : spoken;
  const seconds = Math.max(4, Math.round(wordCount(basis) / 2.4));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}

/** 56 decorative bar heights seeded by the length of the spoken text. */
export function waveformFor(spoken: string): number[] {
  const seed = (spoken.trim() === "" ? "query" : spoken).length;
  const bars: number[] = [];
  for (let n = 0; n < 56; n += 1) {
    const x = n / 56;
    const height =
      0.22 +
      0.55 * Math.abs(Math.sin(x * Math.PI * 4.2 + 0.17 * seed)) +
      0.2 * Math.abs(Math.sin(x * Math.PI * 11 + seed));
    bars.push(Math.round(Math.min(1, Math.max(0.08, height)) * 100) / 100);
  }
  return bars;
}

export interface NewTurnInput {
  id: string;
  interviewerText: string;
  candidateText: string;
  source: string;
  screenshot?: string | null;
  /** A clip of the meeting audio went with the question. */
  withSystemClip?: boolean;
  withAudio?: boolean;
  at?: Date;
}

/** A turn as it is opened, before any answer arrives. */
export function newTurn(input: NewTurnInput): Turn {
  const question = input.interviewerText.trim();
  const user = input.candidateText.trim();
  const spoken = question || user;
  const withClip = input.withAudio === true || input.withSystemClip === true;
  const timed = input.source === "mic" || withClip;
  const drawn = timed || input.source === "sample";
  const turn: Turn = {
    id: input.id,
    speaker: question !== "" || input.withSystemClip ? "interviewer" : "user",
    timestamp: timeOfDay(input.at),
    transcript: question || user || (input.screenshot ? "Screen Problem" : "Interview dialogue"),
    interviewerText: question,
    interviewer_text: question,
    candidateText: user,
    candidate_text: user,
    source: input.source,
    audioDuration: timed ? audioDurationFor(spoken) : "",
    waveform: drawn ? waveformFor(spoken) : [],
    response: "",
    aiAnswer: "",
    ai_answer: "",
    blocks: [],
    latency: "…",
  };
  if (input.screenshot) turn.screenshotUrl = input.screenshot;
  return turn;
}

/** Reads a stored list defensively: anything that is not a list of records reads as no turns. */
export function turnsFrom(value: unknown): Turn[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (entry): entry is Turn =>
      typeof entry === "object" && entry !== null && typeof (entry as Turn).id === "string",
  );
}
