// Overlay preferences read from storage and applied to the document.
import { tolerantCall } from "./bridge";
import { readOnOff, readString, storageKeys } from "./storage";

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

function storedNumber(key: string): number | null {
  const raw = readString(key);
  if (raw === null || raw.trim() === "") return null;
  const number = Number(raw);
  return Number.isFinite(number) ? number : null;
}

export function readAppearance(): Appearance {
  return readString(storageKeys.appearance) === "light" ? "light" : "system";
}

export function readPreferences(): Preferences {
  const zoom = storedNumber(storageKeys.zoom);
  const opacity = storedNumber(storageKeys.windowOpacity);
  return {
    appearance: readAppearance(),
    zoom: zoom === null ? 100 : clampZoom(zoom),
    windowOpacity: opacity === null ? 100 : clampOpacity(opacity),
    autoFollow: readOnOff(storageKeys.autofollow, true),
    liveTranscription: readOnOff(storageKeys.liveTranscription, true),
    transcribeMic: readOnOff(storageKeys.transcribeMic, true),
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
