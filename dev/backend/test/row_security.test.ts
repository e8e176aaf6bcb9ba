// Every row is its owner's alone: another user can neither read, change nor
// delete it through any REST or RPC call, anonymous callers see nothing, and
// realtime never hands a subscriber another user's message.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { DEV_JWT_SECRET, serviceKeyFor } from "../src/settings.ts";
import {
  call,
  eventually,
  startInProcess,
  supabaseClient,
  uniqueEmail,
  type InProcessBackend,
} from "./support/backend_process.ts";

interface User {
  id: string;
  token: string;
}

async function signUp(backend: InProcessBackend): Promise<User> {
  const answer = await call(backend.url, "/auth/v1/signup", {
    body: { email: uniqueEmail("rls"), password: "secret1" },
  });
  return { id: answer.body.user.id, token: answer.body.access_token };
}

// A join that times out or fails ends the wait with its state instead of leaving it unanswered.
function joined(state: string, resolve: () => void, reject: (error: Error) => void): void {
  if (state === "SUBSCRIBED") resolve();
  else reject(new Error(`the realtime join ended with ${state}`));
}

describe("row security", () => {
  let backend: InProcessBackend;
  let a: User;
  let b: User;
  const owned: Record<string, { filter: string; patch: Record<string, unknown> }> = {};
  let ticket_id = "";

  before(async () => {
    backend = await startInProcess({ HALCYRA_DEV_AUTOCONFIRM: "1" });
    a = await signUp(backend);
    b = await signUp(backend);
    const session_id = randomUUID();
    const inserts: [string, Record<string, unknown>, string, Record<string, unknown>][] = [
      [
        "interview_sessions",
        { id: session_id, user_id: a.id, turns: [{ id: "t" }] },
        `id=eq.${session_id}`,
        { title: "taken" },
      ],
      ["user_profiles", { user_id: a.id, full_name: "A" }, `user_id=eq.${a.id}`, { full_name: "taken" }],
      [
        "session_feedback",
        {
          user_id: a.id,
          session_id,
          transcription_rating: 1,
          speed_rating: 1,
          relevance_rating: 1,
          personalization_rating: 1,
          overall_rating: 1,
        },
        `session_id=eq.${session_id}`,
        { comment: "taken" },
      ],
      ["client_latency_marks", { request_id: "a-req" }, "request_id=eq.a-req", { trigger: "taken" }],
    ];
    for (const [table, row, filter, patch] of inserts) {
      const answer = await call(backend.url, `/rest/v1/${table}`, { body: row, token: a.token });
      assert.equal(answer.status, 201, `${table}: ${JSON.stringify(answer.body)}`);
      owned[table] = { filter, patch };
    }
    const ticket = await call(backend.url, "/rest/v1/rpc/user_create_ticket", {
      body: { p_subject: "A's ticket", p_message: "private" },
      token: a.token,
    });
    ticket_id = ticket.body.ticket_id;
    owned.support_tickets = { filter: `id=eq.${ticket_id}`, patch: { status: "closed" } };
    owned.ticket_messages = { filter: `ticket_id=eq.${ticket_id}`, patch: { message: "taken" } };
    await call(backend.url, "/rest/v1/rpc/log_telemetry_event", {
      body: { p_event_type: "a_event" },
      token: a.token,
    });
    owned.telemetry_events = { filter: "event_type=eq.a_event", patch: { event_type: "taken" } };
  });
  after(() => backend.stop());

  const ownerRows = async (table: string, filter: string) => {
    const answer = await call(backend.url, `/rest/v1/${table}?${filter}`, { token: a.token });
    assert.equal(answer.status, 200, table);
    return answer.body as Record<string, unknown>[];
  };

  test("another user reads nothing, and changes and deletes nothing, on every table", async () => {
    for (const [table, { filter, patch }] of Object.entries(owned)) {
      const before_rows = await ownerRows(table, filter);
      assert.equal(before_rows.length >= 1, true, `${table} has A's row`);
      const read = await call(backend.url, `/rest/v1/${table}?${filter}`, { token: b.token });
      assert.deepEqual([read.status, read.body], [200, []], `${table}: B reads nothing`);
      const unfiltered = await call(backend.url, `/rest/v1/${table}`, { token: b.token });
      assert.deepEqual(unfiltered.body, [], `${table}: B's full listing is empty`);
      const changed = await call(backend.url, `/rest/v1/${table}?${filter}`, {
        method: "PATCH",
        body: patch,
        token: b.token,
      });
      assert.ok(changed.status === 204 || changed.status === 403, `${table}: PATCH ${changed.status}`);
      const deleted = await call(backend.url, `/rest/v1/${table}?${filter}`, {
        method: "DELETE",
        token: b.token,
      });
      assert.ok(deleted.status === 204 || deleted.status === 403, `${table}: DELETE ${deleted.status}`);
      assert.deepEqual(await ownerRows(table, filter), before_rows, `${table}: A's row is untouched`);
    }
  });

  test("another user cannot take over a row by writing its key", async () => {
    const [session_filter] = [owned.interview_sessions!.filter];
    const id = session_filter.slice("id=eq.".length);
    const cases: { name: string; path: string; body: unknown; prefer?: string }[] = [
      {
        name: "upsert onto A's session id",
        path: "/rest/v1/interview_sessions?on_conflict=id",
        body: { id, user_id: b.id, turns: [] },
        prefer: "resolution=merge-duplicates",
      },
      {
        name: "insert naming A as the owner",
        path: "/rest/v1/interview_sessions",
        body: { id: randomUUID(), user_id: a.id, turns: [] },
      },
      {
        name: "profile upsert naming A",
        path: "/rest/v1/user_profiles",
        body: { user_id: a.id, full_name: "B" },
        prefer: "resolution=merge-duplicates",
      },
    ];
    for (const c of cases) {
      const answer = await call(backend.url, c.path, {
        body: c.body,
        token: b.token,
        headers: c.prefer ? { prefer: c.prefer } : {},
      });
      assert.ok(answer.status === 403 || answer.status === 409, `${c.name}: ${answer.status}`);
      assert.ok(["42501", "23505"].includes(answer.body.code), `${c.name}: ${answer.body.code}`);
    }
    assert.equal((await ownerRows("interview_sessions", session_filter))[0]!.user_id, a.id);
    assert.equal((await ownerRows("user_profiles", owned.user_profiles!.filter))[0]!.full_name, "A");
  });

  test("procedures act on the caller's own tickets only", async () => {
    const sent = await call(backend.url, "/rest/v1/rpc/ticket_send_message", {
      body: { p_ticket_id: ticket_id, p_message: "from B" },
      token: b.token,
    });
    assert.deepEqual(sent.body, { ok: false, error: "Ticket not found" });
    const admin_reply = await call(backend.url, "/rest/v1/rpc/admin_reply_to_ticket", {
      body: { p_ticket_id: ticket_id, p_message: "fake support" },
      token: b.token,
    });
    assert.equal(admin_reply.status, 403);
    const marked = await call(backend.url, "/rest/v1/rpc/mark_ticket_messages_read", {
      body: { p_ticket_id: ticket_id, p_role: "admin" },
      token: b.token,
    });
    assert.equal(marked.status, 403);
    const count = await call(backend.url, "/rest/v1/rpc/get_unread_support_count", {
      body: {},
      token: b.token,
    });
    assert.equal(count.body, 0);
    const thread = await ownerRows("ticket_messages", owned.ticket_messages!.filter);
    assert.deepEqual(
      thread.map((m) => m.message),
      ["private"],
    );
  });

  test("anonymous callers see and write nothing", async () => {
    for (const table of Object.keys(owned)) {
      const read = await call(backend.url, `/rest/v1/${table}`);
      assert.equal(read.status, 401, table);
      assert.equal(read.body.code, "42501", table);
    }
    for (const name of [
      "user_create_ticket",
      "ticket_send_message",
      "get_unread_support_count",
      "mark_ticket_messages_read",
      "log_telemetry_event",
    ]) {
      const body =
        name === "user_create_ticket"
          ? { p_subject: "x" }
          : name === "log_telemetry_event"
            ? { p_event_type: "x" }
            : name === "get_unread_support_count"
              ? {}
              : { p_ticket_id: ticket_id };
      const answer = await call(backend.url, `/rest/v1/rpc/${name}`, { body });
      assert.equal(answer.status, 401, name);
    }
  });

  test("a realtime subscriber never receives another user's message", async () => {
    const b_client = await supabaseClient(backend.url);
    b_client.realtime.setAuth(b.token);
    const support = await supabaseClient(backend.url, serviceKeyFor(DEV_JWT_SECRET));
    const b_seen: unknown[] = [];
    const listen = (name: string) =>
      new Promise<void>((resolve, reject) =>
        b_client
          .channel(name)
          .on(
            "postgres_changes",
            {
              event: "INSERT",
              schema: "public",
              table: "ticket_messages",
              ...(name.startsWith("ticket-room") ? { filter: `ticket_id=eq.${ticket_id}` } : {}),
            },
            (payload) => b_seen.push(payload.new),
          )
          .subscribe((state) => joined(state, resolve, reject)),
      );
    // A ticket's room is its owner's and the desk's: B's join is refused. B still listens on
    // every ticket message, as the unread badge does.
    await assert.rejects(listen(`ticket-room:${ticket_id}`), /CHANNEL_ERROR/);
    await listen("header-support-unread-sync");
    const a_client = await supabaseClient(backend.url);
    a_client.realtime.setAuth(a.token);
    const a_seen: Record<string, unknown>[] = [];
    await new Promise<void>((resolve, reject) =>
      a_client
        .channel("header-support-unread-sync")
        .on("postgres_changes", { event: "INSERT", schema: "public", table: "ticket_messages" }, (payload) =>
          a_seen.push(payload.new),
        )
        .subscribe((state) => joined(state, resolve, reject)),
    );
    await support.rpc("admin_reply_to_ticket", { p_ticket_id: ticket_id, p_message: "for A only" });
    assert.equal((await eventually(() => a_seen[0])).message, "for A only");
    await sleep(300);
    assert.deepEqual(b_seen, []);
    await Promise.all([a_client.removeAllChannels(), b_client.removeAllChannels()]);
  });
});
