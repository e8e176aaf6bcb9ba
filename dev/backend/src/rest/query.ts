// The hosted REST dialect's query string, parsed and checked against the
// catalogue: select lists, filters (with not. and or=/and= groups), order,
// limit and offset. Values stay values: they become bound parameters.
import { quoteIdent, type Table } from "./catalogue.ts";
import { RestError } from "./errors.ts";

export type Filter =
  | { kind: "op"; column: string; op: string; value: string | string[] | null; negated: boolean }
  | { kind: "group"; join: "and" | "or"; items: Filter[]; negated: boolean };

export interface OrderTerm {
  column: string;
  descending: boolean;
  nulls: "first" | "last" | null;
}

export interface SelectItem {
  column: string;
  alias: string;
}

export interface ParsedQuery {
  /** null: every column. */
  select: SelectItem[] | null;
  filters: Filter[];
  order: OrderTerm[];
  limit: number | null;
  offset: number | null;
  on_conflict: string[] | null;
  columns: string[] | null;
}

const RESERVED = new Set(["select", "order", "limit", "offset", "on_conflict", "columns"]);
const OPERATORS = new Set(["eq", "neq", "gt", "gte", "lt", "lte", "like", "ilike", "is", "in"]);
const IS_VALUES = new Set(["null", "not_null", "true", "false", "unknown"]);

function parseError(text: string, details: string): RestError {
  return new RestError(400, "PGRST100", `"failed to parse filter (${text})" (line 1, column 1)`, details);
}

export function checkColumn(table: Table, column: string): string {
  if (!table.columns.has(column)) {
    throw new RestError(400, "42703", `column ${table.name}.${column} does not exist`);
  }
  return column;
}

/** Splits on commas outside parentheses and double quotes. */
function splitTopLevel(text: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let quoted = false;
  let current = "";
  for (let i = 0; i < text.length; i += 1) {
    const c = text[i]!;
    if (c === "\\" && quoted && i + 1 < text.length) {
      current += c + text[i + 1];
      i += 1;
      continue;
    }
    if (c === '"') quoted = !quoted;
    else if (!quoted && c === "(") depth += 1;
    else if (!quoted && c === ")") depth -= 1;
    if (c === "," && depth === 0 && !quoted) {
      parts.push(current);
      current = "";
    } else current += c;
  }
  if (quoted || depth !== 0) throw parseError(text, "Unbalanced quotes or parentheses");
  parts.push(current);
  return parts;
}

function unquote(value: string): string {
  const trimmed = value.trim();
  if (trimmed.length >= 2 && trimmed.startsWith('"') && trimmed.endsWith('"')) {
    return trimmed.slice(1, -1).replace(/\\(.)/g, "$1");
  }
  return trimmed;
}

/** "op.value" or "not.op.value" for one column. */
function parseCondition(table: Table, column: string, text: string): Filter {
  let rest = text;
  let negated = false;
  if (rest.startsWith("not.")) {
    negated = true;
    rest = rest.slice(4);
  }
  const dot = rest.indexOf(".");
  const op = dot < 0 ? rest : rest.slice(0, dot);
  if (!OPERATORS.has(op) || dot < 0) throw parseError(text, `unknown or incomplete operator "${op}"`);
  checkColumn(table, column);
  const raw = rest.slice(dot + 1);
  if (op === "in") {
    if (!raw.startsWith("(") || !raw.endsWith(")")) throw parseError(text, "in. needs a list in parentheses");
    const inner = raw.slice(1, -1);
    const items = inner.trim() === "" ? [] : splitTopLevel(inner).map(unquote);
    return { kind: "op", column, op, value: items, negated };
  }
  if (op === "is") {
    if (!IS_VALUES.has(raw.toLowerCase()))
      throw parseError(text, `is. takes null, not_null, true, false or unknown, not "${raw}"`);
    return { kind: "op", column, op, value: raw.toLowerCase(), negated };
  }
  const value = op === "like" || op === "ilike" ? raw.replace(/\*/g, "%") : raw;
  return { kind: "op", column, op, value, negated };
}

/** The inside of or=(…) / and=(…): "col.op.value" items and nested groups. */
function parseGroup(table: Table, join: "and" | "or", inner: string, negated: boolean): Filter {
  const items = splitTopLevel(inner).map((part): Filter => {
    const item = part.trim();
    const nested = item.match(/^(not\.)?(and|or)\((.*)\)$/s);
    if (nested) return parseGroup(table, nested[2] as "and" | "or", nested[3]!, nested[1] !== undefined);
    const dot = item.indexOf(".");
    if (dot <= 0) throw parseError(item, "expected column.operator.value");
    return parseCondition(table, item.slice(0, dot), item.slice(dot + 1));
  });
  return { kind: "group", join, items, negated };
}

