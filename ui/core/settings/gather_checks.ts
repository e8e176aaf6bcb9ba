// Gathers what the system check reads: in the desktop app the shell's report and the audio
// service's own report (GET /diagnostics at the page's one service address, 4 s at most),
// fetched side by side; the latest capture status.
import { fetchServiceDiagnostics } from "../audio_service/service_http";
import { isDesktop, tolerantCall } from "../bridge";
import { currentCaptureStatus } from "../overlay/capture_status";
import type { CheckInputs, NativeReport, ServiceReport } from "./system_check";

export async function gatherCheckInputs(): Promise<CheckInputs> {
  if (!isDesktop()) return { desktop: false, native: null, service: null, capture: null };
  const [native, service] = await Promise.all([tolerantCall("run_diagnostics"), fetchServiceDiagnostics()]);
  const report = native as unknown as NativeReport | null;
  const capture = (currentCaptureStatus() ?? report?.capture ?? null) as CheckInputs["capture"];
  return { desktop: true, native: report, service: service as ServiceReport | null, capture };
}
