// Offers the live session's PDF export to the settings menu ("Export transcript PDF").
import { useSettingsView } from "../../core/settings/use_settings_view";
import { exportLiveTranscript } from "./transcript_export";

const exportLive = () => void exportLiveTranscript();

export function LiveTranscriptExport() {
  useSettingsView("exportTranscript", exportLive);
  return null;
}
