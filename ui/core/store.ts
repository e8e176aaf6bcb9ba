// The one observable store of UI state, combined from one slice per area (see store/). Views
// subscribe to single fields; other code reads useStore.getState() and changes state only
// through the slices' named actions.
import { create } from "zustand";
import { createLayoutSlice, initialLayoutState, type LayoutState } from "./store/layout_slice";
import {
  createPreferencesSlice,
  initialPreferencesState,
  type PreferencesState,
} from "./store/preferences_slice";
import { createSessionSlice, initialSessionState, type SessionState } from "./store/session_slice";
import type { Store } from "./store/store_shape";
import {
  createTranscriptSlice,
  initialTranscriptState,
  type TranscriptState,
} from "./store/transcript_slice";
import { createWorkspaceSlice, initialWorkspaceState, type WorkspaceState } from "./store/workspace_slice";

export type { Store } from "./store/store_shape";
export { installSpeculativeRetrieval } from "./store/transcript_slice";

export type StoreState = PreferencesState & LayoutState & TranscriptState & WorkspaceState & SessionState;

export function initialState(): StoreState {
  return {
    ...initialPreferencesState(),
    ...initialLayoutState(),
    ...initialTranscriptState(),
    ...initialWorkspaceState(),
    ...initialSessionState(),
  };
}

export const useStore = create<Store>()((...args) => ({
  ...createPreferencesSlice(...args),
  ...createLayoutSlice(...args),
  ...createTranscriptSlice(...args),
  ...createWorkspaceSlice(...args),
  ...createSessionSlice(...args),
}));
