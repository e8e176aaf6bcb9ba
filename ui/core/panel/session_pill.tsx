// The pill: session start and end, Get Cue and the session's toggles, on one row at every window
// width. Each button keeps its whole label as its text and name; the shortcut words are not
// drawn (the tooltip shows them), and below 800 pixels the toggles show their icon alone.
import type { ReactNode } from "react";
import { useStore } from "../store";
import { dispatchWorkspaceAction } from "../window_events";
import { useSessionController } from "../session/controller_context";
import { cueInFlight } from "../store/cue_slice";
import { CameraIcon, EyeIcon, MicIcon, SparkIcon } from "./header_icons";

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
  const visibilityWords = invisible ? "Invisible Mode" : "Visible Mode";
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
        title={processing ? undefined : "Get Cue (Ctrl+Alt+Enter)"}
        onClick={() => {
          setCompact(false);
          void controller.askForCue({ trigger: "button" });
        }}
      >
        {processing ? "Whispering a Cue" : <Label words="Get Cue" rest=" (Ctrl+Alt+Enter)" />}
      </button>
      <button
        type="button"
        disabled={!live}
        title="Screenshot Cue (Ctrl+Alt+S)"
        data-tutorial="screen"
        onClick={() => {
          setCompact(false);
          void controller.screenCue();
        }}
      >
        <Label words="Screenshot Cue" rest=" (Ctrl+Alt+S)" icon={<CameraIcon />} />
      </button>
      <button
        type="button"
        disabled={!live}
        aria-pressed={!micOn}
        data-tutorial="mic"
        title={`${micWords} (Ctrl+Alt+M)`}
        onClick={() => controller.toggleMic(true)}
      >
        <Label words={micWords} rest=" (Ctrl+Alt+M)" icon={<MicIcon crossed={!micOn} />} />
      </button>
      <button
        type="button"
        aria-pressed={smart}
        data-tutorial="smart"
        title="Smart Mode (Ctrl+Alt+D) · makes Cues slower"
        onClick={() => controller.dispatchShortcut("smart", false)}
      >
        <Label words="Smart Mode" rest=" (Ctrl+Alt+D) · makes Cues slower" icon={<SparkIcon />} />
      </button>
      <button
        type="button"
        aria-pressed={invisible}
        title={`${visibilityWords} (Ctrl+Alt+I)`}
        onClick={() => controller.dispatchShortcut("invisible", false)}
      >
        <Label words={visibilityWords} rest=" (Ctrl+Alt+I)" icon={<EyeIcon crossed={invisible} />} />
      </button>
      {/* The mode's name is the user's own and may be long: it gives way with an ellipsis. */}
      <button
        type="button"
        className="pill-mode"
        data-tutorial="mode"
        title={`Mode: ${modeName} (Ctrl+Alt+T)`}
        onClick={() => useStore.getState().setModeOpen(true)}
      >
        <Label words={`Mode: ${modeName}`} rest=" (Ctrl+Alt+T)" />
      </button>
    </div>
  );
}
