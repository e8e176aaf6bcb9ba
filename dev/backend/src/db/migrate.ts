// Applies the schema files in order, each once, each in its own transaction,
// and records them in halcyra_migrations.applied. An advisory lock keeps two
// processes that share a server from applying the same file twice.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Database } from "./database.ts";

const HERE = dirname(fileURLToPath(import.meta.url));
/** The stand-in's own auth schema and roles: a hosted project has these already. */
export const STANDIN_DIR = join(HERE, "standin");
/** The application's schema: plain SQL that applies to a hosted project as well. */
export const MIGRATIONS_DIR = join(HERE, "migrations");
/** The stand-in's realtime triggers on the application's tables. */
export const STANDIN_AFTER_DIR = join(HERE, "standin_after");

const MIGRATION_NAME = /^(\d{4})_[a-z0-9_]+\.sql$/;
const LOCK_KEY = 7_424_242;

export interface Migration {
  version: string;
  sql: string;
}

export function listMigrations(dir: string, prefix = ""): Migration[] {
  return readdirSync(dir)
    .filter((name) => MIGRATION_NAME.test(name))
    .sort()
    .map((name) => ({
      version: prefix + name.replace(/\.sql$/, ""),
      sql: readFileSync(join(dir, name), "utf8"),
    }));
}

export function allMigrations(): Migration[] {
  return [
    ...listMigrations(STANDIN_DIR, "standin/"),
    ...listMigrations(MIGRATIONS_DIR),
    ...listMigrations(STANDIN_AFTER_DIR, "standin_after/"),
  ];
}

/** Applies what has not been applied yet; answers the versions it applied. */
export async function migrate(db: Database, migrations: Migration[] = allMigrations()): Promise<string[]> {
  await db.transaction(async (tx) => {
    await tx.query("SELECT pg_advisory_xact_lock($1)", [LOCK_KEY]);
    await tx.exec(`CREATE SCHEMA IF NOT EXISTS halcyra_migrations;
      CREATE TABLE IF NOT EXISTS halcyra_migrations.applied (version text PRIMARY KEY, applied_at timestamptz NOT NULL DEFAULT now());`);
  });
  const newly: string[] = [];
  for (const migration of migrations) {
    const applied = await db.transaction(async (tx) => {
      await tx.query("SELECT pg_advisory_xact_lock($1)", [LOCK_KEY]);
      const seen = await tx.query("SELECT 1 FROM halcyra_migrations.applied WHERE version = $1", [
        migration.version,
      ]);
      if (seen.rows.length) return false;
      await tx.exec(migration.sql);
      await tx.query("INSERT INTO halcyra_migrations.applied (version) VALUES ($1)", [migration.version]);
      return true;
    });
    if (applied) newly.push(migration.version);
  }
  return newly;
}
