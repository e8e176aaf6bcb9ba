// The stand-in's PostgreSQL, embedded (PGlite) or a server (node-postgres),
// behind one small interface: queries with bound parameters, transactions
// that run on one connection, and LISTEN. Schema changes come from plain SQL
// files applied once each, in order (see migrate.ts).
import type { Settings } from "../settings.ts";

export type Row = Record<string, unknown>;

export interface QueryResult<T extends Row = Row> {
  rows: T[];
  /** Rows an INSERT, UPDATE or DELETE touched. */
  affected: number;
}

/** One connection's worth of work: a whole database, or the inside of a transaction. */
export interface Sql {
  query<T extends Row = Row>(text: string, params?: unknown[]): Promise<QueryResult<T>>;
  /** Runs several statements without parameters (migrations). */
  exec(text: string): Promise<void>;
}

export interface Database extends Sql {
  /** Commits when `work` resolves, rolls back when it throws. */
  transaction<T>(work: (tx: Sql) => Promise<T>): Promise<T>;
  /** Calls `onNotify` for every NOTIFY on the channel; resolves to the function that stops it. */
  listen(channel: string, onNotify: (payload: string) => void): Promise<() => Promise<void>>;
  close(): Promise<void>;
  /** "pglite" or "postgres", for the start-up log. */
  readonly kind: string;
  /** Where the data lives, without any password. */
  readonly description: string;
}

/** An error the database raised, with its SQLSTATE and the parts the REST layer passes on. */
export interface DatabaseError {
  code: string;
  message: string;
  detail?: string | null;
  hint?: string | null;
}

export function isDatabaseError(error: unknown): error is Error & DatabaseError {
  return (
    error instanceof Error &&
    typeof (error as unknown as { code?: unknown }).code === "string" &&
    /^[0-9A-Z]{5}$/.test((error as unknown as { code: string }).code)
  );
}

// Both drivers hand back the same JavaScript values: times as ISO 8601
// texts, 64-bit integers and numerics as numbers.
export const TYPE_PARSERS: Record<number, (text: string) => unknown> = {
  20: Number, // int8
  1700: Number, // numeric
  1114: (text) => new Date(`${text.replace(" ", "T")}Z`).toISOString(), // timestamp
  1184: (text) => new Date(text.replace(" ", "T").replace(/([+-]\d\d)$/, "$1:00")).toISOString(), // timestamptz
  1082: (text) => text, // date
};

export async function openDatabase(settings: Settings): Promise<Database> {
  if (settings.database_url) {
    const { openServerDatabase } = await import("./server_database.ts");
    return openServerDatabase(settings.database_url);
  }
  const { openEmbeddedDatabase } = await import("./embedded_database.ts");
  return openEmbeddedDatabase(settings.database_path);
}
