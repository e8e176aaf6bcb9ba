// A procedure call under /rest/v1/rpc/<name>: the body's members are the
// function's named arguments, each bound as a parameter of its declared type.
import type { Sql } from "../db/database.ts";
import { quoteIdent, type FunctionInfo } from "./catalogue.ts";
import { RestError } from "./errors.ts";

function notFound(fn: FunctionInfo, given: string[]): RestError {
  const signature = given.length ? `(${[...given].sort().join(", ")})` : " without parameters";
  return new RestError(
    404,
    "PGRST202",
    `Could not find the function public.${fn.name}${signature} in the schema cache`,
  );
}

function bind(value: unknown, type: string): unknown {
  if (value === null || value === undefined) return null;
  if (type === "jsonb" || type === "json") return JSON.stringify(value);
  if (typeof value === "object") return JSON.stringify(value);
  return String(value);
}

/** The function's JSON answer as text, or null for a function that returns nothing. */
export async function callFunction(
  tx: Sql,
  fn: FunctionInfo,
  args: Record<string, unknown>,
): Promise<string | null> {
  const given = Object.keys(args);
  const known = new Map(fn.args.map((arg) => [arg.name, arg]));
  if (given.some((name) => !known.has(name))) throw notFound(fn, given);
  const required = fn.args.slice(0, fn.args.length - fn.defaults);
  if (required.some((arg) => !Object.hasOwn(args, arg.name))) throw notFound(fn, given);

  const params: unknown[] = [];
  const named = given.map((name) => {
    const arg = known.get(name)!;
    params.push(bind(args[name], arg.type));
    return `${quoteIdent(name)} => $${params.length}::${arg.type}`;
  });
  const call = `public.${quoteIdent(fn.name)}(${named.join(", ")})`;
  if (fn.returns === "void") {
    await tx.query(`SELECT ${call}`, params);
    return null;
  }
  const sql = fn.returns_set
    ? `SELECT coalesce(json_agg(pgrst_row), '[]')::text AS body FROM ${call} pgrst_row`
    : `SELECT to_json(${call})::text AS body`;
  const { rows } = await tx.query<{ body: string | null }>(sql, params);
  return rows[0]?.body ?? "null";
}
