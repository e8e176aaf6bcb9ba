// Operations on the app's own window through the shell's built-in window commands.
// Outside the desktop app they do nothing.
import { isDesktop, strictCall, type ArgsParam, type ShellCommand } from "./bridge";

export interface LogicalSize {
  width: number;
  height: number;
}

export async function currentLogicalSize(): Promise<LogicalSize> {
  const [inner, scale] = await Promise.all([
    strictCall("window_inner_size"),
    strictCall("window_scale_factor"),
  ]);
  const factor = typeof scale === "number" && scale > 0 ? scale : 1;
  return { width: inner.width / factor, height: inner.height / factor };
}

interface ResizeRequest {
  height: number;
  width?: number;
}

let lastWidth: number | null = null;
let running = false;
let waiting: ResizeRequest | null = null;

async function applyResize(request: ResizeRequest): Promise<void> {
  const current = await currentLogicalSize();
  const width = Math.round(request.width ?? lastWidth ?? current.width);
  if (request.width !== undefined) lastWidth = request.width;
  const height = Math.max(62, Math.round(request.height));
  if (Math.abs(current.height - height) <= 1 && Math.abs(current.width - width) <= 1) return;
  await strictCall("window_set_size", { width, height });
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
