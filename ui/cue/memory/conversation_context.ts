// The conversation context sent with every cue: memory digest, recent turns, earlier turns the
// question refers back to, the topic index, the candidate profile and a short legacy history.
import type { EvidenceEntry, InterviewMemory, Turn } from "../../core/store_types";
import { backReferenceTest, memoryDigest, topicIndexText } from "./interview_memory";

export interface RecentTurn {
  turnId: number;
  interviewer: string;
  candidate: string;
  aiCue: string;
}

export type RetrievedEvidence = EvidenceEntry;

export interface LegacyHistoryEntry {
  interviewer: string;
  user: string;
  answer: string;
}

export interface ConversationContext {
  hotMemory: string;
  recentTurns: RecentTurn[];
  retrievedEvidence: RetrievedEvidence[];
  topicIndex: string;
  candidateProfile: string;
  history: LegacyHistoryEntry[];
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

function interviewerOf(turn: Turn): string {
  return (
    text(turn.interviewerText) ||
    text(turn.interviewer_text) ||
    (turn.source === "typed" ? text(turn.transcript) : "")
  );
}

function candidateOf(turn: Turn): string {
  return (
    text(turn.candidateText) ||
    text(turn.candidate_text) ||
    (turn.source === "mic" ? text(turn.transcript) : "")
  );
}

function cueOf(turn: Turn): string {
  return text(turn.aiAnswer) || text(turn.response);
}

export function evidenceFrom(turn: Turn, turnId: number, topic: string | undefined): RetrievedEvidence {
  return {
    turnId,
    topic: topic || "Referenced Topic",
    interviewer: text(turn.interviewerText) || text(turn.interviewer_text) || text(turn.transcript),
    candidate: text(turn.candidateText) || text(turn.candidate_text),
    aiCue: cueOf(turn),
  };
}

export function buildContext(
  turns: Turn[],
  question: string,
  memory: InterviewMemory,
  resume: string,
): ConversationContext {
  const content = turns.filter((turn) => cueOf(turn) || text(turn.transcript));
  const n = content.length;
  const firstRecent = Math.max(1, n - 5);
  const recentTurns: RecentTurn[] = content.slice(firstRecent - 1).map((turn, index) => ({
    turnId: firstRecent + index,
    interviewer: interviewerOf(turn),
    candidate: candidateOf(turn),
    aiCue: cueOf(turn),
  }));
  const retrievedEvidence: RetrievedEvidence[] = [];
  const reference = backReferenceTest(question, memory);
  if (reference.shouldRetrieve) {
    for (const turnId of reference.matchedTurnIds) {
      if (turnId >= firstRecent && turnId <= n) continue;
      const turn = content[turnId - 1];
      if (turn) retrievedEvidence.push(evidenceFrom(turn, turnId, reference.matchedTopics[0]));
    }
  }
  return {
    hotMemory: memory.rawDigestText || memoryDigest(memory),
    recentTurns,
    retrievedEvidence,
    topicIndex: topicIndexText(memory),
    candidateProfile: resume.trim(),
    history: content
      .slice(-5)
      .map((turn) => ({ interviewer: interviewerOf(turn), user: candidateOf(turn), answer: cueOf(turn) })),
  };
}

// Evidence for the live interviewer caption, ready before the user asks.
export function speculativeEvidence(
  caption: string,
  memory: InterviewMemory,
  turns: Turn[],
): RetrievedEvidence[] {
  if (caption.length <= 5) return [];
  const reference = backReferenceTest(caption, memory);
  return reference.matchedTurnIds.flatMap((turnId) => {
    const turn = turns[turnId - 1];
    return turn ? [evidenceFrom(turn, turnId, reference.matchedTopics[0])] : [];
  });
}
