// The one observable store of UI state. Views subscribe to single fields; other code uses
// useStore.getState() directly.
import { create } from "zustand";
import { resolveLanguage } from "./languages";
import {
  applyOpacity,
  applyTheme,
  clampOpacity,
  clampZoom,
  readPreferences,
  type Appearance,
} from "./preferences";
import { readJson, readString, storageKeys, writeString } from "./storage";
import {
  defaultMode,
  emptyMemory,
  type AnswerStyle,
  type CustomTool,
  type ErrorMeta,
  type InterviewMemory,
  type Mode,
  type Status,
  type SttLogEntry,
  type SttStatus,
  type Turn,
} from "./store_types";
import { dispatchUiEvent, uiEvents } from "./window_events";

export interface StoreState {
  appearance: Appearance;
  zoom: number;
  windowOpacity: number;
  compact: boolean;
  language: string;
  languageName: string;
  languagesOpen: boolean;
  micOn: boolean;
  screenArmed: boolean;
  invisible: boolean;
  autoFollow: boolean;
  composerOpen: boolean;
  status: Status;
  statusText: string;
  processing: boolean;
  turns: Turn[];
  memory: InterviewMemory;
  mode: Mode;
  modes: Mode[];
  answerStyle: AnswerStyle;
  tools: CustomTool[];
  toolsOpen: boolean;
  modeOpen: boolean;
  screenshot: string | null;
  contextName: string | null;
  contextText: string;
  smartMode: boolean;
  sessionLive: boolean;
  transcribeMic: boolean;
  liveTranscription: boolean;
  liveInterviewerText: string;
  liveCandidateText: string;
  liveInterviewerSpeaking: boolean;
  liveCandidateSpeaking: boolean;
  speculativelyRetrievedEvidence: Turn[];
  sttStatus: SttStatus;
  sttError: string | null;
  sttLogs: SttLogEntry[];
  lastError: string | null;
  lastErrorMeta: ErrorMeta | null;
  moreOpen: boolean;
  shortcutsOpen: boolean;
  diagnosticsOpen: boolean;
  tutorialOpen: boolean;
  tutorialStep: number;
  tutorialDone: boolean;
  guideOpen: boolean;
  guideStep: number;
  guideQuick: boolean;
  unreadSupportCount: number;
  supportDraft: string | null;
  supportTicketsOpen: boolean;
}

export interface StoreActions {
  set: (patch: Partial<StoreState>) => void;
  setStatus: (status: Status, statusText: string) => void;
  setLanguage: (code: string) => void;
  setMic: (on: boolean) => void;
  setZoom: (zoom: number) => void;
  resetZoom: () => void;
  setWindowOpacity: (percent: number) => void;
  setAppearance: (appearance: Appearance) => void;
  setAutoFollow: (on: boolean) => void;
  setTranscribeMic: (on: boolean) => void;
  setLiveTranscription: (on: boolean) => void;
  setLiveInterviewerText: (text: string) => void;
  setLiveCandidateText: (text: string) => void;
  clearLiveTranscript: () => void;
  setTurns: (turns: Turn[]) => void;
  addTurn: (turn: Turn) => void;
  replaceTurn: (turn: Turn) => void;
  resetWorkspace: () => void;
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
}

export type Store = StoreState & StoreActions;

// Later parts (interview memory) install the retrieval run on every longer interviewer caption.
let speculativeRetrieval: ((question: string) => void) | null = null;
export function installSpeculativeRetrieval(run: ((question: string) => void) | null): void {
  speculativeRetrieval = run;
}

function flagDone(key: string): boolean {
  return readString(key) === "1";
}

function storedAnswerStyle(): AnswerStyle {
  const raw = readString(storageKeys.answerStyle);
  return raw === "concise" || raw === "structured" || raw === "star" ? raw : "natural";
}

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

