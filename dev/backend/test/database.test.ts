import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { allMigrations, listMigrations, migrate } from "../src/db/migrate.ts";
import { openFreshDatabase } from "./support/backend_process.ts";

test("migrating again applies only the files not seen yet, and keeps the rows", async () => {
  const { db, remove } = await openFreshDatabase();
  const dir = mkdtempSync(join(tmpdir(), "halcyra-migrations-"));
  try {
    assert.deepEqual(await migrate(db), [], "a migrated database needs nothing");
    await db.query(
      "INSERT INTO auth.users (id, email) VALUES ('00000000-0000-4000-8000-000000000001', 'a@b.test')",
    );
    writeFileSync(join(dir, "9999_extra.sql"), "ALTER TABLE public.user_profiles ADD COLUMN nickname text;");
    const extra = [...allMigrations(), ...listMigrations(dir)];
    assert.deepEqual(await migrate(db, extra), ["9999_extra"]);
    assert.deepEqual(await migrate(db, extra), []);
    const { rows } = await db.query(
      "SELECT email FROM auth.users WHERE id = '00000000-0000-4000-8000-000000000001'",
    );
    assert.equal(rows[0]!.email, "a@b.test");
  } finally {
    rmSync(dir, { recursive: true, force: true });
    await remove();
  }
});

test("a failing migration leaves the database as it was, and is retried next time", async () => {
  const { db, remove } = await openFreshDatabase();
  const dir = mkdtempSync(join(tmpdir(), "halcyra-migrations-"));
  try {
    writeFileSync(join(dir, "0001_ok.sql"), "CREATE TABLE public.mig_a (x integer);");
    writeFileSync(
      join(dir, "0002_broken.sql"),
      "CREATE TABLE public.mig_b (y integer); INSERT INTO missing VALUES (1);",
    );
    const list = listMigrations(dir, "t/");
    await assert.rejects(migrate(db, list), /relation "missing" does not exist/);
    const { rows } = await db.query(
      "SELECT relname FROM pg_class WHERE relname IN ('mig_a', 'mig_b') ORDER BY relname",
    );
    assert.deepEqual(rows, [{ relname: "mig_a" }]);
    await assert.rejects(
      migrate(db, list),
      /relation "missing" does not exist/,
      "the broken one is retried, not skipped",
    );
  } finally {
    rmSync(dir, { recursive: true, force: true });
    await remove();
  }
});
