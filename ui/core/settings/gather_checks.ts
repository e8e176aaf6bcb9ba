// Gathers what the system check reads: in the desktop app the shell's report and the audio
// service's own report, fetched side by side; the latest capture status.
import { isDesktop, tolerantCall } from "../platform/bridge";
import { currentCaptureStatus } from "../overlay/capture_status";
import { readOnOff, storageKeys } from "../platform/storage";
import type { CheckInputs, NativeReport, ServiceReport } from "./system_check";

export const serviceReportTimeoutMs = 4000;

// GET /diagnostics of the audio service; nothing when it cannot be reached within the limit.
export async function fetchServiceDiagnostics(): Promise<ServiceReport | null> {
  const info = await tolerantCall("audio_service_info");
  if (!info || !info.http_port || !info.token) return null;
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), serviceReportTimeoutMs);
  try {
    const url = `http://127.0.0.1:${info.http_port}/diagnostics?token=${encodeURIComponent(info.token)}`;
    const response = await fetch(url, { signal: controller.signal });
    if (!response.ok) return null;
    const body = (await response.json()) as unknown;
    return body && typeof body === "object" ? (body as ServiceReport) : null;
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

export async function gatherCheckInputs(): Promise<CheckInputs> {
  const micTranscription = readOnOff(storageKeys.transcribeMic, true);
  if (!isDesktop()) return { desktop: false, micTranscription, native: null, service: null, capture: null };
  const [native, service] = await Promise.all([tolerantCall("run_diagnostics"), fetchServiceDiagnostics()]);
  const report = native as unknown as NativeReport | null;
  const capture = (currentCaptureStatus() ?? report?.capture ?? null) as CheckInputs["capture"];
  return { desktop: true, micTranscription, native: report, service, capture };
}
