// Starts the real `npm start` entry point on a free port with a fresh
// database, as the UI's browser tests and scripts do, or the same server in
// this process where a test needs to look into the database.
//
// The database is PGlite in a fresh folder (copied from a migrated template,
// made once per schema, so each start skips initdb), or, when
// HALCYRA_TEST_DATABASE_URL names a PostgreSQL server, a fresh database on it.
import { spawn, type ChildProcess } from "node:child_process";
import { createHash } from "node:crypto";
import { cpSync, existsSync, mkdtempSync, renameSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import pg from "pg";
import type { Database } from "../../src/db/database.ts";
import { openEmbeddedDatabase } from "../../src/db/embedded_database.ts";
import { allMigrations, migrate } from "../../src/db/migrate.ts";
import { startBackend } from "../../src/server.ts";
import { DEV_ANON_KEY, loadSettings } from "../../src/settings.ts";

const PACKAGE_DIR = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

export interface BackendProcess {
  url: string;
  stop(): Promise<void>;
}

export interface ChildBackend extends BackendProcess {
  /** What the process wrote to standard error so far: its log. */
  stderr(): string;
}

export interface InProcessBackend extends BackendProcess {
  /** The backend's own database connection, as the server's superuser (no row security). */
  db: Database;
}

interface DatabaseLocation {
  env: Record<string, string>;
  remove(): Promise<void>;
}

async function templateFolder(): Promise<string> {
  const hash = createHash("sha256");
  for (const migration of allMigrations()) hash.update(migration.version).update(migration.sql);
  const folder = join(tmpdir(), `halcyra-backend-template-${hash.digest("hex").slice(0, 16)}`);
  if (existsSync(folder)) return folder;
  const building = mkdtempSync(join(tmpdir(), "halcyra-backend-template-building-"));
  const db = await openEmbeddedDatabase(building);
  await migrate(db);
  await db.close();
  try {
    renameSync(building, folder);
  } catch {
    // Another test file made it meanwhile.
    rmSync(building, { recursive: true, force: true });
  }
  return folder;
}

let database_counter = 0;

function databaseUrl(server: string, name: string): string {
  const url = new URL(server);
  url.pathname = `/${name}`;
  return url.toString();
}

/** A migrated template database on the server, made once (under a lock) for every test process. */
async function serverTemplate(admin: pg.Client, server: string): Promise<string> {
  const hash = createHash("sha256");
  for (const migration of allMigrations()) hash.update(migration.version).update(migration.sql);
  const name = `halcyra_template_${hash.digest("hex").slice(0, 12)}`;
  await admin.query("SELECT pg_advisory_lock(4242)");
  try {
    const { rows } = await admin.query("SELECT 1 FROM pg_database WHERE datname = $1", [name]);
    if (rows.length === 0) {
      await admin.query(`CREATE DATABASE ${name}`);
      const { openServerDatabase } = await import("../../src/db/server_database.ts");
      const db = await openServerDatabase(databaseUrl(server, name));
      await migrate(db);
      await db.close();
    }
  } finally {
    await admin.query("SELECT pg_advisory_unlock(4242)");
  }
  return name;
}

async function freshDatabase(): Promise<DatabaseLocation> {
  const server = process.env.HALCYRA_TEST_DATABASE_URL;
  if (server) {
    database_counter += 1;
    const name = `halcyra_test_${process.pid}_${database_counter}`;
    const admin = new pg.Client({ connectionString: server });
    await admin.connect();
    try {
      const template = await serverTemplate(admin, server);
      await admin.query(`CREATE DATABASE ${name} TEMPLATE ${template}`);
    } finally {
      await admin.end();
    }
    return {
      env: { HALCYRA_DEV_DATABASE_URL: databaseUrl(server, name) },
      async remove() {
        const cleanup = new pg.Client({ connectionString: server });
        await cleanup.connect();
        await cleanup.query(`DROP DATABASE IF EXISTS ${name} WITH (FORCE)`);
        await cleanup.end();
      },
    };
  }
  const dir = mkdtempSync(join(tmpdir(), "halcyra-backend-test-"));
  const path = join(dir, "db");
  cpSync(await templateFolder(), path, { recursive: true });
  return {
    env: { HALCYRA_DEV_DB: path, HALCYRA_DEV_DATABASE_URL: "" },
    remove: async () => rmSync(dir, { recursive: true, force: true }),
  };
}

/** A migrated database of its own, opened here, for tests of the database layer. */
export async function openFreshDatabase(): Promise<{ db: Database; remove(): Promise<void> }> {
  const location = await freshDatabase();
  const settings = loadSettings({ ...process.env, ...location.env });
  const { openDatabase } = await import("../../src/db/database.ts");
  const db = await openDatabase(settings);
  await migrate(db);
  return {
    db,
    async remove() {
      await db.close();
      await location.remove();
    },
  };
}

export async function startBackendProcess(env: Record<string, string> = {}): Promise<ChildBackend> {
  const database = await freshDatabase();
  const child: ChildProcess = spawn(process.execPath, ["--import", "tsx", "src/main.ts"], {
    cwd: PACKAGE_DIR,
    env: { ...process.env, PORT: "0", ...database.env, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr!.on("data", (chunk: Buffer) => (stderr += chunk.toString()));
  const url = await new Promise<string>((resolve, reject) => {
    let stdout = "";
    const timer = setTimeout(() => reject(new Error(`backend did not start in 60 s:\n${stderr}`)), 60000);
    child.stdout!.on("data", (chunk: Buffer) => {
      stdout += chunk.toString();
      const match = stdout.match(/^LISTENING (http:\/\/127\.0\.0\.1:\d+)$/m);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]!);
      }
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`backend exited with ${code} before listening:\n${stderr}`));
    });
  });
  return {
    url,
    stderr: () => stderr,
    stop: async () => {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once("exit", resolve));
        child.kill("SIGTERM");
        await exited;
      }
      await database.remove();
    },
  };
}

