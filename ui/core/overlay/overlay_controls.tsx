// The header's overlay controls: text size, the reading panel toggle and invisible mode.
import { useStore } from "../store";
import { EyeIcon } from "../panel/header_icons";
import { invisibleToggleWords, toggleInvisibleMode } from "./capture_status";
import { useInvisibleTruth } from "./invisible_banner";
import { useShortcutName } from "../session/hotkey_names";

export function TextSizeControls() {
  const zoom = useStore((s) => s.zoom);
  const setZoom = useStore((s) => s.setZoom);
  const resetZoom = useStore((s) => s.resetZoom);
  return (
    <span className="text-size" role="group" aria-label="Text size" data-tutorial="zoom">
      <button
        type="button"
        aria-label="Decrease text size"
        disabled={zoom <= 80}
        onClick={() => setZoom(zoom - 10)}
      >
        −
      </button>
      <button type="button" aria-label="Reset text size" onClick={resetZoom}>
        {zoom}%
      </button>
      <button
        type="button"
        aria-label="Increase text size"
        disabled={zoom >= 160}
        onClick={() => setZoom(zoom + 10)}
      >
        +
      </button>
    </span>
  );
}

export function PanelToggle({ panelShown }: { panelShown: boolean }) {
  const togglePanel = useStore((s) => s.togglePanel);
  return (
    <button
      type="button"
      data-tutorial="compact"
      aria-label={panelShown ? "Collapse reading panel" : "Expand reading panel"}
      title={panelShown ? "Collapse to toolbar" : "Expand reading panel"}
      onClick={() => togglePanel(panelShown)}
    >
      {panelShown ? "▁" : "▢"}
    </button>
  );
}

export function InvisibleToggle() {
  const invisible = useStore((s) => s.invisible);
  const truth = useInvisibleTruth();
  const keys = useShortcutName("invisible", "tight").text;
  return (
    <button
      type="button"
      data-tutorial="invisible"
      aria-pressed={invisible}
      className="labelled-icon"
      data-invisible={truth}
      title={`Invisible mode (${keys})`}
      onClick={() => void toggleInvisibleMode()}
    >
      <EyeIcon crossed={truth === "on"} />
      {/* The words give way to the icon on a narrow window; they stay the button's name. They say
          what is in force, not only what was asked for. */}
      <span className="narrow-hidden">{invisibleToggleWords[truth]}</span>
    </button>
  );
}
