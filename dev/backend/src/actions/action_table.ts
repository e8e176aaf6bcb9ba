// The shape of one app action and the table the function endpoints dispatch on.
import type { AccessIdentity } from "../auth/auth_service.ts";
import type { Reply, RequestContext } from "../http/reply.ts";
import type { Caller } from "../rest/caller.ts";
import type { Backend } from "../routes/context.ts";

export interface ActionCall {
  ctx: RequestContext;
  backend: Backend;
  /** The JSON body; empty for multipart bodies, which the action reads from ctx. */
  body: Record<string, unknown>;
  /** Set for actions that need a signed-in caller. */
  identity: AccessIdentity | null;
  /** The signed-in caller as the database sees it (role and claims), for queries under row security. */
  caller: Caller | null;
}

/**
 * An action's answer as it is, outside the {ok, data} envelope: for example a
 * streamed reply (server-sent events) whose `stream` yields the chunks and
 * whose headers carry `content-type: text/event-stream`.
 */
export class DirectReply {
  constructor(readonly reply: Reply) {}
}

/** What `run` returns: the envelope's `data`, or a DirectReply. */
export type ActionResult = unknown;

export interface Action {
  /** Whether the caller must be signed in; the endpoint checks before the action runs. */
  signed_in: boolean;
  /** The body is multipart/form-data (file uploads) instead of JSON. */
  multipart?: boolean;
  run(call: ActionCall): Promise<ActionResult> | ActionResult;
}

export type ActionTable = Record<string, Action>;
