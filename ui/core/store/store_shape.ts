// The combined store's type, which every slice sees: a slice's actions may set fields of
// another slice (a layout change also sets the status line, for instance).
import type { CueSlice } from "./cue_slice";
import type { LayoutSlice } from "./layout_slice";
import type { ModesSlice } from "./modes_slice";
import type { PreferencesSlice } from "./preferences_slice";
import type { SupportSlice } from "./support_slice";
import type { SessionSlice } from "./session_slice";
import type { TranscriptSlice } from "./transcript_slice";
import type { WorkspaceSlice } from "./workspace_slice";

export type Store = PreferencesSlice &
  LayoutSlice &
  TranscriptSlice &
  WorkspaceSlice &
  ModesSlice &
  SupportSlice &
  CueSlice &
  SessionSlice;
