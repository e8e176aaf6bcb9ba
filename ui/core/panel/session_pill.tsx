// The pill: session start and end, Get Cue and the session's toggles, on one row at every window
// width. Each button keeps its whole label as its text and name; the shortcut words are not
// drawn (the tooltip shows them), and below 800 pixels the toggles show their icon alone.
import type { ReactNode } from "react";
import { useStore } from "../store";
import { dispatchWorkspaceAction } from "../window_events";
import { useSessionController } from "../session/controller_context";
import { cueInFlight } from "../store/cue_slice";
import { useInvisibleTruth } from "../overlay/invisible_banner";
import { shortcutName, useHotkeyReport } from "../session/hotkey_names";
import type { InvisibleTruth } from "../overlay/capture_status";
import { CameraIcon, EyeIcon, MicIcon, SparkIcon } from "./header_icons";

// What the pill's visibility button says: what is in force, not only what was asked for.
const visibilityWords: Record<InvisibleTruth, string> = {
  off: "Visible Mode",
  on: "Invisible Mode",
  partial: "Invisible Mode (partial)",
  "not-active": "Invisible Mode (not active)",
  unverified: "Invisible Mode (unverified)",
};

// A label drawn as its main words; `rest` (starting with its space) stays in the text unseen.
// With an icon, the main words give way to it on a narrow window.
function Label({ words, rest, icon }: { words: string; rest: string; icon?: ReactNode }) {
  return (
    <>
      {icon}
      <span className={icon ? "pill-words pill-narrow" : "pill-words"}>{words}</span>
      <span className="screen-reader">{rest}</span>
    </>
  );
}

export function SessionPill() {
  const live = useStore((state) => state.sessionLive);
  const controller = useSessionController();
  const processing = useStore(cueInFlight);
  const micOn = useStore((state) => state.micOn);
  const smart = useStore((state) => state.smartMode);
  const invisible = useStore((state) => state.invisible);
  const modeName = useStore((state) => state.mode.name);
  const setCompact = useStore((state) => state.setCompact);
  const micWords = micOn ? "Mute Microphone" : "Unmute Microphone";
  const truth = useInvisibleTruth();
  // The shortcuts as the shell registered them: " (Ctrl+Alt+Enter)", or "… (not registered)".
  const rows = useHotkeyReport();
  const keys = (action: string) => ` (${shortcutName(rows, action, "tight").text})`;
  const assistKeys = keys("assist");
  const screenKeys = keys("screen");
  const micKeys = keys("mic");
  const smartKeys = keys("smart");
  const invisibleKeys = keys("invisible");
  const modeKeys = keys("mode");
  return (
    <div className="session-pill" role="toolbar" aria-label="Session" data-overlay-chrome="">
      {live ? (
        <button type="button" className="danger" onClick={() => dispatchWorkspaceAction("stop")}>
          End Session
        </button>
      ) : (
        <button type="button" className="primary" onClick={controller.pressStart}>
          Start Session
        </button>
      )}
      <button
        type="button"
        disabled={!live || processing}
        data-tutorial="assist"
        title={processing ? undefined : `Get Cue${assistKeys}`}
        onClick={() => {
          setCompact(false);
          void controller.askForCue({ trigger: "button" });
        }}
      >
        {processing ? "Whispering a Cue" : <Label words="Get Cue" rest={assistKeys} />}
      </button>
      <button
        type="button"
        disabled={!live}
        title={`Screenshot Cue${screenKeys}`}
        data-tutorial="screen"
        onClick={() => {
          setCompact(false);
          void controller.screenCue();
        }}
      >
        <Label words="Screenshot Cue" rest={screenKeys} icon={<CameraIcon />} />
      </button>
      <button
        type="button"
        disabled={!live}
        aria-pressed={!micOn}
        data-tutorial="mic"
        title={`${micWords}${micKeys}`}
        onClick={() => controller.toggleMic(true)}
      >
        <Label words={micWords} rest={micKeys} icon={<MicIcon crossed={!micOn} />} />
      </button>
      <button
        type="button"
        aria-pressed={smart}
        data-tutorial="smart"
        title={`Smart Mode${smartKeys} · makes Cues slower`}
        onClick={() => controller.dispatchShortcut("smart", false)}
      >
        <Label words="Smart Mode" rest={`${smartKeys} · makes Cues slower`} icon={<SparkIcon />} />
      </button>
      <button
        type="button"
        aria-pressed={invisible}
        title={`${visibilityWords[truth]}${invisibleKeys}`}
        data-invisible={truth}
        onClick={() => controller.dispatchShortcut("invisible", false)}
      >
        <Label
          words={visibilityWords[truth]}
          rest={invisibleKeys}
          icon={<EyeIcon crossed={truth === "on"} />}
        />
      </button>
      {/* The mode's name is the user's own and may be long: it gives way with an ellipsis. */}
      <button
        type="button"
        className="pill-mode"
        data-tutorial="mode"
        title={`Mode: ${modeName}${modeKeys}`}
        onClick={() => useStore.getState().setModeOpen(true)}
      >
        <Label words={`Mode: ${modeName}`} rest={modeKeys} />
      </button>
    </div>
  );
}
