// Keyboard moves of the overlay: the shell's move, else the window's own position plus the offset.
import { isDesktop, strictCall } from "../platform/bridge";

export async function moveWindowBy(dx: number, dy: number): Promise<void> {
  if (!isDesktop()) return;
  try {
    await strictCall("move_window", { dx: Math.round(dx), dy: Math.round(dy) });
  } catch {
    try {
      const at = await strictCall("window_outer_position");
      await strictCall("window_set_position", { x: at.x + Math.round(dx), y: at.y + Math.round(dy) });
    } catch (error) {
      console.warn("Could not move the overlay", error);
    }
  }
}
