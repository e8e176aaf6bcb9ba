// Which dialogs, menus and panels are open. Opening a dialog or changing the layout also
// closes the settings menu.
import type { StateCreator } from "zustand";
import { readString, storageKeys, writeString } from "../platform/storage";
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
  /** Capture exclusion requested (invisible mode). */
  invisible: boolean;
  /** The reading panel is held open: by the user's panel button, or by the session (a notice). */
  panelOpen: boolean;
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
  setPanelOpen: (open: boolean) => void;
  /** The header's panel button: collapse when the panel shows, else expand and keep it open. */
  togglePanel: (panelVisible: boolean) => void;
  setInvisible: (invisible: boolean) => void;
  openGuide: (startStep: number, quick: boolean) => void;
  setGuideStep: (step: number) => void;
  closeGuide: () => void;
  openTutorial: () => void;
  setTutorialStep: (step: number) => void;
  closeTutorial: (done: boolean) => void;
}

export type LayoutSlice = LayoutState & LayoutActions;

// Completion marks are per user; without one the plain key.
function tutorialDoneKey(): string {
  const uid = storedUid();
  return uid ? `${storageKeys.tutorialDone}.${uid}` : storageKeys.tutorialDone;
}

function storedUid(): string | null {
  const raw = readString(storageKeys.user);
  if (!raw) return null;
  try {
    const id = (JSON.parse(raw) as { id?: unknown }).id;
    return typeof id === "string" && id !== "" ? id : null;
  } catch {
    return null;
  }
}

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
    tutorialDone: readString(tutorialDoneKey()) === "1",
    guideOpen: false,
    guideStep: 0,
    guideQuick: false,
    supportTicketsOpen: false,
    invisible: false,
    panelOpen: false,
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
    setPanelOpen: (open) => set({ panelOpen: open }),
    togglePanel: (panelVisible) =>
      layout(panelVisible ? { compact: true, panelOpen: false } : { compact: false, panelOpen: true }),
    setInvisible: (invisible) => set({ invisible }),
    // Opening the guide closes the tour; both close the settings menu.
    openGuide: (startStep, quick) =>
      layout({ guideOpen: true, guideStep: startStep, guideQuick: quick, tutorialOpen: false }),
    setGuideStep: (step) => set({ guideStep: step }),
    closeGuide: () => set({ guideOpen: false, guideStep: 0 }),
    openTutorial: () => layout({ tutorialOpen: true, tutorialStep: 0, guideOpen: false }),
    setTutorialStep: (step) => set({ tutorialStep: step }),
    closeTutorial: (done) => {
      if (done) writeString(tutorialDoneKey(), "1");
      set(
        done
          ? { tutorialOpen: false, tutorialStep: 0, tutorialDone: true }
          : { tutorialOpen: false, tutorialStep: 0 },
      );
    },
  };
};
