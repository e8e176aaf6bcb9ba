import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { randomUUID } from "node:crypto";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import { DEFAULT_SCRIPT } from "../../speech/src/script.ts";
import { DEV_ANON_KEY, SPEECH_REFUSALS } from "../src/settings.ts";
import {
  action,
  call,
  startInProcess,
  uniqueEmail,
  type InProcessBackend,
} from "./support/backend_process.ts";

async function signUp(backend: InProcessBackend, data: Record<string, unknown> = {}) {
  const email = uniqueEmail("acct");
  const answer = await call(backend.url, "/auth/v1/signup", { body: { email, password: "secret1", data } });
  return {
    email,
    id: answer.body.user.id as string,
    token: answer.body.access_token as string,
    refresh_token: answer.body.refresh_token as string,
  };
}

/** 16 kHz mono 16-bit WAV: `bursts` tones of 400 ms, each followed by 800 ms of silence. */
function wav(bursts: number): Buffer {
  const rate = 16000;
  const samples: number[] = [];
  for (let b = 0; b < bursts; b += 1) {
    for (let i = 0; i < rate * 0.4; i += 1)
      samples.push(Math.round(Math.sin((2 * Math.PI * 440 * i) / rate) * 12000));
    for (let i = 0; i < rate * 0.8; i += 1) samples.push(0);
  }
  const data = Buffer.alloc(samples.length * 2);
  samples.forEach((s, i) => data.writeInt16LE(s, i * 2));
  const head = Buffer.alloc(44);
  head.write("RIFF", 0, "latin1");
  head.writeUInt32LE(36 + data.length, 4);
  head.write("WAVEfmt ", 8, "latin1");
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write("data", 36, "latin1");
  head.writeUInt32LE(data.length, 40);
  return Buffer.concat([head, data]);
}

describe("account deletion", () => {
  let backend: InProcessBackend;
  before(async () => (backend = await startInProcess({ HALCYRA_DEV_AUTOCONFIRM: "1" })));
  after(() => backend.stop());

  const USER_TABLES = [
    "public.interview_sessions",
    "public.user_profiles",
    "public.session_feedback",
    "public.client_latency_marks",
    "public.support_tickets",
    "public.ticket_messages",
    "public.telemetry_events",
    "public.interview_modes",
    "auth.sessions",
    "auth.refresh_tokens",
  ];
  const rowsOf = async (user_id: string) => {
    const counts: Record<string, number> = {};
    for (const table of USER_TABLES) {
      counts[table] = (
        await backend.db.query(`SELECT count(*)::int AS n FROM ${table} WHERE user_id = $1`, [user_id])
      ).rows[0]!.n as number;
    }
    counts["auth.users"] = (
      await backend.db.query("SELECT count(*)::int AS n FROM auth.users WHERE id = $1", [user_id])
    ).rows[0]!.n as number;
    return counts;
  };

  test("removes every row of the account, signs it out everywhere, and leaves others alone", async () => {
    const user = await signUp(backend);
    const bystander = await signUp(backend);
    const session_id = randomUUID();
    for (const who of [user, bystander]) {
      const id = who === user ? session_id : randomUUID();
      await call(backend.url, "/rest/v1/interview_sessions", { body: { id, turns: [] }, token: who.token });
      await call(backend.url, "/rest/v1/user_profiles", { body: { full_name: "X" }, token: who.token });
      await call(backend.url, "/rest/v1/session_feedback", {
        body: {
          session_id: id,
          transcription_rating: 3,
          speed_rating: 3,
          relevance_rating: 3,
          personalization_rating: 3,
          overall_rating: 3,
        },
        token: who.token,
      });
      await call(backend.url, "/rest/v1/client_latency_marks", {
        body: { request_id: "r" },
        token: who.token,
      });
      await call(backend.url, "/rest/v1/rpc/user_create_ticket", {
        body: { p_subject: "s", p_message: "m" },
        token: who.token,
      });
      await call(backend.url, "/rest/v1/rpc/log_telemetry_event", {
        body: { p_event_type: "e" },
        token: who.token,
      });
      await action(
        backend.url,
        "mode.save",
        { name: "Mode", behavior_prompt: "b", is_active: true },
        who.token,
      );
    }
    // A second device of the same account.
    const other_device = await call(backend.url, "/auth/v1/token?grant_type=password", {
      body: { email: user.email, password: "secret1" },
    });
    const before_rows = await rowsOf(user.id);
    assert.ok(
      Object.values(before_rows).every((n) => n >= 1),
      JSON.stringify(before_rows),
    );

    const refusals: { body: Record<string, unknown>; token?: string; status: number }[] = [
      {
        body: { action: "delete", email: user.email, confirmation: "delete" },
        token: user.token,
        status: 400,
      },
      {
        body: { action: "delete", email: bystander.email, confirmation: "DELETE" },
        token: user.token,
        status: 400,
      },
      { body: { action: "delete", email: user.email, confirmation: "DELETE" }, status: 401 },
    ];
    for (const r of refusals) {
      const answer = await call(backend.url, "/functions/v1/account-privacy", {
        body: r.body,
        token: r.token,
      });
      assert.equal(answer.status, r.status);
      assert.equal(answer.body.ok, false);
      assert.ok(answer.body.error);
    }
    assert.deepEqual(await rowsOf(user.id), before_rows, "refused requests delete nothing");

    const deleted = await call(backend.url, "/functions/v1/account-privacy", {
      body: { action: "delete", email: user.email, confirmation: "DELETE" },
      token: user.token,
    });
    assert.deepEqual([deleted.status, deleted.body], [200, { ok: true, deleted: true }]);
    const after_rows = await rowsOf(user.id);
    assert.ok(
      Object.values(after_rows).every((n) => n === 0),
      JSON.stringify(after_rows),
    );
    for (const refresh_token of [user.refresh_token, other_device.body.refresh_token]) {
      const refreshed = await call(backend.url, "/auth/v1/token?grant_type=refresh_token", {
        body: { refresh_token },
      });
      assert.equal(refreshed.status, 400);
    }
    assert.equal((await call(backend.url, "/auth/v1/user", { token: user.token })).status, 403);
    const signin = await call(backend.url, "/auth/v1/token?grant_type=password", {
      body: { email: user.email, password: "secret1" },
    });
    assert.equal(signin.body.error_code, "invalid_credentials");
    assert.ok(
      Object.values(await rowsOf(bystander.id)).every((n) => n >= 1),
      "the other account keeps its rows",
    );
  });
});

