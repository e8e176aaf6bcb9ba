// Errors in the hosted REST layer's shape, {code, message, details, hint},
// with the HTTP status it gives each database error class.
import { isDatabaseError } from "../db/database.ts";
import { json, type Reply } from "../http/reply.ts";

export class RestError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    readonly details: string | null = null,
    readonly hint: string | null = null,
  ) {
    super(message);
  }
}

export function restErrorReply(
  status: number,
  code: string,
  message: string,
  details: string | null = null,
  hint: string | null = null,
): Reply {
  return json(status, { code, details, hint, message });
}

/** The status the REST layer answers for a SQLSTATE. */
export function statusForSqlState(code: string, anonymous: boolean): number {
  if (code === "42501") return anonymous ? 401 : 403;
  if (code === "23503" || code === "23505") return 409;
  if (code === "42883" || code === "42P01") return 404;
  if (code === "25006") return 405;
  if (code === "P0001") return 400;
  if (/^(08|53)/.test(code)) return 503;
  if (/^(09|25|2D|38|39|3B|40|54|55|57|58|F0|HV|XX)/.test(code) || code === "42P17") return 500;
  if (/^(0L|0P|28)/.test(code)) return 403;
  return 400;
}

/** The reply for an error raised while serving a REST or RPC call; null when it is not the caller's doing. */
export function errorReply(error: unknown, anonymous: boolean): Reply | null {
  if (error instanceof RestError)
    return restErrorReply(error.status, error.code, error.message, error.details, error.hint);
  if (isDatabaseError(error)) {
    return restErrorReply(
      statusForSqlState(error.code, anonymous),
      error.code,
      error.message,
      error.detail ?? null,
      error.hint ?? null,
    );
  }
  return null;
}
