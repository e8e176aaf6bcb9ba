// React side of the settings view registry: a host registers its view while mounted, and the
// menu re-renders when views come and go.
import { useEffect } from "react";
import { useStore } from "zustand";
import {
  registerSettingsView,
  settingsViewRegistry,
  type RegisteredViews,
  type SettingsView,
  type SettingsViewOpeners,
} from "./view_registry";

/** `open` must be stable (a module function or a memoised callback). */
export function useSettingsView<View extends SettingsView>(
  view: View,
  open: SettingsViewOpeners[View],
): void {
  useEffect(() => registerSettingsView(view, open), [view, open]);
}

export function useRegisteredViews(): RegisteredViews {
  return useStore(settingsViewRegistry);
}
