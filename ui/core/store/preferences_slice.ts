// Preferences the user sets and that survive a restart: each action writes its storage key
// and applies the change to the page.
import type { StateCreator } from "zustand";
import { resolveLanguage } from "../languages";
import {
  applyOpacity,
  applyTheme,
  clampOpacity,
  clampZoom,
  readPreference,
  readPreferences,
  savePreference,
  type Appearance,
} from "../preferences";
import { readString, storageKeys, writeString } from "../platform/storage";
import type { AnswerStyle } from "../store_types";
import { dispatchUiEvent, uiEvents } from "../window_events";
import type { Store } from "./store_shape";

export interface PreferencesState {
  appearance: Appearance;
  zoom: number;
  windowOpacity: number;
  language: string;
  languageName: string;
  autoFollow: boolean;
  transcribeMic: boolean;
  liveTranscription: boolean;
  answerStyle: AnswerStyle;
}

export interface PreferencesActions {
  setLanguage: (code: string) => void;
  setZoom: (zoom: number) => void;
  resetZoom: () => void;
  setWindowOpacity: (percent: number) => void;
  setAppearance: (appearance: Appearance) => void;
  setAutoFollow: (on: boolean) => void;
  setTranscribeMic: (on: boolean) => void;
  setLiveTranscription: (on: boolean) => void;
  setAnswerStyle: (style: AnswerStyle) => void;
}

export type PreferencesSlice = PreferencesState & PreferencesActions;

export function initialPreferencesState(): PreferencesState {
  const preferences = readPreferences();
  const language = resolveLanguage(readString(storageKeys.language));
  return {
    appearance: preferences.appearance,
    zoom: preferences.zoom,
    windowOpacity: preferences.windowOpacity,
    language: language.code,
    languageName: language.name,
    autoFollow: preferences.autoFollow,
    transcribeMic: preferences.transcribeMic,
    liveTranscription: preferences.liveTranscription,
    answerStyle: readPreference("answerStyle"),
  };
}

export const createPreferencesSlice: StateCreator<Store, [], [], PreferencesSlice> = (set) => ({
  ...initialPreferencesState(),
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
  setZoom: (zoom) => {
    const value = clampZoom(zoom);
    savePreference("zoom", value);
    set({ zoom: value, status: "ready", statusText: `Text size ${value}%` });
  },
  resetZoom: () => {
    savePreference("zoom", 100);
    set({ zoom: 100, status: "ready", statusText: "Text size 100%" });
  },
  setWindowOpacity: (percent) => {
    const value = clampOpacity(percent);
    savePreference("windowOpacity", value);
    set({ windowOpacity: value });
    applyOpacity(value);
  },
  setAppearance: (appearance) => {
    const value: Appearance = appearance === "light" ? "light" : "system";
    savePreference("appearance", value);
    set({ appearance: value });
    applyTheme(value);
  },
  setAutoFollow: (on) => {
    savePreference("autoFollow", on);
    set({ autoFollow: on });
  },
  setTranscribeMic: (on) => {
    savePreference("transcribeMic", on);
    set({ transcribeMic: on });
  },
  setLiveTranscription: (on) => {
    savePreference("liveTranscription", on);
    set({ liveTranscription: on });
  },
  setAnswerStyle: (style) => {
    savePreference("answerStyle", style);
    set({ answerStyle: style });
  },
});
