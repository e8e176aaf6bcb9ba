// `npm run bench`: 1,000 REST reads and 1,000 upserts of a 20 KB
// interview_sessions record over HTTP, one at a time, against a fresh
// stand-in (PGlite in a temporary folder, or the server named by
// HALCYRA_DEV_DATABASE_URL). The reference, measured in the same run, is a
// REST call that is answered without touching the database.
import { randomUUID } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { performance } from "node:perf_hooks";
import { startBackend } from "../src/server.ts";
import { DEV_ANON_KEY, loadSettings } from "../src/settings.ts";

const ROUNDS = 1000;
const WARM_UP = 50;

function summary(samples: number[]) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q: number) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
  return { median: at(0.5), p95: at(0.95) };
}

async function timed(rounds: number, request: (i: number) => Promise<Response>): Promise<number[]> {
  const samples: number[] = [];
  for (let i = 0; i < rounds + WARM_UP; i += 1) {
    const started = performance.now();
    const response = await request(i);
    await response.arrayBuffer();
    if (!response.ok && response.status !== 404) throw new Error(`request failed: ${response.status}`);
    if (i >= WARM_UP) samples.push(performance.now() - started);
  }
  return samples;
}

function record(id: string, user_id: string, version: number) {
  // About 20 KB of turns, as a session of a dozen cues serialises.
  const turns = Array.from({ length: 12 }, (_, n) => ({
    id: `turn-${n}`,
    source: "hotkey",
    interviewerText: `Question ${n} of version ${version}: ${"how would you design it ".repeat(12)}`,
    aiAnswer: "A cue with some structure and detail. ".repeat(36),
    timestamp: new Date(1766188800000 + n * 60000).toISOString(),
  }));
  return { id, user_id, turns, status: "active", updated_at: new Date().toISOString() };
}

async function main(): Promise<void> {
  const dir = mkdtempSync(join(tmpdir(), "halcyra-bench-"));
  const settings = loadSettings({
    ...process.env,
    PORT: "0",
    HALCYRA_DEV_DB: join(dir, "db"),
    HALCYRA_DEV_AUTOCONFIRM: "1",
  });
  const running = await startBackend(settings);
  try {
    const signup = await fetch(`${running.url}/auth/v1/signup`, {
      method: "POST",
      headers: { apikey: DEV_ANON_KEY, "content-type": "application/json" },
      body: JSON.stringify({ email: `bench-${process.pid}@example.test`, password: "secret1" }),
    });
    const session = (await signup.json()) as { access_token: string; user: { id: string } };
    const headers = {
      apikey: DEV_ANON_KEY,
      authorization: `Bearer ${session.access_token}`,
      "content-type": "application/json",
    };
    const id = randomUUID();
    const size = JSON.stringify(record(id, session.user.id, 0)).length;

    const reference = await timed(ROUNDS, () => fetch(`${running.url}/rest/v1/no_such_table`, { headers }));
    const upserts = await timed(ROUNDS, (i) =>
      fetch(`${running.url}/rest/v1/interview_sessions?on_conflict=id`, {
        method: "POST",
        headers: { ...headers, prefer: "resolution=merge-duplicates,return=minimal" },
        body: JSON.stringify(record(id, session.user.id, i)),
      }),
    );
    const reads = await timed(ROUNDS, () =>
      fetch(`${running.url}/rest/v1/interview_sessions?id=eq.${id}&select=*`, { headers }),
    );

    const ref = summary(reference);
    const line = (name: string, samples: number[]) => {
      const s = summary(samples);
      return `| ${name} | ${s.median.toFixed(2)} ms | ${s.p95.toFixed(2)} ms | ${(s.median / ref.median).toFixed(1)}× |`;
    };
    console.log(
      `database: ${running.backend.db.description}; record ${(size / 1024).toFixed(1)} KB; ${ROUNDS} requests each, one at a time`,
    );
    console.log("| request | median | p95 | median ÷ reference |");
    console.log("|---|---|---|---|");
    console.log(line("reference: REST call answered without the database", reference));
    console.log(line("upsert of the record (merge-duplicates, return=minimal)", upserts));
    console.log(line("read of the record by id (select=*)", reads));
  } finally {
    await running.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((error: unknown) => {
  console.error(error);
  process.exit(1);
});
