import assert from "node:assert/strict";
import { cpSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { listMigrations, migrate, openDatabase } from "../src/db/database.ts";

const MIGRATIONS = join(dirname(fileURLToPath(import.meta.url)), "..", "src", "db", "migrations");

test("reopening a database keeps its rows and applies only migrations it has not seen", () => {
  const dir = mkdtempSync(join(tmpdir(), "halcyra-migrations-"));
  try {
    const path = join(dir, "backend.sqlite");
    const first = openDatabase(path);
    first
      .prepare("INSERT INTO users (id, email, user_metadata, providers, created_at, updated_at) VALUES ('u1', 'a@b.test', '{}', '[]', 'now', 'now')")
      .run();
    first.close();

    const migrations_dir = join(dir, "migrations");
    cpSync(MIGRATIONS, migrations_dir, { recursive: true });
    writeFileSync(join(migrations_dir, "9999_extra.sql"), "ALTER TABLE users ADD COLUMN nickname TEXT;");
    const reopened = openDatabase(path);
    assert.deepEqual(migrate(reopened, listMigrations(migrations_dir)), ["9999_extra"]);
    assert.deepEqual(migrate(reopened, listMigrations(migrations_dir)), []);
    assert.equal((reopened.prepare("SELECT email FROM users WHERE id = 'u1'").get() as { email: string }).email, "a@b.test");
    reopened.close();
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test("a failing migration leaves the database as it was", () => {
  const dir = mkdtempSync(join(tmpdir(), "halcyra-migrations-"));
  try {
    writeFileSync(join(dir, "0001_ok.sql"), "CREATE TABLE a (x INTEGER);");
    writeFileSync(join(dir, "0002_broken.sql"), "CREATE TABLE b (y INTEGER); INSERT INTO missing VALUES (1);");
    const db = openDatabase(":memory:");
    assert.throws(() => migrate(db, listMigrations(dir)), /no such table: missing/);
    const tables = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('a', 'b')").all();
    assert.deepEqual(tables, [{ name: "a" }]);
    assert.throws(() => migrate(db, listMigrations(dir)), /no such table: missing/, "the broken one is retried, not skipped");
    db.close();
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
