// The pill: session start and end, Get Cue and the session's toggles.
import { useStore } from "../store";
import { dispatchWorkspaceAction } from "../window_events";
import { controllerHooks } from "../session/controller_hooks";
import { cueHooks } from "../session/cue_hooks";
import { dispatchShortcut, pressStart, toggleMic, triggerCue } from "../session/controller";

export function SessionPill() {
  const live = useStore((state) => state.sessionLive);
  const processing = useStore((state) => state.processing);
  const micOn = useStore((state) => state.micOn);
  const smart = useStore((state) => state.smartMode);
  const invisible = useStore((state) => state.invisible);
  const modeName = useStore((state) => state.mode.name);
  const setCompact = useStore((state) => state.setCompact);
  return (
    <div className="session-pill" role="toolbar" aria-label="Session" data-overlay-chrome="">
      {live ? (
        <button type="button" className="danger" onClick={() => dispatchWorkspaceAction("stop")}>
          End Session
        </button>
      ) : (
        <button type="button" className="primary" onClick={pressStart}>
          Start Session
        </button>
      )}
      <button
        type="button"
        disabled={!live || processing}
        onClick={() => {
          setCompact(false);
          void triggerCue();
        }}
      >
        {processing ? "Whispering a Cue" : "Get Cue (Ctrl+Alt+Enter)"}
      </button>
      <button
        type="button"
        disabled={!live}
        onClick={() => {
          setCompact(false);
          cueHooks().screenCue();
        }}
      >
        Screenshot Cue (Ctrl+Alt+S)
      </button>
      <button type="button" disabled={!live} aria-pressed={!micOn} onClick={() => toggleMic(true)}>
        {micOn ? "Mute Microphone (Ctrl+Alt+M)" : "Unmute Microphone (Ctrl+Alt+M)"}
      </button>
      <button type="button" aria-pressed={smart} onClick={() => dispatchShortcut("smart", false)}>
        Smart Mode (Ctrl+Alt+D) · makes Cues slower
      </button>
      <button type="button" aria-pressed={invisible} onClick={() => controllerHooks().toggleInvisible()}>
        {invisible ? "Invisible Mode (Ctrl+Alt+I)" : "Visible Mode (Ctrl+Alt+I)"}
      </button>
      <button type="button" onClick={() => useStore.getState().setModeOpen(true)}>
        Mode: {modeName} (Ctrl+Alt+T)
      </button>
    </div>
  );
}
