// Browser flow tests need to do what later parts of the UI do on their own: raise telemetry
// events and make authenticated app-action calls. The hook exists only in bundles built with
// VITE_HALCYRA_TEST_HOOKS=1, never in releases.
import { callAppAction } from "../account/app_action";
import {
  buildTranscriptPdf,
  exportSessionTranscript,
  type StoredSession,
} from "../account/export/transcript_export";
import type { ExportInput } from "../account/export/transcript_layout";
import { useStore } from "./store";
import type { Turn } from "./store_types";
import { reportEvent, type TelemetryEvent } from "./telemetry";

declare global {
  interface Window {
    __halcyraTest__?: {
      reportEvent: (event: TelemetryEvent) => void;
      callAppAction: (action: string, body: unknown) => Promise<unknown>;
      setTurns: (turns: Turn[]) => void;
      exportSessionTranscript: (session: StoredSession) => Promise<unknown>;
      /** The transcript PDF as base64, to check what the web view's PDF writer produced. */
      transcriptPdfBase64: (input: ExportInput) => Promise<string>;
    };
  }
}

export function installTestHooks(): void {
  if (import.meta.env.VITE_HALCYRA_TEST_HOOKS !== "1") return;
  window.__halcyraTest__ = {
    reportEvent: (event) => reportEvent(event),
    callAppAction: (action, body) => callAppAction(action, body),
    setTurns: (turns) => useStore.getState().setTurns(turns),
    exportSessionTranscript: (session) => exportSessionTranscript(session),
    transcriptPdfBase64: async (input) => {
      const bytes = new Uint8Array(await (await buildTranscriptPdf(input)).arrayBuffer());
      let binary = "";
      for (const byte of bytes) binary += String.fromCharCode(byte);
      return btoa(binary);
    },
  };
}
