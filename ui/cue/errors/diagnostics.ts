// The diagnostics text and the support draft made from an error: codes, ids and app state only,
// never what was said, asked or answered.
import { appVersion } from "../../account/backend/backend_contract";
import type { CatalogueRow } from "./catalogue";

export function messageShown(lastError: string): string {
  return lastError.replace(/ Reference: \S+$/, "");
}

export function diagnosticsText(
  code: string,
  requestId: string | null | undefined,
  platform: string | null | undefined,
  now = new Date(),
): string {
  const id = (requestId ?? "").replace(/[^A-Za-z0-9-]/g, "").slice(0, 64);
  const shownPlatform = (platform ?? "").slice(0, 32);
  return [
    "HalcyraAI diagnostics",
    `code: ${code}`,
    `request_id: ${id || "-"}`,
    `app_version: ${appVersion}`,
    `time: ${now.toISOString()}`,
    `platform: ${shownPlatform || "-"}`,
  ].join("\n");
}

export interface SupportDraft {
  subject: string;
  category: "bug";
  priority: "high";
  message: string;
}

export interface AppStateForSupport {
  status: string;
  statusText: string;
  sttStatus: string;
  sttError: string | null;
  invisible: boolean;
  language: string | null;
  compact: boolean;
}

export function supportDraft(
  row: CatalogueRow,
  diagnostics: string,
  shown: string,
  serverCode: string | null | undefined,
  state: AppStateForSupport,
): SupportDraft {
  const lines = [
    diagnostics,
    `title: ${row.title}`,
    `area: ${row.area}`,
    `message: ${shown}`,
    `fix: ${row.fix}`,
    serverCode ? `server_code: ${serverCode}` : "",
    `status: ${state.status} — ${state.statusText}`,
    `speech: ${state.sttStatus}${state.sttError ? ` (${state.sttError})` : ""}`,
    `invisible: ${state.invisible ? "on" : "off"}`,
    `language: ${state.language || "-"}`,
    `compact: ${state.compact ? "yes" : "no"}`,
    "What I was doing:",
  ];
  return {
    subject: `${row.code} ${row.title}`.slice(0, 140),
    category: "bug",
    priority: "high",
    message: lines.filter((line) => line !== "").join("\n"),
  };
}
