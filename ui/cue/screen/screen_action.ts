// The screen hotkey and button: capture once, keep the image attached, and ask for a screen cue.
import { currentHotkeyReport, shortcutName } from "../../core/session/hotkey_names";
import { useStore } from "../../core/store";
import { supportReference } from "../stream/cue_result";
import { cueRunBusy, runCue } from "../run/cue_run";
import { captureScreenFrame } from "./screen_capture";

let pending: Promise<string | null> | null = null;

export function pendingCapture(): Promise<string | null> | null {
  return pending;
}

/** The cue trigger for a captured image; the session controller may install its own. */
let startScreenCue = (screenshot: string): void => {
  void runCue({ source: "screen", screenshot, interviewerText: "", candidateText: "", audioWav: null });
};

export function setScreenCueTrigger(trigger: (screenshot: string) => void): void {
  startScreenCue = trigger;
}

export async function screenAction(): Promise<void> {
  const store = useStore.getState;
  if (!store().sessionLive) {
    store().setStatus(
      "warn",
      `Start a session first, then press ${shortcutName(currentHotkeyReport(), "screen", "tight").text}.`,
    );
    return;
  }
  if (pending || store().processing || cueRunBusy()) return;
  store().showError(null);
  store().setStatus("ready", "Capturing screen…");
  const capture = captureScreenFrame();
  pending = capture;
  try {
    const image = await capture;
    if (!image) {
      store().setStatus("ready", "Screen capture cancelled");
      return;
    }
    store().setScreenshot(image, true);
    store().setCompact(false);
    startScreenCue(image);
  } catch (error) {
    const message = error instanceof Error ? error.message : "";
    const detail = message && message !== "screen-unavailable" ? ` ${message}` : "";
    store().showError(`HalcyraAI couldn't capture the screen.${detail} Reference: ${supportReference()}`, {
      code: "HY-CAP-001",
    });
    store().setStatus("error", "Something went wrong.");
  } finally {
    if (pending === capture) pending = null;
  }
}
