// GET /dev/mailbox?email=<address>: the messages the stand-in "sent" to an
// address (sign-up confirmation links), newest first.
import { normaliseEmail } from "../auth/users.ts";
import { Outbox } from "../mail/outbox.ts";
import { json, type Reply, type RequestContext } from "../http/reply.ts";
import type { Backend } from "./context.ts";

export const MAILBOX_PATH = "/dev/mailbox";

export async function handleMailbox(ctx: RequestContext, backend: Backend): Promise<Reply> {
  if (ctx.method !== "GET") return json(405, { message: "Use GET" });
  const email = ctx.url.searchParams.get("email");
  if (!email) return json(400, { message: "Query parameter email is required" });
  return json(200, { messages: await new Outbox(backend.db).forRecipient(normaliseEmail(email)) });
}
