// Clipboard writes for the cue views; a failure changes nothing on screen.
import { useStore } from "../../core/store";
import { reportEvent } from "../../core/telemetry";

export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch (error) {
    console.debug("[cue] clipboard write failed:", error);
    return false;
  }
}

export async function copyWithStatus(
  text: string,
  label: "Question" | "Your speech" | "Cue",
  turnId: string,
) {
  if (!(await copyText(text))) return;
  useStore.getState().setStatus("ready", `${label} copied`);
  reportEvent({ eventType: "cue_copied", metadata: { label, length: text.length, turnId } });
}
