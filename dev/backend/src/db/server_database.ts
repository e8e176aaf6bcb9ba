// A PostgreSQL server through node-postgres: a pool for requests, and one
// dedicated connection that stays open for LISTEN.
import pg from "pg";
import { TYPE_PARSERS, type Database, type QueryResult, type Row, type Sql } from "./database.ts";

const types = {
  getTypeParser(oid: number, format?: string) {
    const parser = TYPE_PARSERS[oid];
    if (parser && format !== "binary") return parser;
    return pg.types.getTypeParser(oid, format as "text");
  },
};

function wrap(client: pg.Pool | pg.PoolClient): Sql {
  return {
    async query<T extends Row>(text: string, params: unknown[] = []): Promise<QueryResult<T>> {
      const result = await client.query<T>({ text, values: params, types });
      return { rows: result.rows, affected: result.rowCount ?? 0 };
    },
    async exec(text: string): Promise<void> {
      // The simple protocol accepts several statements in one go.
      await client.query(text);
    },
  };
}

/** The address without its password, for logs. */
function describe(url: string): string {
  try {
    const parsed = new URL(url);
    if (parsed.password) parsed.password = "***";
    return parsed.toString();
  } catch {
    return "PostgreSQL server";
  }
}

export async function openServerDatabase(url: string): Promise<Database> {
  const pool = new pg.Pool({ connectionString: url, max: 10 });
  // An idle client that loses its server must not take the process down.
  pool.on("error", (error) => process.stderr.write(`[backend] database connection lost: ${error.message}\n`));
  const plain = wrap(pool);
  await plain.query("SELECT 1");
  let listener: pg.Client | null = null;
  const handlers = new Map<string, Set<(payload: string) => void>>();
  return {
    kind: "postgres",
    description: `PostgreSQL ${describe(url)}`,
    query: plain.query,
    exec: plain.exec,
    async transaction(work) {
      const client = await pool.connect();
      try {
        await client.query("BEGIN");
        const result = await work(wrap(client));
        await client.query("COMMIT");
        return result;
      } catch (error) {
        await client.query("ROLLBACK").catch(() => undefined);
        throw error;
      } finally {
        client.release();
      }
    },
    async listen(channel, onNotify) {
      if (!listener) {
        listener = new pg.Client({ connectionString: url });
        listener.on("error", (error) =>
          process.stderr.write(`[backend] notification connection lost: ${error.message}\n`),
        );
        listener.on("notification", (message) => {
          for (const handler of handlers.get(message.channel) ?? []) handler(message.payload ?? "");
        });
        await listener.connect();
      }
      let set = handlers.get(channel);
      if (!set) {
        set = new Set();
        handlers.set(channel, set);
        // Channel names are the stand-in's own constants, never input.
        await listener.query(`LISTEN "${channel.replace(/"/g, '""')}"`);
      }
      set.add(onNotify);
      return async () => {
        set.delete(onNotify);
      };
    },
    async close() {
      await listener?.end().catch(() => undefined);
      await pool.end();
    },
  };
}