/** The same server in this process, with its database handle for checks. */
export async function startInProcess(env: Record<string, string> = {}): Promise<InProcessBackend> {
  const database = await freshDatabase();
  const running = await startBackend(loadSettings({ ...process.env, PORT: "0", ...database.env, ...env }));
  return {
    url: running.url,
    db: running.backend.db,
    stop: async () => {
      await running.close();
      await database.remove();
    },
  };
}

export interface CallOptions {
  method?: string;
  body?: unknown;
  /** Bearer token; the anon key when absent, as the UI sends when signed out. */
  token?: string;
  headers?: Record<string, string>;
  apikey?: string | null;
}

export interface CallResult {
  status: number;
  headers: Headers;
  body: any;
}

export async function call(base: string, path: string, options: CallOptions = {}): Promise<CallResult> {
  const headers: Record<string, string> = { ...options.headers };
  if (options.apikey !== null) headers.apikey = options.apikey ?? DEV_ANON_KEY;
  headers.authorization = `Bearer ${options.token ?? DEV_ANON_KEY}`;
  if (options.body !== undefined) headers["content-type"] = "application/json";
  const response = await fetch(base + path, {
    method: options.method ?? (options.body === undefined ? "GET" : "POST"),
    headers,
    body: options.body === undefined ? undefined : JSON.stringify(options.body),
    redirect: "manual",
  });
  const text = await response.text();
  let body: unknown = text;
  try {
    body = text === "" ? null : JSON.parse(text);
  } catch {
    // not JSON: keep the text
  }
  return { status: response.status, headers: response.headers, body };
}

export function action(base: string, name: string, body: unknown, token?: string, endpoint = "app-api") {
  return call(base, `/functions/v1/${endpoint}`, { body, token, headers: { "x-app-action": name } });
}

let counter = 0;
export function uniqueEmail(tag: string): string {
  counter += 1;
  return `${tag}.${process.pid}.${counter}@example.test`;
}

export function claimsOf(jwt: string): Record<string, unknown> {
  return JSON.parse(Buffer.from(jwt.split(".")[1]!, "base64url").toString("utf8"));
}

/** A client of the hosted backend's own JavaScript library, pointed at the stand-in. */
export async function supabaseClient(
  url: string,
  key: string = DEV_ANON_KEY,
  vsn: "1.0.0" | "2.0.0" = "1.0.0",
) {
  const { createClient } = await import("@supabase/supabase-js");
  const { WebSocket } = await import("ws");
  return createClient(url, key, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket as never, vsn } as never,
  });
}

/** Resolves when `check` holds, polling; rejects after `ms`. */
export async function eventually<T>(check: () => T | undefined, ms = 5000): Promise<T> {
  const until = Date.now() + ms;
  for (;;) {
    const value = check();
    if (value !== undefined) return value;
    if (Date.now() > until) throw new Error("timed out waiting");
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}
