// The saved sessions on the hosted backend: table interview_sessions in its REST dialect.
import { backendHeaders } from "../../account/backend/app_headers";
import { backendConfig, backendUrl, restTables } from "../../account/backend/backend_contract";
import { turnsFrom, type Turn } from "./turn";

export type SessionStatus = "active" | "completed";

export interface SavedSession {
  id: string;
  user_id?: string;
  turns: Turn[];
  status?: string;
  title?: string | null;
  created_at?: string | null;
  updated_at?: string | null;
  audio_seconds?: number | null;
  soniox_cost_usd?: number | null;
  soniox_request_count?: number | null;
  soniox_audio_ms?: number | null;
}

export interface SessionRecord {
  id: string;
  user_id: string;
  turns: Turn[];
  status: SessionStatus;
  updated_at: string;
}

export const saveTimeoutMs = 15_000;

export function historySaveFailedText(status: number): string {
  return `History save failed (${status}). Your current transcript is still available; retry saving.`;
}

async function withTimeout(url: string, init: RequestInit, ms: number): Promise<Response> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), ms);
  try {
    return await fetch(url, { ...init, signal: controller.signal });
  } finally {
    clearTimeout(timer);
  }
}

export async function upsertSession(record: SessionRecord, accessToken: string): Promise<void> {
  const response = await withTimeout(
    `${backendUrl(restTables.interviewSessions)}?on_conflict=id`,
    {
      method: "POST",
      headers: { ...backendHeaders(accessToken), Prefer: "resolution=merge-duplicates,return=minimal" },
      body: JSON.stringify(record),
    },
    saveTimeoutMs,
  );
  if (!response.ok) throw new Error(historySaveFailedText(response.status));
}

function sessionFrom(row: unknown): SavedSession | null {
  if (!row || typeof row !== "object") return null;
  const record = row as Record<string, unknown>;
  if (typeof record.id !== "string") return null;
  // Some backends keep the list as JSON text.
  let turns: unknown = record.turns;
  if (typeof turns === "string") {
    try {
      turns = JSON.parse(turns) as unknown;
    } catch {
      turns = [];
    }
  }
  return { ...(record as unknown as SavedSession), turns: turnsFrom(turns) };
}

/** The user's sessions with at least one turn, newest update first. */
export async function listSessions(userId: string, accessToken: string): Promise<SavedSession[]> {
  const query = `?user_id=eq.${encodeURIComponent(userId)}&select=*&order=updated_at.desc`;
  const response = await fetch(`${backendUrl(restTables.interviewSessions)}${query}`, {
    headers: backendHeaders(accessToken),
  });
  if (!response.ok) throw new Error(`interview_sessions answered ${response.status}`);
  const rows = (await response.json()) as unknown;
  if (!Array.isArray(rows)) throw new Error("interview_sessions answered with something other than a list");
  return rows
    .map(sessionFrom)
    .filter((session): session is SavedSession => session !== null && session.turns.length > 0);
}

export async function deleteSession(id: string, userId: string, accessToken: string): Promise<void> {
  const query = `?id=eq.${encodeURIComponent(id)}&user_id=eq.${encodeURIComponent(userId)}`;
  const response = await fetch(`${backendUrl(restTables.interviewSessions)}${query}`, {
    method: "DELETE",
    headers: { ...backendHeaders(accessToken), Prefer: "return=minimal" },
  });
  if (!response.ok) throw new Error(`interview_sessions answered ${response.status}`);
}

export function backendConfigured(): boolean {
  return backendConfig.baseUrl !== "";
}
