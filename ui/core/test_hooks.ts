// Browser flow tests need to raise telemetry events that later parts of the UI send on their
// own. The hook exists only in bundles built with VITE_HALCYRA_TEST_HOOKS=1, never in releases.
import { reportEvent, type TelemetryEvent } from "./telemetry";

declare global {
  interface Window {
    __halcyraTest__?: { reportEvent: (event: TelemetryEvent) => void };
  }
}

export function installTestHooks(): void {
  if (import.meta.env.VITE_HALCYRA_TEST_HOOKS !== "1") return;
  window.__halcyraTest__ = { reportEvent: (event) => reportEvent(event) };
}
