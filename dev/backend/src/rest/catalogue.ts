// What the REST layer may name: the public schema's tables, their columns and
// keys, and its functions, read from the database's own catalogue. Every
// identifier in a generated statement comes from here, never from a request.
import type { Database } from "../db/database.ts";

export interface Column {
  name: string;
  /** The declared type as SQL spells it ("uuid", "timestamp with time zone"). */
  type: string;
}

export interface Table {
  name: string;
  columns: Map<string, Column>;
  primary_key: string[];
}

export interface FunctionInfo {
  name: string;
  args: { name: string; type: string }[];
  /** How many of the last arguments have defaults. */
  defaults: number;
  returns: string;
  returns_set: boolean;
}

export interface Catalogue {
  tables: Map<string, Table>;
  functions: Map<string, FunctionInfo>;
}

export function quoteIdent(name: string): string {
  return `"${name.replace(/"/g, '""')}"`;
}

export async function loadCatalogue(db: Database): Promise<Catalogue> {
  const columns = await db.query<{ table_name: string; column_name: string; type: string }>(
    `SELECT c.relname AS table_name, a.attname AS column_name, format_type(a.atttypid, a.atttypmod) AS type
     FROM pg_class c
     JOIN pg_namespace n ON n.oid = c.relnamespace
     JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
     WHERE n.nspname = 'public' AND c.relkind IN ('r', 'v', 'p')
     ORDER BY c.relname, a.attnum`,
  );
  const keys = await db.query<{ table_name: string; columns: string }>(
    `SELECT c.relname AS table_name, string_agg(a.attname, ',' ORDER BY a.attnum) AS columns
     FROM pg_index i
     JOIN pg_class c ON c.oid = i.indrelid
     JOIN pg_namespace n ON n.oid = c.relnamespace
     JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = ANY (i.indkey)
     WHERE n.nspname = 'public' AND i.indisprimary
     GROUP BY c.relname`,
  );
  const functions = await db.query<{
    name: string;
    arg_names: string;
    arg_types: string;
    defaults: number;
    returns: string;
    returns_set: boolean;
  }>(
    `SELECT p.proname AS name,
            coalesce(array_to_string(p.proargnames, ','), '') AS arg_names,
            coalesce((SELECT string_agg(format_type(t, NULL), ',' ORDER BY ord)
                      FROM unnest(p.proargtypes::oid[]) WITH ORDINALITY AS u (t, ord)), '') AS arg_types,
            p.pronargdefaults AS defaults,
            format_type(p.prorettype, NULL) AS returns,
            p.proretset AS returns_set
     FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
     WHERE n.nspname = 'public' AND p.prokind = 'f'`,
  );

  const tables = new Map<string, Table>();
  for (const row of columns.rows) {
    let table = tables.get(row.table_name);
    if (!table) {
      table = { name: row.table_name, columns: new Map(), primary_key: [] };
      tables.set(row.table_name, table);
    }
    table.columns.set(row.column_name, { name: row.column_name, type: row.type });
  }
  for (const row of keys.rows) {
    const table = tables.get(row.table_name);
    if (table) table.primary_key = row.columns.split(",");
  }
  const by_name = new Map<string, FunctionInfo>();
  for (const row of functions.rows) {
    const names = row.arg_names === "" ? [] : row.arg_names.split(",");
    const types = row.arg_types === "" ? [] : row.arg_types.split(",");
    by_name.set(row.name, {
      name: row.name,
      args: types.map((type, index) => ({ name: names[index] ?? "", type })),
      defaults: Number(row.defaults),
      returns: row.returns,
      returns_set: row.returns_set,
    });
  }
  return { tables, functions: by_name };
}
