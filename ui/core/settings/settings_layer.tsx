// The settings menu and the dialogs it owns, mounted once in the main overlay view.
import { useCallback, useEffect, useState } from "react";
import { useStore } from "../store";
import { listenUiEvent, uiEvents } from "../window_events";
import { LanguageDialog } from "./language_dialog";
import { MicConfirmDialog } from "./mic_confirm_dialog";
import { SettingsHelpDialog } from "./settings_help_dialog";
import { SettingsMenu } from "./settings_menu";
import { SystemCheckDialog } from "./system_check_dialog";
import { useSettingsView } from "./use_settings_view";
import "./settings.css";

const openLanguages = () => useStore.getState().setLanguagesOpen(true);
const openSystemCheck = () => useStore.getState().setDiagnosticsOpen(true);

export function SettingsLayer() {
  const moreOpen = useStore((s) => s.moreOpen);
  const languagesOpen = useStore((s) => s.languagesOpen);
  const diagnosticsOpen = useStore((s) => s.diagnosticsOpen);
  const [micConfirm, setMicConfirm] = useState(false);
  const [help, setHelp] = useState<string | null>(null);
  const openHelp = useCallback((search: string) => setHelp(search), []);
  useEffect(
    () => listenUiEvent(uiEvents.settingsHelp, (detail) => setHelp(typeof detail === "string" ? detail : "")),
    [],
  );
  useSettingsView("languages", openLanguages);
  useSettingsView("systemCheck", openSystemCheck);
  useSettingsView("settingsHelp", openHelp);
  return (
    <>
      {moreOpen ? <SettingsMenu onMicConfirm={() => setMicConfirm(true)} /> : null}
      {micConfirm ? <MicConfirmDialog onClose={() => setMicConfirm(false)} /> : null}
      {languagesOpen ? <LanguageDialog /> : null}
      {diagnosticsOpen ? <SystemCheckDialog /> : null}
      {help !== null ? <SettingsHelpDialog initialSearch={help} onClose={() => setHelp(null)} /> : null}
    </>
  );
}
