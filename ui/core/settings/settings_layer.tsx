// The settings menu and the dialogs it owns, mounted once in the main overlay view.
import { useEffect, useState } from "react";
import { useStore } from "../store";
import { listenUiEvent, uiEvents } from "../window_events";
import { LanguageDialog } from "./language_dialog";
import { MicConfirmDialog } from "./mic_confirm_dialog";
import { SettingsHelpDialog } from "./settings_help_dialog";
import { SettingsMenu, type ExternalViews } from "./settings_menu";
import { SystemCheckDialog } from "./system_check_dialog";
import "./settings.css";

export function SettingsLayer({ views }: { views?: ExternalViews }) {
  const moreOpen = useStore((s) => s.moreOpen);
  const languagesOpen = useStore((s) => s.languagesOpen);
  const diagnosticsOpen = useStore((s) => s.diagnosticsOpen);
  const [micConfirm, setMicConfirm] = useState(false);
  const [help, setHelp] = useState<string | null>(null);
  useEffect(
    () => listenUiEvent(uiEvents.settingsHelp, (detail) => setHelp(typeof detail === "string" ? detail : "")),
    [],
  );
  return (
    <>
      {moreOpen ? <SettingsMenu views={views} onMicConfirm={() => setMicConfirm(true)} /> : null}
      {micConfirm ? <MicConfirmDialog onClose={() => setMicConfirm(false)} /> : null}
      {languagesOpen ? <LanguageDialog /> : null}
      {diagnosticsOpen ? <SystemCheckDialog /> : null}
      {help !== null ? <SettingsHelpDialog initialSearch={help} onClose={() => setHelp(null)} /> : null}
    </>
  );
}
