// The interview workspace: turns, memory, the active mode and tools, attached context and the
// status line.
import type { StateCreator } from "zustand";
import { readJson, storageKeys } from "../storage";
import {
  defaultMode,
  emptyMemory,
  type CustomTool,
  type ErrorMeta,
  type InterviewMemory,
  type Mode,
  type Status,
  type SupportDraft,
  type Turn,
} from "../store_types";
import type { Store } from "./store_shape";

export interface WorkspaceState {
  status: Status;
  statusText: string;
  /** Raised by every reset (sign-in and sign-out too): a cue started before it drops its result. */
  workspaceEpoch: number;
  screenArmed: boolean;
  invisible: boolean;
  turns: Turn[];
  memory: InterviewMemory;
  mode: Mode;
  modes: Mode[];
  tools: CustomTool[];
  screenshot: string | null;
  contextName: string | null;
  contextText: string;
  smartMode: boolean;
  lastError: string | null;
  lastErrorMeta: ErrorMeta | null;
  unreadSupportCount: number;
  supportDraft: SupportDraft | null;
}

export interface WorkspaceActions {
  setStatus: (status: Status, statusText: string) => void;
  setTurns: (turns: Turn[]) => void;
  addTurn: (turn: Turn) => void;
  replaceTurn: (turn: Turn) => void;
  resetWorkspace: () => void;
  /** Back to the built-in mode only, as after a sign-in or sign-out. */
  resetModes: () => void;
  clearTools: () => void;
}

export type WorkspaceSlice = WorkspaceState & WorkspaceActions;

function storedMode(): Mode {
  const value = readJson(storageKeys.activeMode);
  if (value && typeof value === "object" && typeof (value as Mode).name === "string") {
    const mode = value as Mode;
    return { ...mode, id: typeof mode.id === "string" ? mode.id : "default" };
  }
  return defaultMode;
}

function storedTools(): CustomTool[] {
  const value = readJson(storageKeys.customTools);
  return Array.isArray(value) ? (value as CustomTool[]) : [];
}

export function initialWorkspaceState(): WorkspaceState {
  return {
    status: "ready",
    statusText: "Cue ready",
    workspaceEpoch: 0,
    screenArmed: false,
    invisible: false,
    turns: [],
    memory: emptyMemory(),
    mode: storedMode(),
    modes: [defaultMode],
    tools: storedTools(),
    screenshot: null,
    contextName: null,
    contextText: "",
    smartMode: false,
    lastError: null,
    lastErrorMeta: null,
    unreadSupportCount: 0,
    supportDraft: null,
  };
}

export const createWorkspaceSlice: StateCreator<Store, [], [], WorkspaceSlice> = (set, get) => ({
  ...initialWorkspaceState(),
  setStatus: (status, statusText) => set({ status, statusText }),
  setTurns: (turns) => set({ turns }),
  addTurn: (turn) => set({ turns: [...get().turns, turn] }),
  replaceTurn: (turn) => set({ turns: get().turns.map((old) => (old.id === turn.id ? turn : old)) }),
  resetWorkspace: () =>
    set({
      workspaceEpoch: get().workspaceEpoch + 1,
      pendingTurn: null,
      turns: [],
      memory: emptyMemory(),
      screenshot: null,
      contextName: null,
      contextText: "",
      lastError: null,
      lastErrorMeta: null,
      liveInterviewerText: "",
      liveCandidateText: "",
      speculativelyRetrievedEvidence: [],
      status: "ready",
      statusText: "Workspace reset",
    }),
  resetModes: () => set({ mode: defaultMode, modes: [defaultMode] }),
  clearTools: () => set({ tools: [] }),
});
