// Which dialogs, menus and panels are open. Opening a dialog or changing the layout also
// closes the settings menu.
import type { StateCreator } from "zustand";
import { readString, userKey } from "../storage";
import type { Store } from "./store_shape";

export interface LayoutState {
  compact: boolean;
  composerOpen: boolean;
  languagesOpen: boolean;
  toolsOpen: boolean;
  modeOpen: boolean;
  moreOpen: boolean;
  shortcutsOpen: boolean;
  diagnosticsOpen: boolean;
  tutorialOpen: boolean;
  tutorialStep: number;
  tutorialDone: boolean;
  guideOpen: boolean;
  guideStep: number;
  guideQuick: boolean;
  supportTicketsOpen: boolean;
}

export interface LayoutActions {
  setLanguagesOpen: (open: boolean) => void;
  setShortcutsOpen: (open: boolean) => void;
  setModeOpen: (open: boolean) => void;
  setToolsOpen: (open: boolean) => void;
  setDiagnosticsOpen: (open: boolean) => void;
  setComposerOpen: (open: boolean) => void;
  setCompact: (compact: boolean) => void;
  setGuideOpen: (open: boolean) => void;
  setTutorialOpen: (open: boolean) => void;
  setMoreOpen: (open: boolean) => void;
  setSupportTicketsOpen: (open: boolean) => void;
}

export type LayoutSlice = LayoutState & LayoutActions;

export function initialLayoutState(): LayoutState {
  return {
    compact: false,
    composerOpen: true,
    languagesOpen: false,
    toolsOpen: false,
    modeOpen: false,
    moreOpen: false,
    shortcutsOpen: false,
    diagnosticsOpen: false,
    tutorialOpen: false,
    tutorialStep: 0,
    tutorialDone: readString(userKey("tutorialDone", null)) === "1",
    guideOpen: false,
    guideStep: 0,
    guideQuick: false,
    supportTicketsOpen: false,
  };
}

export const createLayoutSlice: StateCreator<Store, [], [], LayoutSlice> = (set) => {
  const layout = (patch: Partial<LayoutState>) => set({ ...patch, moreOpen: false });
  return {
    ...initialLayoutState(),
    setLanguagesOpen: (open) => layout({ languagesOpen: open }),
    setShortcutsOpen: (open) => layout({ shortcutsOpen: open }),
    setModeOpen: (open) => layout({ modeOpen: open }),
    setToolsOpen: (open) => layout({ toolsOpen: open }),
    setDiagnosticsOpen: (open) => layout({ diagnosticsOpen: open }),
    setComposerOpen: (open) => layout({ composerOpen: open }),
    setCompact: (compact) => layout({ compact }),
    setGuideOpen: (open) => layout({ guideOpen: open }),
    setTutorialOpen: (open) => layout({ tutorialOpen: open }),
    setMoreOpen: (open) => set({ moreOpen: open }),
    setSupportTicketsOpen: (open) => layout({ supportTicketsOpen: open }),
  };
};
