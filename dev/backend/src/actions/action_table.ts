// The shape of one app action and the table the function endpoints dispatch on.
import type { AccessIdentity } from "../auth/auth_service.ts";
import type { Reply, RequestContext } from "../http/reply.ts";
import type { Backend } from "../routes/context.ts";

export interface ActionCall {
  ctx: RequestContext;
  backend: Backend;
  body: Record<string, unknown>;
  /** Set for actions that need a signed-in caller. */
  identity: AccessIdentity | null;
}

export interface Action {
  /** Whether the caller must be signed in; the endpoint checks before the action runs. */
  signed_in: boolean;
  /** The body is multipart/form-data (file uploads) instead of JSON. */
  multipart?: boolean;
  /** A run that returns a DirectReply answers with it instead of the {ok, data} envelope. */
  run(call: ActionCall): Promise<unknown> | unknown;
}

export class DirectReply {
  constructor(readonly reply: Reply) {}
}

export type ActionTable = Record<string, Action>;
