// The error catalogue: every failure shown in the overlay maps to one row, by the backend's code
// or by a known fragment of its message. The order of the rows decides fragment matching.
import { backendConfig } from "../../account/backend/backend_contract";

export interface CatalogueRow {
  code: string;
  area: string;
  title: string;
  server_codes: string[];
  match: string[];
  fix: string;
}

function backendDomain(): string {
  try {
    return new URL(backendConfig.baseUrl).hostname;
  } catch {
    return backendConfig.baseUrl;
  }
}

function row(
  code: string,
  area: string,
  title: string,
  server_codes: string[],
  match: string[],
  fix: string,
): CatalogueRow {
  return { code, area, title, server_codes, match, fix };
}

export const catalogue: readonly CatalogueRow[] = [
  row(
    "HY-CUE-004",
    "Cue",
    "Answer connection interrupted",
    ["stream_interrupted"],
    [],
    "Check your connection and retry. The interrupted answer was not marked complete.",
  ),
  row(
    "HY-CUE-003",
    "Cue",
    "Request too large",
    ["request_too_large"],
    [],
    "Reduce attached documents or conversation context, then retry.",
  ),
  row(
    "HY-STT-002",
    "Captions",
    "Another speech session is active",
    ["speech_session_active"],
    [],
    "End the other active speech session. After an interrupted connection, allow 90 seconds before starting a new one.",
  ),
  row(
    "HY-AUTH-001",
    "Account",
    "Session expired",
    ["session_expired"],
    ["session has expired", "sign in again", "session is invalid"],
    "Sign out and sign in again. If it repeats, check the PC clock is set automatically (Settings > Time & language).",
  ),
  row(
    "HY-AUTH-002",
    "Account",
    "Account disabled",
    ["account_disabled", "feature_disabled"],
    ["not currently enabled", "AI access is not enabled"],
    "Your account is not enabled for Cues. Contact support with the copied diagnostics.",
  ),
  row(
    "HY-RATE-001",
    "Usage",
    "Too many Cues at once",
    ["rate_limited"],
    ["Too many"],
    "Wait a few seconds and press Ctrl + Enter again.",
  ),
  row(
    "HY-NET-001",
    "Network",
    "No connection to HalcyraAI",
    ["network_error"],
    ["Failed to fetch", "NetworkError", "network error", "Load failed"],
    `Check your internet connection, VPN or firewall, then try again. Corporate networks must allow *.${backendDomain()}.`,
  ),
  row(
    "HY-NET-002",
    "Network",
    "The AI service took too long",
    ["timeout"],
    ["took too long"],
    "Try again. If it keeps happening, turn Smart Mode off (Smart Mode makes Cues slower).",
  ),
  row(
    "HY-SRV-001",
    "Service",
    "AI service temporarily unavailable",
    ["service_unavailable"],
    ["temporarily unavailable"],
    "Try again in a minute. Check status with support if it lasts more than 5 minutes.",
  ),
  row(
    "HY-SRV-002",
    "Service",
    "Request could not be completed",
    ["invalid_request"],
    ["could not be completed"],
    "Remove very large documents from Context/Tools and try again. Update the app if it repeats.",
  ),
  row(
    "HY-APP-001",
    "App",
    "Update required",
    ["update_required"],
    ["needs an update"],
    "Install the latest HalcyraAI from the website, then sign in again.",
  ),
  row(
    "HY-APP-002",
    "App",
    "App not recognised",
    ["invalid_client"],
    ["not configured correctly", "origin is not allowed"],
    "Reinstall HalcyraAI from the official download.",
  ),
  row(
    "HY-AUD-001",
    "Audio",
    "No speech detected",
    ["no_speech"],
    ["No speech or question was detected"],
    "Press Ctrl + Enter after the interviewer finishes. Check the mic and meeting audio meters move in the toolbar.",
  ),
  row(
    "HY-AUD-002",
    "Audio",
    "Microphone unavailable",
    ["mic_unavailable"],
    ["microphone", "Microphone"],
    "Windows Settings > Privacy & security > Microphone: allow desktop apps. Pick the right input in More > Help > System check.",
  ),
  row(
    "HY-AUD-003",
    "Audio",
    "Meeting audio not captured",
    ["system_audio_unavailable"],
    ["system audio", "loopback"],
    "Play meeting audio through the default output device, or choose it in System check.",
  ),
  row(
    "HY-AUD-004",
    "Audio",
    "Audio service not running",
    ["audio_service_down"],
    ["audio service"],
    "Restart HalcyraAI. If antivirus quarantined the audio helper, allow it and reinstall.",
  ),
  row(
    "HY-STT-001",
    "Captions",
    "Live captions unavailable",
    ["speech_unavailable", "legacy_token"],
    ["Speech token unavailable", "backup transcription"],
    "Cues still work using backup transcription. Restart the session; contact support if it persists.",
  ),
  row(
    "HY-CAP-001",
    "Screen",
    "Screen capture failed",
    ["screen_capture_failed"],
    ["couldn't capture the screen"],
    "Make sure the window to capture is on screen and not minimised, then press the capture shortcut again.",
  ),
  row(
    "HY-INV-001",
    "Invisible Mode",
    "Invisible Mode not active",
    ["capture_exclusion_failed"],
    ["Invisible mode is NOT active", "Invisible mode is partial"],
    "Needs Windows 10 version 2004 or later. Restart the app; in Remote Desktop it only protects the local machine.",
  ),
  row(
    "HY-CUE-001",
    "Cue",
    "Empty Cue",
    ["empty_answer"],
    ["did not return a cue"],
    "Press Ctrl + Enter again. Shorter custom instructions in Mode help.",
  ),
  row(
    "HY-CUE-002",
    "Cue",
    "Cue cancelled",
    ["client_cancelled"],
    ["Cancelled"],
    "The Cue was stopped (session ended or a new Cue started). Nothing was charged for the unsent part.",
  ),
  row(
    "HY-HIST-001",
    "History",
    "History not saved",
    [],
    ["history could not be saved"],
    "Your Cues are still on screen. Check your connection; the app retries saving while the session is live.",
  ),
  row(
    "HY-CTX-001",
    "Cue",
    "Session context refreshed",
    ["context_missing"],
    [],
    "Handled automatically: the app resends your resume/JD once. Nothing to do.",
  ),
  row(
    "HY-UNK-000",
    "Other",
    "Unexpected error",
    [],
    [],
    "Copy diagnostics and send them to support. They contain no transcript or personal data.",
  ),
];

const unknownRow: CatalogueRow =
  catalogue.find((entry) => entry.code === "HY-UNK-000") ??
  row("HY-UNK-000", "Other", "Unexpected error", [], [], "");

export function rowForCode(code: string | null | undefined): CatalogueRow | null {
  if (!code) return null;
  return catalogue.find((entry) => entry.code === code) ?? null;
}

export function findRow(message: string, serverCode?: string | null): CatalogueRow {
  if (serverCode) {
    const byCode = catalogue.find(
      (entry) => entry.code === serverCode || entry.server_codes.includes(serverCode),
    );
    if (byCode) return byCode;
  }
  const text = message ?? "";
  return catalogue.find((entry) => entry.match.some((fragment) => text.includes(fragment))) ?? unknownRow;
}
