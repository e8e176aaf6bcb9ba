// What the history view shows for a saved session, as plain text.
import { answerOf, candidateTextOf, interviewerTextOf, type Turn } from "./turn";
import type { SavedSession } from "./sessions_rest";

export const localEntryId = "local-latest";

export function titleOf(session: SavedSession): string {
  return session.title && session.title.trim() !== "" ? session.title : "Interview Session";
}

export function cueCountText(count: number): string {
  return `${count} ${count === 1 ? "Cue" : "Cues"}`;
}

export function usageText(session: SavedSession): string {
  if (typeof session.soniox_cost_usd !== "number") return "Soniox cost awaiting provider records";
  const count = session.soniox_request_count ?? 0;
  const minutes = (session.soniox_audio_ms ?? 0) / 60_000;
  return `Soniox reported: $${session.soniox_cost_usd.toFixed(8)} · ${count} stream requests · ${minutes.toFixed(2)} audio min`;
}

export function speechTimeText(seconds: number | null | undefined): string | null {
  if (typeof seconds !== "number" || !Number.isFinite(seconds)) return null;
  const amount = seconds >= 60 ? `${(seconds / 60).toFixed(1)}m` : `${Math.round(seconds)}s`;
  return `${amount} Speech`;
}

export function whenText(session: SavedSession): string {
  const raw = session.updated_at || session.created_at;
  if (!raw) return "";
  const at = new Date(raw);
  return Number.isNaN(at.getTime()) ? "" : at.toLocaleString();
}

export interface TurnLines {
  question: string;
  time: string;
  /** The user's own words when they differ from the question. */
  candidate: string | null;
  answer: string;
}

export function turnLines(turn: Turn): TurnLines {
  const question = (interviewerTextOf(turn) || turn.transcript || "").trim();
  const candidate = candidateTextOf(turn).trim();
  return {
    question: question === "" ? "(No interviewer audio/question recorded)" : question,
    time: turn.timestamp ?? "",
    candidate: candidate !== "" && candidate.toLowerCase() !== question.toLowerCase() ? candidate : null,
    answer: answerOf(turn),
  };
}
