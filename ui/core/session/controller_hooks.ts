// Operations the live session starts that other areas own: the system check, invisible mode,
// moving the window, the feedback survey, modes and the profile. Each installs its own.
import { strictCall } from "../bridge";
import { useStore } from "../store";
import { dispatchUiEvent, uiEvents } from "../window_events";

export interface SystemCheckProblem {
  title: string;
}

export interface ControllerHooks {
  /** The system check's problems of status "error". */
  systemCheckErrors: () => Promise<SystemCheckProblem[]>;
  toggleInvisible: () => void;
  moveWindowBy: (dx: number, dy: number) => Promise<void>;
  openSessionFeedback: (sessionId: string) => void;
  loadModes: () => Promise<void>;
  loadProfileAndGuide: () => Promise<void>;
  openContextPicker: () => void;
}

// move_window, falling back to reading the outer position and setting it.
async function moveWindowBy(dx: number, dy: number): Promise<void> {
  try {
    await strictCall("move_window", { dx, dy });
  } catch {
    try {
      const at = await strictCall("window_outer_position");
      await strictCall("window_set_position", { x: at.x + dx, y: at.y + dy });
    } catch (error) {
      console.warn("Could not move the overlay", error);
    }
  }
}

const defaults: ControllerHooks = {
  systemCheckErrors: async () => [],
  toggleInvisible: () =>
    useStore.getState().setStatus("ready", "Invisible mode is only available in the desktop app"),
  moveWindowBy,
  openSessionFeedback: () => undefined,
  loadModes: async () => undefined,
  loadProfileAndGuide: async () => undefined,
  openContextPicker: () => dispatchUiEvent(uiEvents.context),
};

const hooks: ControllerHooks = { ...defaults };

export function installControllerHooks(parts: Partial<ControllerHooks>): void {
  Object.assign(hooks, parts);
}

export function resetControllerHooks(): void {
  Object.assign(hooks, defaults);
}

export function controllerHooks(): ControllerHooks {
  return hooks;
}
