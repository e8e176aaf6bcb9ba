// Records held in the store. Later parts of the UI extend these with their own fields.

export type Status = "ready" | "listening" | "working" | "warn" | "error";
export type SttStatus = "idle" | "connecting" | "connected" | "error";
export type AnswerStyle = "natural" | "concise" | "structured" | "star";

export type { Turn } from "./turns/turn";

export interface MemoryFact {
  turnId: number;
  subject: string;
  claim: string;
}

export interface MemoryChallenge {
  turnId: number;
  topic: string;
  challenge: string;
}

export interface TopicEntry {
  turnId: number;
  topic: string;
  summary: string;
}

/** An earlier turn that a question refers back to, as sent with a cue. */
export interface EvidenceEntry {
  turnId: number;
  topic: string;
  interviewer: string;
  candidate: string;
  aiCue: string;
}

export interface InterviewMemory {
  version: number;
  lastProcessedTurn: number;
  facts: MemoryFact[];
  challenges: MemoryChallenge[];
  topicIndex: TopicEntry[];
  rawDigestText: string;
}

export interface Mode {
  id: string;
  name: string;
  prompt?: string;
  behavior_prompt?: string;
  answer_style?: AnswerStyle;
  tool_ids?: string[];
  [extra: string]: unknown;
}

export interface CustomTool {
  id: string;
  name: string;
  [extra: string]: unknown;
}

export interface ErrorMeta {
  code?: string;
  serverCode?: string;
  requestId?: string;
}

// A support ticket prepared elsewhere (the error panel) for the support dialog to open.
export interface SupportDraft {
  subject: string;
  message: string;
  category: string;
  priority: string;
}

export type SttLogLevel = "debug" | "info" | "warn" | "error";

export interface SttLogEntry {
  at: number;
  time: string;
  level: SttLogLevel;
  message: string;
}

export function emptyMemory(): InterviewMemory {
  return { version: 1, lastProcessedTurn: 0, facts: [], challenges: [], topicIndex: [], rawDigestText: "" };
}

export const defaultMode: Mode = { id: "default", name: "Default", answer_style: "natural" };
