// One REST call on a table, translated to one statement with bound
// parameters and run as the caller. The database builds the JSON answer, as
// the hosted layer has it do.
import type { Sql } from "../db/database.ts";
import { quoteIdent, type Table } from "./catalogue.ts";
import { RestError } from "./errors.ts";
import type { Preferences } from "./prefer.ts";
import { orderClause, selectList, whereClause, type ParsedQuery } from "./query.ts";

export interface TableRequest {
  method: "GET" | "HEAD" | "POST" | "PATCH" | "DELETE";
  table: Table;
  query: ParsedQuery;
  prefer: Preferences;
  /** The parsed JSON body of POST and PATCH. */
  body: unknown;
  /** The caller asked for one object instead of a list. */
  single: boolean;
}

export interface TableResult {
  status: number;
  /** JSON text, or null for an empty answer. */
  body: string | null;
  headers: Record<string, string>;
}

function aggregate(source: string, select: ParsedQuery["select"]): string {
  return `SELECT coalesce(json_agg(pgrst_row), '[]')::text AS body, count(*)::int AS n
          FROM (SELECT ${selectList(select)} FROM ${source}) pgrst_row`;
}

function tableName(table: Table): string {
  return `public.${quoteIdent(table.name)}`;
}

function limitClause(query: ParsedQuery, params: unknown[]): string {
  let sql = "";
  if (query.limit !== null) {
    params.push(query.limit);
    sql += ` LIMIT $${params.length}::bigint`;
  }
  if (query.offset !== null) {
    params.push(query.offset);
    sql += ` OFFSET $${params.length}::bigint`;
  }
  return sql;
}

function rowsOf(body: unknown): Record<string, unknown>[] {
  const rows = Array.isArray(body) ? body : [body];
  if (rows.some((row) => typeof row !== "object" || row === null || Array.isArray(row))) {
    throw new RestError(
      400,
      "PGRST102",
      "All object keys must match",
      "The body must be a JSON object or a list of objects",
    );
  }
  return rows as Record<string, unknown>[];
}

function payloadColumns(request: TableRequest, rows: Record<string, unknown>[]): string[] {
  const names = request.query.columns ?? [...new Set(rows.flatMap((row) => Object.keys(row)))];
  for (const name of names) {
    if (!request.table.columns.has(name)) {
      throw new RestError(
        400,
        "PGRST204",
        `Could not find the '${name}' column of '${request.table.name}' in the schema cache`,
      );
    }
  }
  return names;
}

function select(request: TableRequest, params: unknown[]): string {
  const { table, query } = request;
  const source = `(SELECT * FROM ${tableName(table)}${whereClause(table, query.filters, params)}${orderClause(query.order)}${limitClause(query, params)}) pgrst_source`;
  return aggregate(source, query.select);
}

function insert(request: TableRequest, params: unknown[], returning: boolean): string {
  const { table, query, prefer } = request;
  const rows = rowsOf(request.body);
  const columns = payloadColumns(request, rows);
  const target = tableName(table);
  let statement: string;
  if (columns.length === 0) {
    if (rows.length !== 1)
      throw new RestError(400, "PGRST102", "Empty objects can only be inserted one at a time");
    statement = `INSERT INTO ${target} AS pgrst_t DEFAULT VALUES`;
  } else {
    const list = columns.map(quoteIdent).join(", ");
    params.push(JSON.stringify(rows));
    statement = `INSERT INTO ${target} AS pgrst_t (${list})
      SELECT ${list} FROM json_populate_recordset(NULL::${target}, $${params.length}::json)`;
  }
  if (prefer.resolution) {
    const conflict = query.on_conflict ?? table.primary_key;
    if (conflict.length === 0)
      throw new RestError(400, "PGRST100", `Table '${table.name}' has no key to resolve duplicates on`);
    const updates = columns.filter((name) => !conflict.includes(name));
    statement += ` ON CONFLICT (${conflict.map(quoteIdent).join(", ")})`;
    statement +=
      prefer.resolution === "ignore-duplicates" || updates.length === 0
        ? " DO NOTHING"
        : ` DO UPDATE SET ${updates.map((name) => `${quoteIdent(name)} = EXCLUDED.${quoteIdent(name)}`).join(", ")}`;
  }
  return returning
    ? `WITH pgrst_source AS (${statement} RETURNING pgrst_t.*) ${aggregate("pgrst_source", query.select)}`
    : statement;
}

