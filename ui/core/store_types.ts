// Records held in the store. Later parts of the UI extend these with their own fields.

export type Status = "ready" | "listening" | "working" | "warn" | "error";
export type SttStatus = "idle" | "connecting" | "connected" | "error";
export type AnswerStyle = "natural" | "concise" | "structured" | "star";

export type { Turn } from "./turns/turn";

export interface InterviewMemory {
  facts: unknown[];
  challenges: unknown[];
  topicIndex: Record<string, unknown>;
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

export type SttLogLevel = "debug" | "info" | "warn" | "error";

export interface SttLogEntry {
  at: number;
  time: string;
  level: SttLogLevel;
  message: string;
}

export function emptyMemory(): InterviewMemory {
  return { facts: [], challenges: [], topicIndex: {} };
}

export const defaultMode: Mode = { id: "default", name: "Default", answer_style: "natural" };