describe("app actions the UI needs", () => {
  let backend: InProcessBackend;
  before(async () => (backend = await startInProcess({ HALCYRA_DEV_AUTOCONFIRM: "1" })));
  after(() => backend.stop());

  test("speech grants can be refused per account with each fatal code", async () => {
    for (const [code, status] of Object.entries(SPEECH_REFUSALS)) {
      const user = await signUp(backend, { dev_speech_refusal: code });
      for (const name of ["session.start", "speech.token"]) {
        const answer = await action(
          backend.url,
          name,
          { session_id: "s", run_id: "r" },
          user.token,
          "interview-proxy",
        );
        assert.deepEqual(
          [answer.status, answer.body.ok, answer.body.code],
          [status, false, code],
          `${code} ${name}`,
        );
        assert.equal(answer.body.error, undefined, "not the proxy's own expired-sign-in answer");
      }
    }
    const fine = await signUp(backend);
    const grant = await action(
      backend.url,
      "session.start",
      { session_id: "s", run_id: "r" },
      fine.token,
      "interview-proxy",
    );
    assert.equal(grant.body.ok, true);
    assert.equal(grant.body.data.max_session_ms, 3_600_000);
  });

  test("modes are saved, listed, activated and deleted per user", async () => {
    const user = await signUp(backend);
    const other = await signUp(backend);
    const sources = [
      { name: "resume.pdf", description: "When asked about past roles", content: "Ten years of Go" },
    ];
    const first = await action(
      backend.url,
      "mode.save",
      {
        name: "  System design ",
        behavior_prompt: "Be brief",
        answer_style: "structured",
        sources,
        is_active: true,
      },
      user.token,
    );
    assert.equal(first.body.ok, true);
    const mode = first.body.data.mode;
    assert.deepEqual(
      [mode.name, mode.prompt, mode.behavior_prompt, mode.answer_style, mode.is_active],
      ["System design", "Be brief", "Be brief", "structured", true],
    );
    assert.deepEqual(mode.sources[0], {
      name: "resume.pdf",
      filename: "resume.pdf",
      description: "When asked about past roles",
      use_when: "When asked about past roles",
      kind: "file",
      content: "Ten years of Go",
      text: "Ten years of Go",
    });
    const second = (
      await action(
        backend.url,
        "mode.save",
        { name: "Behavioral", answer_style: "star", is_active: true },
        user.token,
      )
    ).body.data.mode;
    let listed = (await action(backend.url, "mode.list", {}, user.token)).body.data;
    assert.deepEqual(
      listed.modes.map((m: { is_active: boolean }) => m.is_active),
      [false, true],
      "saving an active mode deactivates the other",
    );
    assert.equal(listed.active_mode.id, second.id);
    const activated = await action(backend.url, "mode.activate", { id: mode.id }, user.token);
    assert.equal(activated.body.data.mode.is_active, true);
    listed = (await action(backend.url, "mode.list", {}, user.token)).body.data;
    assert.equal(listed.active_mode.id, mode.id);

    assert.deepEqual((await action(backend.url, "mode.list", {}, other.token)).body.data, {
      modes: [],
      active_mode: null,
    });
    const foreign = await action(backend.url, "mode.delete", { id: mode.id }, other.token);
    assert.deepEqual([foreign.status, foreign.body.code], [404, "mode_not_found"]);
    const bad_style = await action(backend.url, "mode.save", { name: "x", answer_style: "loud" }, user.token);
    assert.equal(bad_style.body.code, "invalid_answer_style");
    const no_name = await action(backend.url, "mode.save", { name: " " }, user.token);
    assert.equal(no_name.body.code, "invalid_mode_name");
    assert.equal((await action(backend.url, "mode.delete", { id: mode.id }, user.token)).body.ok, true);
    assert.equal((await action(backend.url, "mode.list", {}, user.token)).body.data.modes.length, 1);
  });

  test("doc.quantize condenses deterministically to at most 12,000 characters", async () => {
    const user = await signUp(backend);
    const text = [
      "Experience",
      "",
      "  Senior   engineer at Acme  ",
      "Senior engineer at Acme",
      "-----",
      ...Array.from({ length: 2000 }, (_, i) => `Project ${i}: built a thing`),
    ].join("\r\n");
    const answer = await action(backend.url, "doc.quantize", { text, name: "CV.pdf" }, user.token);
    const condensed: string = answer.body.data.condensed;
    assert.ok(
      condensed.startsWith("Experience\nSenior engineer at Acme\nProject 0: built a thing\n"),
      condensed.slice(0, 80),
    );
    assert.ok(condensed.length <= 12_000 && condensed.length > 11_900);
    assert.equal(
      (await action(backend.url, "doc.quantize", { text, name: "CV.pdf" }, user.token)).body.data.condensed,
      condensed,
    );
    assert.equal(
      (await action(backend.url, "doc.quantize", { text: "  " }, user.token)).body.code,
      "missing_text",
    );
  });

  test("voice_note.transcribe answers a WAV's utterances with the scripted texts, and refuses other audio", async () => {
    const user = await signUp(backend);
    const send = async (bytes: Buffer, type: string) => {
      const form = new FormData();
      form.append("file", new Blob([new Uint8Array(bytes)], { type }), "voicenote.wav");
      const response = await fetch(`${backend.url}/functions/v1/app-api`, {
        method: "POST",
        headers: {
          apikey: DEV_ANON_KEY,
          authorization: `Bearer ${user.token}`,
          "x-app-action": "voice_note.transcribe",
        },
        body: form,
      });
      return { status: response.status, body: await response.json() };
    };
    const two = await send(wav(2), "audio/wav");
    assert.equal(two.body.ok, true);
    assert.equal(two.body.data.text, `${DEFAULT_SCRIPT[0]} ${DEFAULT_SCRIPT[1]}`);
    assert.equal(
      (await send(wav(0).subarray(0, 44), "audio/wav")).body.data.text,
      "",
      "silence is no speech",
    );
    const webm = await send(Buffer.from([0x1a, 0x45, 0xdf, 0xa3, 1, 2, 3]), "audio/webm");
    assert.deepEqual([webm.status, webm.body.code], [415, "unsupported_audio"]);
    assert.match(webm.body.message, /WebM/);
  });
});