function parseSelect(table: Table, text: string): SelectItem[] | null {
  const items = splitTopLevel(text)
    .map((part) => part.trim())
    .filter((part) => part !== "");
  if (items.length === 0 || items.includes("*")) {
    if (items.length > 1) throw parseError(text, "* cannot be combined with other columns");
    return null;
  }
  return items.map((item) => {
    if (item.includes("(")) {
      throw new RestError(400, "PGRST200", `Could not find a relationship for '${item}' in the schema cache`);
    }
    const colon = item.indexOf(":");
    const column = colon < 0 ? item : item.slice(colon + 1);
    const alias = colon < 0 ? item : item.slice(0, colon);
    if (alias === "" || column === "") throw parseError(text, "empty alias or column");
    return { column: checkColumn(table, unquote(column)), alias: unquote(alias) };
  });
}

function parseOrder(table: Table, text: string): OrderTerm[] {
  return text.split(",").map((term) => {
    const [column = "", ...modifiers] = term.trim().split(".");
    checkColumn(table, column);
    const order: OrderTerm = { column, descending: false, nulls: null };
    for (const modifier of modifiers) {
      if (modifier === "asc") order.descending = false;
      else if (modifier === "desc") order.descending = true;
      else if (modifier === "nullsfirst") order.nulls = "first";
      else if (modifier === "nullslast") order.nulls = "last";
      else throw parseError(term, `unknown order modifier "${modifier}"`);
    }
    return order;
  });
}

function parseCount(name: string, text: string): number {
  if (!/^\d{1,9}$/.test(text))
    throw new RestError(400, "PGRST100", `"${name}" must be a whole number, got "${text}"`);
  return Number(text);
}

function parseColumnList(table: Table, text: string): string[] {
  return splitTopLevel(text).map((item) => checkColumn(table, unquote(item)));
}

export function parseQuery(table: Table, params: URLSearchParams): ParsedQuery {
  const query: ParsedQuery = {
    select: null,
    filters: [],
    order: [],
    limit: null,
    offset: null,
    on_conflict: null,
    columns: null,
  };
  for (const [name, value] of params) {
    if (name === "apikey") continue; // the key may ride in the query; it is no filter
    if (RESERVED.has(name)) {
      if (name === "select") query.select = parseSelect(table, value);
      else if (name === "order") query.order = parseOrder(table, value);
      else if (name === "limit") query.limit = parseCount(name, value);
      else if (name === "offset") query.offset = parseCount(name, value);
      else if (name === "on_conflict") query.on_conflict = parseColumnList(table, value);
      else if (name === "columns") query.columns = parseColumnList(table, value);
      continue;
    }
    const group = name.match(/^(not\.)?(and|or)$/);
    if (group) {
      if (!value.startsWith("(") || !value.endsWith(")"))
        throw parseError(value, `${name} needs a list in parentheses`);
      query.filters.push(
        parseGroup(table, group[2] as "and" | "or", value.slice(1, -1), group[1] !== undefined),
      );
      continue;
    }
    query.filters.push(parseCondition(table, name, value));
  }
  return query;
}

const COMPARISON: Record<string, string> = { eq: "=", neq: "<>", gt: ">", gte: ">=", lt: "<", lte: "<=" };

/** A WHERE clause with its values appended to `params` as $n placeholders. */
export function whereClause(table: Table, filters: Filter[], params: unknown[]): string {
  if (filters.length === 0) return "";
  return ` WHERE ${filters.map((filter) => condition(table, filter, params)).join(" AND ")}`;
}

function condition(table: Table, filter: Filter, params: unknown[]): string {
  let sql: string;
  if (filter.kind === "group") {
    sql =
      filter.items.length === 0
        ? "TRUE"
        : `(${filter.items.map((item) => condition(table, item, params)).join(` ${filter.join.toUpperCase()} `)})`;
  } else {
    const column = quoteIdent(filter.column);
    const type = table.columns.get(filter.column)!.type;
    if (filter.op === "is") {
      const test = {
        null: "IS NULL",
        not_null: "IS NOT NULL",
        true: "IS TRUE",
        false: "IS FALSE",
        unknown: "IS UNKNOWN",
      }[filter.value as string];
      sql = `${column} ${test}`;
    } else if (filter.op === "in") {
      params.push(filter.value);
      sql = `${column} = ANY ($${params.length}::text[]::${type}[])`;
    } else if (filter.op === "like" || filter.op === "ilike") {
      params.push(filter.value);
      sql = `${column}::text ${filter.op === "like" ? "LIKE" : "ILIKE"} $${params.length}`;
    } else {
      params.push(filter.value);
      sql = `${column} ${COMPARISON[filter.op]} $${params.length}::${type}`;
    }
  }
  return filter.negated ? `NOT (${sql})` : sql;
}

export function orderClause(order: OrderTerm[]): string {
  if (order.length === 0) return "";
  return ` ORDER BY ${order
    .map(
      (term) =>
        `${quoteIdent(term.column)} ${term.descending ? "DESC" : "ASC"}${term.nulls ? ` NULLS ${term.nulls.toUpperCase()}` : ""}`,
    )
    .join(", ")}`;
}

export function selectList(select: SelectItem[] | null): string {
  if (select === null) return "*";
  return select.map((item) => `${quoteIdent(item.column)} AS ${quoteIdent(item.alias)}`).join(", ");
}
