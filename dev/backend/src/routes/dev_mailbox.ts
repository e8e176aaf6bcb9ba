// GET /dev/mailbox?email=<address>: the messages the stand-in "sent" to an
// address (sign-up confirmation links), newest first. Only this machine reads
// it: a program (no Origin) or one of the app's own loopback pages; any other
// page would collect everyone's confirmation links.
import { normaliseEmail } from "../auth/users.ts";
import { Outbox } from "../mail/outbox.ts";
import { isAllowedOrigin } from "../http/cors.ts";
import { header, json, type Reply, type RequestContext } from "../http/reply.ts";
import type { Backend } from "./context.ts";

export const MAILBOX_PATH = "/dev/mailbox";

export async function handleMailbox(ctx: RequestContext, backend: Backend): Promise<Reply> {
  if (ctx.method !== "GET") return json(405, { message: "Use GET" });
  const origin = header(ctx, "origin");
  if (origin !== undefined && !isAllowedOrigin(origin))
    return json(403, { message: "The mailbox is open only to this machine's own pages" });
  const email = ctx.url.searchParams.get("email");
  if (!email) return json(400, { message: "Query parameter email is required" });
  return json(200, { messages: await new Outbox(backend.db).forRecipient(normaliseEmail(email)) });
}
