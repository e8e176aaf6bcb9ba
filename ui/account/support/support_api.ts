// The support desk's backend calls: four procedures under rest/v1/rpc/ and two tables.
import { backendHeaders } from "../backend/app_headers";
import { authorizedFetch } from "../backend/authorized_fetch";
import { asRecord, readBody } from "../backend/answer_body";
import { backendUrl, restTables } from "../backend/backend_contract";
import { storedUserId } from "../backend/token_store";
import type { Attachment, Ticket, TicketMessage } from "./support_records";

export interface CreateTicketInput {
  subject: string;
  category?: string;
  message?: string;
  priority?: string;
  attachments?: Attachment[];
}

export type CreateTicketResult =
  { ok: true; ticket_id: string; ticket_number: number | string | null } | { ok: false; error: string };

export type SendResult = { ok: true } | { ok: false; error: string };

function headers(accessToken: string | null): Record<string, string> {
  return { ...backendHeaders(accessToken), Accept: "application/json" };
}

export async function rpcCall(name: string, body: Record<string, unknown>): Promise<unknown> {
  const response = await authorizedFetch(backendUrl(`rest/v1/rpc/${name}`), (accessToken) => ({
    method: "POST",
    headers: headers(accessToken),
    body: JSON.stringify(body),
  }));
  const raw = await response.text();
  let parsed: unknown;
  try {
    parsed = raw === "" ? null : (JSON.parse(raw) as unknown);
  } catch {
    parsed = undefined;
  }
  if (!response.ok) {
    const record = asRecord(parsed);
    const detail =
      (typeof record?.message === "string" && record.message) ||
      (typeof record?.error === "string" && record.error) ||
      (parsed !== undefined && parsed !== null ? JSON.stringify(parsed) : raw);
    throw new Error(`RPC ${name} (${response.status}): ${detail}`);
  }
  return parsed;
}

function errorText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

export async function createTicket(input: CreateTicketInput): Promise<CreateTicketResult> {
  const answer = asRecord(
    await rpcCall("user_create_ticket", {
      p_subject: input.subject.trim(),
      p_message: (input.message ?? "").trim(),
      p_category: input.category ?? "general",
      p_priority: input.priority ?? "medium",
      p_attachments: input.attachments ?? [],
    }),
  );
  if (answer?.ok === false || typeof answer?.ticket_id !== "string") {
    return { ok: false, error: typeof answer?.error === "string" ? answer.error : "Failed to create ticket" };
  }
  const number = answer.ticket_number;
  return {
    ok: true,
    ticket_id: answer.ticket_id,
    ticket_number: typeof number === "number" || typeof number === "string" ? number : null,
  };
}

export async function sendTicketMessage(
  ticketId: string,
  text: string,
  attachments: Attachment[] = [],
): Promise<SendResult> {
  try {
    const answer = asRecord(
      await rpcCall("ticket_send_message", {
        p_ticket_id: ticketId,
        p_message: text.trim(),
        p_attachments: attachments,
      }),
    );
    if (answer?.ok === false)
      return { ok: false, error: typeof answer.error === "string" ? answer.error : "Failed to send" };
    return { ok: true };
  } catch (error) {
    return { ok: false, error: errorText(error, "Failed to send") };
  }
}

export async function unreadSupportCount(): Promise<number> {
  try {
    const answer = await rpcCall("get_unread_support_count", {});
    return typeof answer === "number" && Number.isFinite(answer) ? answer : 0;
  } catch {
    return 0;
  }
}

export async function markTicketRead(ticketId: string, role = "user"): Promise<void> {
  try {
    await rpcCall("mark_ticket_messages_read", { p_ticket_id: ticketId, p_role: role });
  } catch (error) {
    console.warn("Failed to mark ticket messages read:", error);
  }
}

export async function listTickets(): Promise<Ticket[]> {
  const uid = storedUserId();
  if (!uid) return [];
  try {
    const query = `?user_id=eq.${encodeURIComponent(uid)}&select=*&order=created_at.desc`;
    const response = await authorizedFetch(backendUrl(restTables.supportTickets) + query, (accessToken) => ({
      headers: headers(accessToken),
    }));
    if (!response.ok) return [];
    const rows = await readBody(response);
    return Array.isArray(rows) ? (rows as Ticket[]) : [];
  } catch {
    return [];
  }
}

export async function listTicketMessages(ticketId: string): Promise<TicketMessage[]> {
  const query = `?ticket_id=eq.${encodeURIComponent(ticketId)}&select=*&order=created_at.asc`;
  const response = await authorizedFetch(backendUrl(restTables.ticketMessages) + query, (accessToken) => ({
    headers: headers(accessToken),
  })).catch(() => null);
  if (!response?.ok) throw new Error("Failed to fetch ticket messages");
  const rows = await readBody(response);
  if (!Array.isArray(rows)) throw new Error("Failed to fetch ticket messages");
  return rows as TicketMessage[];
}
