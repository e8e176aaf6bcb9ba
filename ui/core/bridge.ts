// The page's link to the shell. The shell injects a frozen `window.__HALCYRA__` into the app's
// own top frame; its presence is the one and only test for desktop mode.

export interface ShellBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __HALCYRA__?: ShellBridge;
  }
}

export const shellEvents = {
  closeRequested: "halcyra-close-requested",
  shortcut: "halcyra-shortcut",
  audioService: "halcyra:audio-service",
  captureStatus: "halcyra:capture-status",
} as const;

function bridge(): ShellBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__HALCYRA__;
}

export function isDesktop(): boolean {
  const found = bridge();
  return typeof found === "object" && found !== null && typeof found.invoke === "function";
}

// The shell rejects with the failure text (a string); anything else becomes its display text.
function failureText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

// A failure reported by the shell (or the bridge being absent); message is the shell's exact text.
export class ShellCommandError extends Error {
  constructor(
    readonly command: string,
    message: string,
  ) {
    super(message);
    this.name = "ShellCommandError";
  }
}

// Strict call: the failure propagates, as a ShellCommandError carrying the shell's exact text.
export async function strictCall<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const found = bridge();
  if (!found || !isDesktop()) throw new ShellCommandError(cmd, `${cmd} needs the desktop app`);
  try {
    return (await found.invoke(cmd, args)) as T;
  } catch (error) {
    throw new ShellCommandError(cmd, failureText(error));
  }
}

// Tolerant call: null outside the desktop app or on failure (with a console warning); never raises.
export async function tolerantCall<T = unknown>(
  cmd: string,
  args?: Record<string, unknown>,
): Promise<T | null> {
  const found = bridge();
  if (!found || !isDesktop()) return null;
  try {
    const value = await found.invoke(cmd, args);
    return (value ?? null) as T | null;
  } catch (error) {
    console.warn(`[native] ${cmd} failed:`, error);
    return null;
  }
}

// Subscribes to a shell event; outside the desktop app there are none, so this is a no-op.
export function listenShell(event: string, handler: (payload: unknown) => void): () => void {
  const found = bridge();
  if (!found || !isDesktop()) return () => {};
  try {
    return found.listen(event, handler);
  } catch (error) {
    console.warn(`[native] listen ${event} failed:`, error);
    return () => {};
  }
}
