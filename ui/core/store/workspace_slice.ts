// The interview workspace: the session's turns and the status line, and the reset that empties
// the session's content across the slices.
import type { StateCreator } from "zustand";
import { emptyMemory, type Status, type Turn } from "../store_types";
import type { Store } from "./store_shape";

export interface WorkspaceState {
  status: Status;
  statusText: string;
  /** Raised by every reset (sign-in and sign-out too): a cue started before it drops its result. */
  workspaceEpoch: number;
  turns: Turn[];
}

export interface WorkspaceActions {
  setStatus: (status: Status, statusText: string) => void;
  setTurns: (turns: Turn[]) => void;
  addTurn: (turn: Turn) => void;
  replaceTurn: (turn: Turn) => void;
  resetWorkspace: () => void;
}

export type WorkspaceSlice = WorkspaceState & WorkspaceActions;

export function initialWorkspaceState(): WorkspaceState {
  return { status: "ready", statusText: "Cue ready", workspaceEpoch: 0, turns: [] };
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
});
