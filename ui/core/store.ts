// The one observable store of UI state, combined from one slice per area (see store/). Views
// subscribe to single fields; other code reads useStore.getState() and changes state only
// through the slices' named actions.
import { create } from "zustand";
import { createCueSlice, initialCueState, type CueState } from "./store/cue_slice";
import { createLayoutSlice, initialLayoutState, type LayoutState } from "./store/layout_slice";
import {
  createPreferencesSlice,
  initialPreferencesState,
  type PreferencesState,
} from "./store/preferences_slice";
import { createModesSlice, initialModesState, type ModesState } from "./store/modes_slice";
import { createSessionSlice, initialSessionState, type SessionState } from "./store/session_slice";
import type { Store } from "./store/store_shape";
import { createSupportSlice, initialSupportState, type SupportState } from "./store/support_slice";
import {
  createTranscriptSlice,
  initialTranscriptState,
  type TranscriptState,
} from "./store/transcript_slice";
import { createWorkspaceSlice, initialWorkspaceState, type WorkspaceState } from "./store/workspace_slice";

export type { Store } from "./store/store_shape";

export type StoreState = PreferencesState &
  LayoutState &
  TranscriptState &
  WorkspaceState &
  CueState &
  SessionState &
  ModesState &
  SupportState;

export function initialState(): StoreState {
  return {
    ...initialPreferencesState(),
    ...initialLayoutState(),
    ...initialTranscriptState(),
    ...initialWorkspaceState(),
    ...initialCueState(),
    ...initialSessionState(),
    ...initialModesState(),
    ...initialSupportState(),
  };
}

export const useStore = create<Store>()((...args) => ({
  ...createPreferencesSlice(...args),
  ...createLayoutSlice(...args),
  ...createTranscriptSlice(...args),
  ...createWorkspaceSlice(...args),
  ...createModesSlice(...args),
  ...createSupportSlice(...args),
  ...createCueSlice(...args),
  ...createSessionSlice(...args),
}));