describe("the admin command", () => {
  let backend: InProcessBackend;
  before(async () => (backend = await startInProcess({ HALCYRA_DEV_AUTOCONFIRM: "1" })));
  after(() => backend.stop());

  const admin = (...args: string[]) =>
    new Promise<{ code: number | null; out: string }>((resolve) => {
      const child = spawn(process.execPath, ["--import", "tsx", "src/admin.ts", ...args], {
        cwd: join(dirname(fileURLToPath(import.meta.url)), ".."),
        env: { ...process.env, HALCYRA_DEV_BACKEND_URL: backend.url },
      });
      let out = "";
      child.stdout.on("data", (chunk: Buffer) => (out += chunk.toString()));
      child.stderr.on("data", (chunk: Buffer) => (out += chunk.toString()));
      child.on("exit", (code) => resolve({ code, out }));
    });

  test("lists tickets and replies into a user's thread as support", async () => {
    const user = await signUp(backend);
    const ticket = (
      await call(backend.url, "/rest/v1/rpc/user_create_ticket", {
        body: { p_subject: "Help", p_message: "Hi" },
        token: user.token,
      })
    ).body;
    const listed = await admin("tickets");
    assert.equal(listed.code, 0, listed.out);
    assert.match(listed.out, new RegExp(`#${ticket.ticket_number}\\s+${ticket.ticket_id}\\s+open`));
    const replied = await admin("reply", String(ticket.ticket_number), "We are on it");
    assert.equal(replied.code, 0, replied.out);
    const thread = await call(
      backend.url,
      `/rest/v1/ticket_messages?ticket_id=eq.${ticket.ticket_id}&order=created_at.asc&select=sender_role,message`,
      { token: user.token },
    );
    assert.deepEqual(thread.body, [
      { sender_role: "user", message: "Hi" },
      { sender_role: "admin", message: "We are on it" },
    ]);
    const unknown = await admin("reply", "999999", "x");
    assert.equal(unknown.code, 1);
    assert.match(unknown.out, /no ticket #999999/);
  });
});
