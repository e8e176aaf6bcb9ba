// Operations on the app's own window through the shell's built-in window commands.
// Outside the desktop app they do nothing.
import { isDesktop, strictCall, type ArgsParam, type ShellCommand } from "./platform/bridge";
import { placeInWorkArea, type WorkArea } from "./window_placement";

export interface LogicalSize {
  width: number;
  height: number;
}

async function logicalSizeAndScale(): Promise<LogicalSize & { scale: number }> {
  const [inner, scale] = await Promise.all([
    strictCall("window_inner_size"),
    strictCall("window_scale_factor"),
  ]);
  const factor = typeof scale === "number" && scale > 0 ? scale : 1;
  return { width: inner.width / factor, height: inner.height / factor, scale: factor };
}

export async function currentLogicalSize(): Promise<LogicalSize> {
  const { width, height } = await logicalSizeAndScale();
  return { width, height };
}

// The screen's area for windows (less panels and docks), in logical pixels; null when unknown.
function workArea(): WorkArea | null {
  const screen = window.screen as (Screen & { availTop?: number }) | undefined;
  if (!screen || !(screen.availHeight > 0)) return null;
  return { top: screen.availTop ?? 0, height: screen.availHeight };
}

interface ResizeRequest {
  height: number;
  width?: number;
}

let lastWidth: number | null = null;
let running = false;
let waiting: ResizeRequest | null = null;
// Where the user left the window before a fit raised it, and the top edge the last fit left it
// at (a different top edge later means the user moved it since).
let displacedFrom: number | null = null;
let placedTop: number | null = null;

async function windowPosition(): Promise<{ x: number; y: number } | null> {
  try {
    return await strictCall("window_outer_position");
  } catch {
    return null;
  }
}

async function applyResize(request: ResizeRequest): Promise<void> {
  const current = await logicalSizeAndScale();
  const width = Math.round(request.width ?? lastWidth ?? current.width);
  if (request.width !== undefined) lastWidth = request.width;
  let height = Math.max(62, Math.round(request.height));
  const area = workArea();
  const position = area ? await windowPosition() : null;
  let moveTo: { x: number; y: number } | null = null;
  if (area && position) {
    const top = position.y / current.scale;
    if (placedTop !== null && Math.abs(top - placedTop) > 1) displacedFrom = null;
    const placement = placeInWorkArea({ height, top, area, displacedFrom });
    height = Math.round(placement.height);
    displacedFrom = placement.displacedFrom;
    placedTop = placement.top ?? top;
    if (placement.top !== null) moveTo = { x: position.x, y: Math.round(placement.top * current.scale) };
  }
  const resize = Math.abs(current.height - height) > 1 || Math.abs(current.width - width) > 1;
  // Raise before growing and shrink before lowering, so no part of it passes the screen's edge.
  if (moveTo && height > current.height) await strictCall("window_set_position", moveTo);
  if (resize) await strictCall("window_set_size", { width, height });
  if (moveTo && height <= current.height) await strictCall("window_set_position", moveTo);
}

async function drainResizes(): Promise<void> {
  running = true;
  try {
    while (waiting) {
      const next = waiting;
      waiting = null;
      try {
        await applyResize(next);
      } catch (error) {
        console.warn("Could not fit the desktop overlay", error);
      }
    }
  } finally {
    running = false;
  }
}

// Coalesced: while one request runs, only the latest waiting request runs next.
export function requestWindowSize(height: number, width?: number): void {
  if (!isDesktop()) return;
  waiting = width === undefined ? { height } : { height, width };
  if (running) return;
  drainResizes().catch((error: unknown) => console.warn("Overlay resize failed", error));
}

async function ignoreFailure<C extends ShellCommand>(cmd: C, ...args: ArgsParam<C>): Promise<void> {
  try {
    await strictCall(cmd, ...args);
  } catch {
    // Window operations for show and pin are best effort.
  }
}

// Show the window, keep it from taking focus and keep it above the meeting.
export async function showAndPin(): Promise<void> {
  if (!isDesktop()) return;
  await ignoreFailure("window_show");
  await ignoreFailure("window_set_focusable", { enabled: false });
  await ignoreFailure("window_set_always_on_top", { enabled: true });
  await ignoreFailure("hide_from_taskbar");
  await ignoreFailure("window_set_always_on_top", { enabled: true });
}

export function beginWindowDrag(): void {
  if (!isDesktop()) return;
  void ignoreFailure("begin_window_drag");
}

export function closeApp(): void {
  if (!isDesktop()) return;
  void ignoreFailure("close_app");
}

// Elements that keep their own pointer behaviour instead of starting a window drag.
export function isDragExempt(target: EventTarget | null, selector: string): boolean {
  return target instanceof Element && target.closest(selector) !== null;
}
