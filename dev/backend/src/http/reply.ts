// What a route hands back, and the request as routes see it. Routes return
// values; only server.ts writes to the socket.
import type { IncomingHttpHeaders } from "node:http";

export interface Reply {
  status: number;
  headers?: Record<string, string>;
  /** At most one of these is the body; none means an empty body. */
  json?: unknown;
  /** JSON text made by the database, written as it is. */
  json_text?: string;
  html?: string;
  text?: string;
  /**
   * A streamed body (server-sent events and the like): each chunk is written
   * as it comes, the reply's own content-type header says what it is. The
   * stream ends the response; a client that goes away stops the iteration.
   */
  stream?: AsyncIterable<string | Uint8Array>;
}

export interface RequestContext {
  method: string;
  url: URL;
  headers: IncomingHttpHeaders;
  body: Buffer;
  /** This server's own address, e.g. "http://127.0.0.1:54321". */
  base_url: string;
  /** Aborted when the client's connection closes. */
  gone?: AbortSignal;
}

/**
 * Thrown by a streamed body to break the connection without ending the response, as a failing
 * network would: the client sees its read fail, not an end of the body.
 */
export class DropConnection extends Error {
  constructor() {
    super("connection dropped on purpose");
  }
}

/** The largest request body accepted: support messages carry images as data URLs. */
export const MAX_BODY_BYTES = 8 * 1024 * 1024;
/** App actions: a cue request carries a screenshot and two audio clips as form fields. */
export const MAX_FUNCTION_BODY_BYTES = 24 * 1024 * 1024;

export function json(status: number, value: unknown, headers?: Record<string, string>): Reply {
  return headers ? { status, json: value, headers } : { status, json: value };
}

export function redirect(location: string): Reply {
  return { status: 303, headers: { location } };
}

export function header(ctx: RequestContext, name: string): string | undefined {
  const value = ctx.headers[name.toLowerCase()];
  return Array.isArray(value) ? value[0] : value;
}

export function bearerToken(ctx: RequestContext): string | undefined {
  const value = header(ctx, "authorization");
  const match = value?.match(/^Bearer\s+(\S+)\s*$/i);
  return match?.[1];
}

export type JsonBody = { ok: true; value: Record<string, unknown> } | { ok: false; message: string };

/** An empty body counts as an empty object, as the hosted services treat it. */
export function parseJsonObject(ctx: RequestContext): JsonBody {
  const text = ctx.body.toString("utf8").trim();
  if (text === "") return { ok: true, value: {} };
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value === "object" && value !== null && !Array.isArray(value)) {
      return { ok: true, value: value as Record<string, unknown> };
    }
    return { ok: false, message: "Request body must be a JSON object" };
  } catch (error) {
    return { ok: false, message: `Could not parse request body as JSON: ${(error as Error).message}` };
  }
}

export function parseFormBody(ctx: RequestContext): URLSearchParams {
  return new URLSearchParams(ctx.body.toString("utf8"));
}

export function stringField(body: Record<string, unknown>, name: string): string | undefined {
  const value = body[name];
  return typeof value === "string" ? value : undefined;
}
