// Overlay preferences read from storage and applied to the document.
import { tolerantCall } from "./platform/bridge";
import { readString, storageKeys, writeString } from "./platform/storage";
import type { AnswerStyle } from "./store_types";

export type Appearance = "system" | "light";

export interface Preferences {
  appearance: Appearance;
  zoom: number;
  windowOpacity: number;
  autoFollow: boolean;
  liveTranscription: boolean;
  transcribeMic: boolean;
}

export function clampZoom(value: number): number {
  return Math.min(160, Math.max(80, Math.round(value / 10) * 10));
}

// A non-number becomes 100; anything else is rounded and held to 70..100.
export function clampOpacity(value: unknown): number {
  const number = typeof value === "number" ? value : Number.NaN;
  if (!Number.isFinite(number)) return 100;
  return Math.min(100, Math.max(70, Math.round(number)));
}

function numberFrom(raw: string | null): number | null {
  if (raw === null || raw.trim() === "") return null;
  const number = Number(raw);
  return Number.isFinite(number) ? number : null;
}

interface PreferenceEntry<T> {
  key: string;
  /** The value for the stored text; absent or unusable text gives the default. */
  read: (raw: string | null) => T;
  write: (value: T) => string;
}

function onOff(key: string, fallback: boolean): PreferenceEntry<boolean> {
  return {
    key,
    read: (raw) => (raw === "on" ? true : raw === "off" ? false : fallback),
    write: (on) => (on ? "on" : "off"),
  };
}

/** Every preference kept across runs: its storage key, how it reads and how it is written. */
export const persistedPreferences = {
  appearance: {
    key: storageKeys.appearance,
    read: (raw): Appearance => (raw === "light" ? "light" : "system"),
    write: (value) => value,
  } satisfies PreferenceEntry<Appearance>,
  zoom: {
    key: storageKeys.zoom,
    read: (raw) => {
      const number = numberFrom(raw);
      return number === null ? 100 : clampZoom(number);
    },
    write: (value) => String(clampZoom(value)),
  } satisfies PreferenceEntry<number>,
  windowOpacity: {
    key: storageKeys.windowOpacity,
    read: (raw) => {
      const number = numberFrom(raw);
      return number === null ? 100 : clampOpacity(number);
    },
    write: (value) => String(clampOpacity(value)),
  } satisfies PreferenceEntry<number>,
  autoFollow: onOff(storageKeys.autofollow, true),
  liveTranscription: onOff(storageKeys.liveTranscription, true),
  transcribeMic: onOff(storageKeys.transcribeMic, true),
  answerStyle: {
    key: storageKeys.answerStyle,
    read: (raw): AnswerStyle =>
      raw === "concise" || raw === "structured" || raw === "star" ? raw : "natural",
    write: (value) => value,
  } satisfies PreferenceEntry<AnswerStyle>,
};

type Persisted = typeof persistedPreferences;
export type PreferenceName = keyof Persisted;
type ValueOf<N extends PreferenceName> = ReturnType<Persisted[N]["read"]>;

export function readPreference<N extends PreferenceName>(name: N): ValueOf<N> {
  const entry = persistedPreferences[name];
  return entry.read(readString(entry.key)) as ValueOf<N>;
}

export function savePreference<N extends PreferenceName>(name: N, value: ValueOf<N>): void {
  const entry = persistedPreferences[name] as unknown as PreferenceEntry<ValueOf<N>>;
  writeString(entry.key, entry.write(value));
}

export function readAppearance(): Appearance {
  return readPreference("appearance");
}

export function readPreferences(): Preferences {
  return {
    appearance: readPreference("appearance"),
    zoom: readPreference("zoom"),
    windowOpacity: readPreference("windowOpacity"),
    autoFollow: readPreference("autoFollow"),
    liveTranscription: readPreference("liveTranscription"),
    transcribeMic: readPreference("transcribeMic"),
  };
}

export function applyTheme(appearance: Appearance, root: HTMLElement = document.documentElement): void {
  if (appearance === "light") {
    root.setAttribute("data-theme", "light");
    root.classList.remove("dark");
    root.style.colorScheme = "light";
  } else {
    root.setAttribute("data-theme", "system");
    root.classList.add("dark");
    root.style.colorScheme = "dark";
  }
}

// The page's own transparency; the shell's window opacity is set separately.
export function applyPageOpacity(percent: number, root: HTMLElement = document.documentElement): void {
  const opacity = clampOpacity(percent);
  root.style.setProperty("--shell-opacity-dark", String(opacity / 100));
  root.style.setProperty("--shell-opacity-light", String(opacity / 100));
  root.setAttribute("data-frost", opacity < 100 ? "on" : "off");
}

// The page's transparency and the shell window's opacity; a shell failure leaves the page's own.
export function applyOpacity(percent: number): void {
  const opacity = clampOpacity(percent);
  applyPageOpacity(opacity);
  void tolerantCall("set_window_opacity", { percent: opacity });
}