export function initialState(): StoreState {
  const preferences = readPreferences();
  const language = resolveLanguage(readString(storageKeys.language));
  return {
    appearance: preferences.appearance,
    zoom: preferences.zoom,
    windowOpacity: preferences.windowOpacity,
    compact: false,
    language: language.code,
    languageName: language.name,
    languagesOpen: false,
    micOn: true,
    screenArmed: false,
    invisible: false,
    autoFollow: preferences.autoFollow,
    composerOpen: true,
    status: "ready",
    statusText: "Cue ready",
    processing: false,
    turns: [],
    memory: emptyMemory(),
    mode: storedMode(),
    modes: [defaultMode],
    answerStyle: storedAnswerStyle(),
    tools: storedTools(),
    toolsOpen: false,
    modeOpen: false,
    screenshot: null,
    contextName: null,
    contextText: "",
    smartMode: false,
    sessionLive: false,
    transcribeMic: preferences.transcribeMic,
    liveTranscription: preferences.liveTranscription,
    liveInterviewerText: "",
    liveCandidateText: "",
    liveInterviewerSpeaking: false,
    liveCandidateSpeaking: false,
    speculativelyRetrievedEvidence: [],
    sttStatus: "idle",
    sttError: null,
    sttLogs: [],
    lastError: null,
    lastErrorMeta: null,
    moreOpen: false,
    shortcutsOpen: false,
    diagnosticsOpen: false,
    tutorialOpen: false,
    tutorialStep: 0,
    tutorialDone: flagDone(storageKeys.tutorialDone),
    guideOpen: false,
    guideStep: 0,
    guideQuick: false,
    unreadSupportCount: 0,
    supportDraft: null,
    supportTicketsOpen: false,
  };
}

export const useStore = create<Store>()((set, get) => {
  // Setters that open a dialog or change the layout also close the settings menu.
  const layout = (patch: Partial<StoreState>) => set({ ...patch, moreOpen: false });

  return {
    ...initialState(),
    set: (patch) => set(patch),
    setStatus: (status, statusText) => set({ status, statusText }),
    setLanguage: (code) => {
      const language = resolveLanguage(code);
      writeString(storageKeys.language, language.code);
      set({
        language: language.code,
        languageName: language.name,
        statusText: `Language fixed: ${language.name} (${language.code})`,
      });
      dispatchUiEvent(uiEvents.languageChanged, { code: language.code, name: language.name });
    },
    setMic: (on) =>
      set(
        on
          ? { micOn: true, status: "listening", statusText: "Listening for a Cue" }
          : { micOn: false, status: "ready", statusText: "Microphone paused" },
      ),
    setZoom: (zoom) => {
      const value = clampZoom(zoom);
      writeString(storageKeys.zoom, String(value));
      set({ zoom: value, status: "ready", statusText: `Text size ${value}%` });
    },
    resetZoom: () => {
      writeString(storageKeys.zoom, "100");
      set({ zoom: 100, status: "ready", statusText: "Text size 100%" });
    },
    setWindowOpacity: (percent) => {
      const value = clampOpacity(percent);
      writeString(storageKeys.windowOpacity, String(value));
      set({ windowOpacity: value });
      applyOpacity(value);
    },
    setAppearance: (appearance) => {
      const value: Appearance = appearance === "light" ? "light" : "system";
      writeString(storageKeys.appearance, value);
      set({ appearance: value });
      applyTheme(value);
    },
    setAutoFollow: (on) => {
      writeString(storageKeys.autofollow, on ? "on" : "off");
      set({ autoFollow: on });
    },
    setTranscribeMic: (on) => {
      writeString(storageKeys.transcribeMic, on ? "on" : "off");
      set({ transcribeMic: on });
    },
    setLiveTranscription: (on) => {
      writeString(storageKeys.liveTranscription, on ? "on" : "off");
      set({ liveTranscription: on });
    },
    setLiveInterviewerText: (text) => {
      set({ liveInterviewerText: text });
      if (text.length > 5) speculativeRetrieval?.(text);
    },
    setLiveCandidateText: (text) => set({ liveCandidateText: text }),
    clearLiveTranscript: () =>
      set({
        liveInterviewerText: "",
        liveCandidateText: "",
        liveInterviewerSpeaking: false,
        liveCandidateSpeaking: false,
        speculativelyRetrievedEvidence: [],
      }),
    setTurns: (turns) => set({ turns }),
    addTurn: (turn) => set({ turns: [...get().turns, turn] }),
    replaceTurn: (turn) => set({ turns: get().turns.map((old) => (old.id === turn.id ? turn : old)) }),
    resetWorkspace: () =>
      set({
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
        processing: false,
        status: "ready",
        statusText: "Workspace reset",
      }),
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
  };
});