function update(request: TableRequest, params: unknown[], returning: boolean): string | null {
  const { table, query } = request;
  if (Array.isArray(request.body))
    throw new RestError(400, "PGRST102", "A PATCH body must be one JSON object");
  const [row] = rowsOf(request.body);
  const columns = payloadColumns(request, [row!]);
  if (columns.length === 0) return null;
  const target = tableName(table);
  const list = columns.map(quoteIdent).join(", ");
  params.push(JSON.stringify(row));
  const values = `(SELECT ${list} FROM json_populate_record(NULL::${target}, $${params.length}::json))`;
  const statement = `UPDATE ${target} AS pgrst_t SET (${list}) = ${values}${whereClause(table, query.filters, params)}`;
  return returning
    ? `WITH pgrst_source AS (${statement} RETURNING pgrst_t.*) ${aggregate("pgrst_source", query.select)}`
    : statement;
}

function remove(request: TableRequest, params: unknown[], returning: boolean): string {
  const { table, query } = request;
  const statement = `DELETE FROM ${tableName(table)} AS pgrst_t${whereClause(table, query.filters, params)}`;
  return returning
    ? `WITH pgrst_source AS (${statement} RETURNING pgrst_t.*) ${aggregate("pgrst_source", query.select)}`
    : statement;
}

function contentRange(offset: number, rows: number, total: number | null): string {
  const range = rows === 0 ? "*" : `${offset}-${offset + rows - 1}`;
  return `${range}/${total ?? "*"}`;
}

/** The one object of a single-object request, or the layer's 406 (and the transaction rolls back). */
function singleObject(body: string, rows: number): string {
  if (rows !== 1) {
    throw new RestError(
      406,
      "PGRST116",
      "JSON object requested, multiple (or no) rows returned",
      `The result contains ${rows} rows`,
    );
  }
  return JSON.stringify((JSON.parse(body) as unknown[])[0]);
}

export async function runTableRequest(tx: Sql, request: TableRequest): Promise<TableResult> {
  const params: unknown[] = [];
  const headers: Record<string, string> = {};
  if (request.method === "GET" || request.method === "HEAD") {
    const { rows } = await tx.query<{ body: string; n: number }>(select(request, params), params);
    const { body, n } = rows[0]!;
    let total: number | null = null;
    if (request.prefer.count) {
      const count_params: unknown[] = [];
      const counted = await tx.query<{ n: number }>(
        `SELECT count(*)::int AS n FROM ${tableName(request.table)}${whereClause(request.table, request.query.filters, count_params)}`,
        count_params,
      );
      total = counted.rows[0]!.n;
    }
    headers["content-range"] = contentRange(request.query.offset ?? 0, n, total);
    const answer = request.single ? singleObject(body, n) : body;
    return { status: 200, body: request.method === "HEAD" ? null : answer, headers };
  }

  const representation = request.prefer.return === "representation" || request.single;
  let sql: string | null;
  if (request.method === "POST") sql = insert(request, params, representation);
  else if (request.method === "PATCH") sql = update(request, params, representation);
  else sql = remove(request, params, representation);

  const success = request.method === "POST" ? 201 : representation ? 200 : 204;
  if (sql === null)
    return { status: representation ? 200 : 204, body: representation ? "[]" : null, headers };
  if (!representation) {
    const { affected } = await tx.query(sql, params);
    headers["content-range"] = contentRange(0, affected, request.prefer.count ? affected : null);
    return { status: success, body: null, headers };
  }
  const { rows } = await tx.query<{ body: string; n: number }>(sql, params);
  const { body, n } = rows[0]!;
  headers["content-range"] = contentRange(0, n, request.prefer.count ? n : null);
  return { status: success, body: request.single ? singleObject(body, n) : body, headers };
}
