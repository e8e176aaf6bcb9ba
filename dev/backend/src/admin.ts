// `npm run admin -- <command>`: the support desk's side, against a running
// stand-in (HALCYRA_DEV_BACKEND_URL, default http://127.0.0.1:54321), with
// the service key, which bypasses row security.
//
//   tickets                         lists every ticket, newest activity first
//   reply <ticket id or number> "text"   posts a support reply into the thread
import { loadSettings, SettingsError } from "./settings.ts";

const USAGE = 'usage: npm run admin -- tickets | reply <ticket id or number> "text"';

async function rest(path: string, init: RequestInit = {}): Promise<unknown> {
  const settings = loadSettings();
  const base = process.env.HALCYRA_DEV_BACKEND_URL || "http://127.0.0.1:54321";
  const response = await fetch(`${base}/rest/v1/${path}`, {
    ...init,
    headers: {
      apikey: settings.service_key,
      authorization: `Bearer ${settings.service_key}`,
      "content-type": "application/json",
    },
  });
  const text = await response.text();
  const body: unknown = text === "" ? null : JSON.parse(text);
  if (!response.ok)
    throw new Error(`${response.status}: ${(body as { message?: string } | null)?.message ?? text}`);
  return body;
}

async function ticketId(reference: string): Promise<string> {
  if (!/^\d+$/.test(reference)) return reference;
  const rows = (await rest(`support_tickets?select=id&ticket_number=eq.${reference}`)) as { id: string }[];
  if (!rows[0]) throw new Error(`no ticket #${reference}`);
  return rows[0].id;
}

async function main(args: string[]): Promise<void> {
  const [command, ...rest_args] = args;
  if (command === "tickets") {
    const rows = (await rest(
      "support_tickets?select=id,ticket_number,user_email,subject,status,updated_at&order=updated_at.desc",
    )) as Record<string, unknown>[];
    for (const row of rows)
      console.log(`#${row.ticket_number}  ${row.id}  ${row.status}  ${row.user_email}  ${row.subject}`);
    if (rows.length === 0) console.log("no tickets");
    return;
  }
  if (command === "reply" && rest_args.length === 2 && rest_args[1]!.trim() !== "") {
    const id = await ticketId(rest_args[0]!);
    const answer = (await rest("rpc/admin_reply_to_ticket", {
      method: "POST",
      body: JSON.stringify({ p_ticket_id: id, p_message: rest_args[1] }),
    })) as { ok: boolean; error?: string; ticket_number?: number };
    if (!answer.ok) throw new Error(answer.error ?? "the reply was refused");
    console.log(`replied to ticket #${answer.ticket_number}`);
    return;
  }
  throw new SettingsError(USAGE);
}

main(process.argv.slice(2)).catch((error: unknown) => {
  process.stderr.write(
    `[admin] ${error instanceof SettingsError ? error.message : (error as Error).message}\n`,
  );
  process.exit(1);
});
