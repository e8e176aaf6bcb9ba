// The page's link to the shell. The shell injects a frozen `window.__HALCYRA__` into the app's
// own top frame; its presence is the one and only test for desktop mode. Command names,
// arguments, results and events are typed by bridge_contract.ts.
import type {
  ArgsParam,
  CommandResult,
  ShellCommand,
  ShellEvent,
  ShellEventPayloads,
} from "./bridge_contract";

export type * from "./bridge_contract";
export { shellEventNames } from "./bridge_contract";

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
  downloadSaved: "halcyra-download-saved",
  audioService: "halcyra:audio-service",
  captureStatus: "halcyra:capture-status",
} as const satisfies Record<string, ShellEvent>;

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
export async function strictCall<C extends ShellCommand>(
  cmd: C,
  ...[args]: ArgsParam<C>
): Promise<CommandResult<C>> {
  const found = bridge();
  if (!found || !isDesktop()) throw new ShellCommandError(cmd, `${cmd} needs the desktop app`);
  try {
    return (await found.invoke(cmd, args)) as CommandResult<C>;
  } catch (error) {
    throw new ShellCommandError(cmd, failureText(error));
  }
}

// Tolerant call: null outside the desktop app or on failure (with a console warning); never raises.
export async function tolerantCall<C extends ShellCommand>(
  cmd: C,
  ...[args]: ArgsParam<C>
): Promise<CommandResult<C> | null> {
  const found = bridge();
  if (!found || !isDesktop()) return null;
  try {
    const value = await found.invoke(cmd, args);
    return (value ?? null) as CommandResult<C> | null;
  } catch (error) {
    console.warn(`[native] ${cmd} failed:`, error);
    return null;
  }
}

// Subscribes to a shell event; outside the desktop app there are none, so this is a no-op.
export function listenShell<E extends ShellEvent>(
  event: E,
  handler: (payload: ShellEventPayloads[E]) => void,
): () => void {
  const found = bridge();
  if (!found || !isDesktop()) return () => {};
  try {
    return found.listen(event, (payload) => handler(payload as ShellEventPayloads[E]));
  } catch (error) {
    console.warn(`[native] listen ${event} failed:`, error);
    return () => {};
  }
}
