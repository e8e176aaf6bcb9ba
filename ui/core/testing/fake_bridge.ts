// A stand-in for the shell's injected bridge, for tests: records every call and answers from
// per-command handlers (a handler that throws makes the call fail with that text).
import type { ShellBridge } from "../platform/bridge";

export type Handler = (args: Record<string, unknown> | undefined) => unknown;

export interface FakeBridge extends ShellBridge {
  calls: { cmd: string; args: Record<string, unknown> | undefined }[];
  handlers: Record<string, Handler>;
  emit: (event: string, payload: unknown) => void;
  callsOf: (cmd: string) => (Record<string, unknown> | undefined)[];
}

export function installFakeBridge(handlers: Record<string, Handler> = {}): FakeBridge {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const fake: FakeBridge = {
    calls: [],
    handlers: { ...handlers },
    async invoke(cmd, args) {
      fake.calls.push({ cmd, args });
      const handler = fake.handlers[cmd];
      if (!handler) return null;
      try {
        return (await handler(args)) ?? null;
      } catch (error) {
        // The shell rejects with plain text.
        throw error instanceof Error ? error.message : String(error);
      }
    },
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
    emit(event, payload) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
    callsOf(cmd) {
      return fake.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
    },
  };
  window.__HALCYRA__ = fake;
  return fake;
}

export function removeFakeBridge(): void {
  delete window.__HALCYRA__;
}
