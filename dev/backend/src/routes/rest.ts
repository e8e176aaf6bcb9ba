// Tables under /rest/v1/<table> and procedures under /rest/v1/rpc/<name>, in
// the hosted REST layer's dialect. Each call is one transaction as the
// caller's role, so row security decides what it sees and changes.
import { checkApiKey } from "../http/api_key.ts";
import { bearerToken, header, type Reply, type RequestContext } from "../http/reply.ts";
import { asCaller, callerFromToken, type Caller } from "../rest/caller.ts";
import { errorReply, RestError, restErrorReply } from "../rest/errors.ts";
import { parsePrefer } from "../rest/prefer.ts";
import { parseQuery } from "../rest/query.ts";
import { callFunction } from "../rest/rpc_request.ts";
import { runTableRequest, type TableRequest } from "../rest/table_request.ts";
import type { Backend } from "./context.ts";

export const REST_PREFIX = "/rest/v1/";
export const RPC_PREFIX = "/rest/v1/rpc/";

const SINGLE_OBJECT = "application/vnd.pgrst.object+json";
const TABLE_METHODS = new Set(["GET", "HEAD", "POST", "PATCH", "DELETE"]);

function jsonBody(ctx: RequestContext, required: boolean): unknown {
  const text = ctx.body.toString("utf8").trim();
  if (text === "") {
    if (required) throw new RestError(400, "PGRST102", "Empty or invalid json");
    return {};
  }
  try {
    return JSON.parse(text);
  } catch (error) {
    throw new RestError(400, "PGRST102", "Empty or invalid json", (error as Error).message);
  }
}

function reply(status: number, body: string | null, headers: Record<string, string>): Reply {
  if (body === null) return { status, headers };
  return { status, headers, json_text: body };
}

async function tableCall(
  ctx: RequestContext,
  backend: Backend,
  caller: Caller,
  name: string,
): Promise<Reply> {
  const table = backend.catalogue.tables.get(name);
  if (!table)
    throw new RestError(404, "PGRST205", `Could not find the table 'public.${name}' in the schema cache`);
  if (!TABLE_METHODS.has(ctx.method))
    throw new RestError(405, "PGRST117", `Unsupported HTTP method: ${ctx.method}`);
  const request: TableRequest = {
    method: ctx.method as TableRequest["method"],
    table,
    query: parseQuery(table, ctx.url.searchParams),
    prefer: parsePrefer(header(ctx, "prefer")),
    body: ctx.method === "POST" || ctx.method === "PATCH" ? jsonBody(ctx, true) : undefined,
    single: (header(ctx, "accept") ?? "").includes(SINGLE_OBJECT),
  };
  const result = await asCaller(backend.db, caller, (tx) => runTableRequest(tx, request));
  return reply(result.status, result.body, result.headers);
}

async function rpcCall(ctx: RequestContext, backend: Backend, caller: Caller, name: string): Promise<Reply> {
  const fn = backend.catalogue.functions.get(name);
  if (!fn)
    throw new RestError(
      404,
      "PGRST202",
      `Could not find the function public.${name} without parameters in the schema cache`,
    );
  if (ctx.method !== "POST")
    throw new RestError(405, "PGRST101", `Cannot use the ${ctx.method} method on RPC`);
  const args = jsonBody(ctx, false);
  if (typeof args !== "object" || args === null || Array.isArray(args)) {
    throw new RestError(400, "PGRST102", "The arguments must be one JSON object");
  }
  const result = await asCaller(backend.db, caller, (tx) =>
    callFunction(tx, fn, args as Record<string, unknown>),
  );
  return reply(result === null ? 204 : 200, result, {});
}

export async function handleRest(ctx: RequestContext, backend: Backend): Promise<Reply> {
  const refused = checkApiKey(ctx, backend.settings);
  if (refused) return refused;
  let caller: Caller | null = null;
  try {
    caller = callerFromToken(bearerToken(ctx), backend.settings);
    const path = ctx.url.pathname;
    if (path.startsWith(RPC_PREFIX))
      return await rpcCall(ctx, backend, caller, decodeURIComponent(path.slice(RPC_PREFIX.length)));
    return await tableCall(ctx, backend, caller, decodeURIComponent(path.slice(REST_PREFIX.length)));
  } catch (error) {
    const answer = errorReply(error, caller === null || caller.role === "anon");
    if (answer) return answer;
    throw error;
  }
}

export { restErrorReply };
