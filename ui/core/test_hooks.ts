// Browser flow tests need to do what later parts of the UI do on their own: raise telemetry
// events and make authenticated app-action calls. The hook exists only in bundles built with
// VITE_HALCYRA_TEST_HOOKS=1, never in releases.
import { callAppAction } from "../account/app_action";
import { overlayTestHooks } from "./overlay/overlay_test_hooks";
import { reportEvent, type TelemetryEvent } from "./telemetry";

declare global {
  interface Window {
    __halcyraTest__?: {
      reportEvent: (event: TelemetryEvent) => void;
      callAppAction: (action: string, body: unknown) => Promise<unknown>;
      overlay: ReturnType<typeof overlayTestHooks>;
    };
  }
}

export function installTestHooks(): void {
  if (import.meta.env.VITE_HALCYRA_TEST_HOOKS !== "1") return;
  window.__halcyraTest__ = {
    reportEvent: (event) => reportEvent(event),
    callAppAction: (action, body) => callAppAction(action, body),
    overlay: overlayTestHooks(),
  };
}
