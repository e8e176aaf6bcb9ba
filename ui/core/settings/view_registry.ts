// The views that settings-menu rows open, registered by the areas that own them. A view
// registers while its host is mounted; the menu only reads this map and shows a row whose
// view is missing as disabled, so no area needs to know the menu and the menu knows no area.
import { createStore } from "zustand/vanilla";

export interface SettingsViewOpeners {
  languages: () => void;
  settingsHelp: (search: string) => void;
  mode: () => void;
  tools: () => void;
  context: () => void;
  profile: () => void;
  support: () => void;
  history: () => void;
  exportTranscript: () => void;
  personalize: () => void;
  shortcuts: () => void;
  guide: () => void;
  systemCheck: () => void;
  buttonsTour: () => void;
  errorCodes: () => void;
  terms: () => void;
}

export type SettingsView = keyof SettingsViewOpeners;
export type RegisteredViews = { [View in SettingsView]?: SettingsViewOpeners[View] };

export const settingsViewRegistry = createStore<RegisteredViews>(() => ({}));

/** Registers the view's opener; the returned function takes it back (if still the one registered). */
export function registerSettingsView<View extends SettingsView>(
  view: View,
  open: SettingsViewOpeners[View],
): () => void {
  settingsViewRegistry.setState({ [view]: open });
  return () => {
    if (settingsViewRegistry.getState()[view] !== open) return;
    settingsViewRegistry.setState({ [view]: undefined });
  };
}

export function settingsViewOpener<View extends SettingsView>(
  view: View,
): SettingsViewOpeners[View] | undefined {
  return settingsViewRegistry.getState()[view] as SettingsViewOpeners[View] | undefined;
}
