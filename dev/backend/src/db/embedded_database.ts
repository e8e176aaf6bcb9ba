// PGlite: PostgreSQL compiled to WebAssembly, in this process. One connection,
// so transactions and queries are serialised by PGlite itself.
import { mkdirSync } from "node:fs";
import { PGlite, type Transaction } from "@electric-sql/pglite";
import { TYPE_PARSERS, type Database, type QueryResult, type Row, type Sql } from "./database.ts";

function wrap(target: PGlite | Transaction): Sql {
  return {
    async query<T extends Row>(text: string, params: unknown[] = []): Promise<QueryResult<T>> {
      const result = await target.query<T>(text, params, { parsers: TYPE_PARSERS });
      return { rows: result.rows, affected: result.affectedRows ?? 0 };
    },
    async exec(text: string): Promise<void> {
      await target.exec(text);
    },
  };
}

export async function openEmbeddedDatabase(path: string): Promise<Database> {
  const memory = path === ":memory:";
  if (!memory) mkdirSync(path, { recursive: true });
  const db = memory ? new PGlite() : new PGlite(path);
  await db.waitReady;
  const plain = wrap(db);
  return {
    kind: "pglite",
    description: memory ? "PGlite in memory" : `PGlite ${path}`,
    query: plain.query,
    exec: plain.exec,
    transaction: (work) => db.transaction((tx) => work(wrap(tx))),
    async listen(channel, onNotify) {
      const stop = await db.listen(channel, onNotify);
      return () => stop();
    },
    close: () => db.close(),
  };
}
