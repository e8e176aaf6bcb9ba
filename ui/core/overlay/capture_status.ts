// Invisible mode: the shell's capture-exclusion record, its label and warning banner, and the
// toggle. The store's `invisible` mirrors the latest record's `requested`.
import { isDesktop, listenShell, shellEvents, tolerantCall } from "../platform/bridge";
import { useStore } from "../store";
import { reportEvent } from "../telemetry";

export interface WindowAffinity {
  label: string;
  affinity: number;
  ok: boolean;
  error: string;
}

export interface CaptureStatus {
  requested: boolean;
  applied: boolean;
  mode: string;
  supported: boolean;
  os_build: number;
  remote_session: boolean;
  windows: WindowAffinity[];
  warning: string;
  opacity_percent: number;
  opacity_reverted: boolean;
}

function isCaptureStatus(value: unknown): value is CaptureStatus {
  return (
    typeof value === "object" &&
    value !== null &&
    typeof (value as CaptureStatus).requested === "boolean" &&
    typeof (value as CaptureStatus).mode === "string"
  );
}

const fullyExcluded = (record: CaptureStatus) => record.applied && record.mode === "exclude";

export function captureStatusLabel(record: CaptureStatus | null, requested: boolean): string {
  if (!record) {
    return requested
      ? "Invisible mode needs the desktop app (not available in the browser)"
      : "Visible on this display";
  }
  if (!record.requested) return "Visible on this display";
  if (fullyExcluded(record) && record.remote_session)
    return "Invisible locally — see warning for Remote Desktop";
  if (fullyExcluded(record)) return "Invisible — hidden from screen share & recording";
  if (record.mode === "monitor") return "Partly invisible — shows as a black box (Windows too old)";
  return "Invisible mode could NOT be applied — see Diagnostics";
}

// The banner's text while invisible mode is requested but not fully in force; null otherwise.
export function captureWarningBanner(record: CaptureStatus | null): string | null {
  if (!record?.requested) return null;
  const everyWindow = (record.windows ?? []).every((window) => window.ok);
  if (fullyExcluded(record) && everyWindow && !record.remote_session) return null;
  if (fullyExcluded(record) && everyWindow)
    return "Remote Desktop session: invisible mode only protects this machine.";
  if (record.mode === "monitor") {
    return "Invisible mode is partial on this Windows version — you appear as a black box in screen shares.";
  }
  return "Invisible mode is NOT active — you may be visible in screen shares.";
}

/** What invisible mode really does now, for every control that names it. */
export type InvisibleTruth = "off" | "on" | "partial" | "not-active" | "unverified";

export function invisibleTruth(record: CaptureStatus | null, requested: boolean): InvisibleTruth {
  if (!requested) return "off";
  // Asked for, but the shell gave no record to say whether it took.
  if (!record) return "unverified";
  if (!record.requested) return "off";
  if (fullyExcluded(record) && (record.windows ?? []).every((window) => window.ok)) return "on";
  return record.mode === "monitor" ? "partial" : "not-active";
}

export const invisibleToggleWords: Record<InvisibleTruth, string> = {
  off: "Invisible: Off",
  on: "Invisible: On",
  partial: "Invisible: Partial",
  "not-active": "Invisible: Not active",
  unverified: "Invisible: Unverified",
};

type Listener = (record: CaptureStatus | null) => void;

let latest: CaptureStatus | null = null;
const listeners = new Set<Listener>();

export function currentCaptureStatus(): CaptureStatus | null {
  return latest;
}

function accept(record: CaptureStatus): void {
  latest = record;
  useStore.getState().setInvisible(record.requested);
  for (const listener of listeners) listener(record);
}

export function subscribeCaptureStatus(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// Reads the status once and follows the shell's announcements; returns the unsubscribe.
export function watchCaptureStatus(): () => void {
  if (!isDesktop()) return () => {};
  const stop = listenShell(shellEvents.captureStatus, (payload) => {
    if (isCaptureStatus(payload)) accept(payload);
  });
  void tolerantCall("get_capture_status").then((record) => {
    if (isCaptureStatus(record)) accept(record);
  });
  return stop;
}

export async function setInvisibleMode(enabled: boolean): Promise<void> {
  const store = useStore.getState();
  if (!isDesktop()) {
    store.setInvisible(false);
    store.setStatus(
      "ready",
      enabled ? "Invisible mode is only available in the desktop app" : "Visible on this display",
    );
    return;
  }
  const record = await tolerantCall("set_capture_exclusion", { enabled });
  if (isCaptureStatus(record)) {
    accept(record);
    store.setStatus("ready", captureStatusLabel(record, enabled));
    reportEvent({
      eventType: "admin_action",
      metadata: {
        action: "stealth_mode_toggled",
        invisible: enabled,
        verified: record.applied,
        mode: record.mode,
      },
    });
    return;
  }
  store.setInvisible(enabled);
  store.setStatus(
    "ready",
    enabled ? "Invisible mode requested (could not verify)" : "Visible on this display",
  );
}

export function toggleInvisibleMode(): Promise<void> {
  return setInvisibleMode(!useStore.getState().invisible);
}

// For tests: forget the kept record.
export function resetCaptureStatus(): void {
  latest = null;
  listeners.clear();
}
