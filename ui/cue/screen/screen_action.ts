// The screen hotkey and button: capture once and keep the image attached. The session's cue
// trigger then asks about it, waiting for a capture still running.
import { useStore } from "../../core/store";
import { supportReference } from "../stream/cue_result";
import { captureScreenFrame } from "./screen_capture";

export class ScreenCapture {
  private running: Promise<string | null> | null = null;

  /** The image of a capture still running, or null when none runs. */
  pending(): Promise<string | null> | null {
    return this.running;
  }

  /** Captures the screen: the image (stored and armed), or null when cancelled or failed. */
  async take(): Promise<string | null> {
    const store = useStore.getState;
    if (this.running) return null;
    store().showError(null);
    store().setStatus("ready", "Capturing screen…");
    const capture = captureScreenFrame();
    this.running = capture;
    try {
      const image = await capture;
      if (!image) {
        store().setStatus("ready", "Screen capture cancelled");
        return null;
      }
      store().setScreenshot(image, true);
      store().setCompact(false);
      return image;
    } catch (error) {
      const message = error instanceof Error ? error.message : "";
      const detail = message && message !== "screen-unavailable" ? ` ${message}` : "";
      store().showError(`HalcyraAI couldn't capture the screen.${detail} Reference: ${supportReference()}`, {
        code: "HY-CAP-001",
      });
      store().setStatus("error", "Something went wrong.");
      return null;
    } finally {
      if (this.running === capture) this.running = null;
    }
  }
}
