// App actions answer {ok: true, data} or {ok: false, code, message}.
import { json, type Reply } from "../http/reply.ts";

export class ActionFailure extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    readonly extra: Record<string, unknown> = {},
  ) {
    super(message);
  }
}

export function success(data: unknown, status = 200): Reply {
  return json(status, { ok: true, data });
}

export function failure(error: ActionFailure): Reply {
  return json(error.status, { ok: false, code: error.code, message: error.message, ...error.extra });
}
