// The hosted backend's official client, unchanged, against the stand-in.
import assert from "node:assert/strict";
import { randomUUID } from "node:crypto";
import { after, before, describe, test } from "node:test";
import type { SupabaseClient } from "@supabase/supabase-js";
import { serviceKeyFor, DEV_JWT_SECRET } from "../src/settings.ts";
import {
  call,
  eventually,
  startInProcess,
  supabaseClient,
  uniqueEmail,
  type InProcessBackend,
} from "./support/backend_process.ts";

async function signedInClient(backend: InProcessBackend, vsn: "1.0.0" | "2.0.0" = "1.0.0") {
  const email = uniqueEmail("sb");
  await call(backend.url, "/auth/v1/signup", { body: { email, password: "secret1" } });
  const client = await supabaseClient(backend.url, undefined, vsn);
  const { data, error } = await client.auth.signInWithPassword({ email, password: "secret1" });
  assert.equal(error, null);
  client.realtime.setAuth(data.session!.access_token);
  return { client, email, user_id: data.user!.id, session: data.session! };
}

describe("the official client against the stand-in", () => {
  let backend: InProcessBackend;
  const clients: SupabaseClient[] = [];
  before(async () => (backend = await startInProcess({ HALCYRA_DEV_AUTOCONFIRM: "1" })));
  after(async () => {
    for (const client of clients) await client.removeAllChannels();
    await backend.stop();
  });

  test("password sign-in, refresh and sign-out", async () => {
    const { client, session } = await signedInClient(backend);
    const refreshed = await client.auth.refreshSession();
    assert.equal(refreshed.error, null);
    assert.notEqual(refreshed.data.session!.refresh_token, session.refresh_token);
    const user = await client.auth.getUser();
    assert.equal(user.data.user!.id, session.user.id);
    assert.equal((await client.auth.signOut()).error, null);
    const after_out = await call(backend.url, "/auth/v1/token?grant_type=refresh_token", {
      body: { refresh_token: refreshed.data.session!.refresh_token },
    });
    assert.equal(after_out.status, 400);
  });

  test("interview sessions: upsert on id, filtered and ordered reads, update and delete", async () => {
    const { client, user_id } = await signedInClient(backend);
    const [first, second] = [randomUUID(), randomUUID()];
    const turns = [{ id: "t1", transcript: "Tell me about yourself.", aiAnswer: "I build things." }];
    for (const [id, updated_at] of [
      [first, "2026-01-01T10:00:00Z"],
      [second, "2026-01-02T10:00:00Z"],
    ] as const) {
      const { error, status } = await client
        .from("interview_sessions")
        .upsert({ id, user_id, turns, status: "active", updated_at }, { onConflict: "id" });
      assert.equal(error, null);
      assert.equal(status, 201);
    }
    // The same id again merges instead of failing.
    const merged = await client
      .from("interview_sessions")
      .upsert({ id: first, user_id, turns, status: "completed" }, { onConflict: "id" });
    assert.equal(merged.error, null);

    const listed = await client
      .from("interview_sessions")
      .select("*")
      .eq("user_id", user_id)
      .order("updated_at", { ascending: false });
    assert.equal(listed.error, null);
    assert.deepEqual(
      listed.data!.map((row) => row.id),
      [second, first],
    );
    assert.deepEqual(listed.data![1].turns, turns);
    assert.equal(listed.data![1].status, "completed");

    const counted = await client
      .from("interview_sessions")
      .select("id", { count: "exact", head: true })
      .eq("status", "active");
    assert.equal(counted.count, 1);

    const updated = await client
      .from("interview_sessions")
      .update({ title: "Mock interview" })
      .eq("id", second)
      .select("id, title")
      .single();
    assert.deepEqual(updated.data, { id: second, title: "Mock interview" });

    const removed = await client.from("interview_sessions").delete().eq("id", first).eq("user_id", user_id);
    assert.equal(removed.error, null);
    const left = await client.from("interview_sessions").select("id").in("id", [first, second]);
    assert.deepEqual(left.data, [{ id: second }]);
  });

  test("profiles upsert and read back as one object", async () => {
    const { client, user_id } = await signedInClient(backend);
    const record = {
      user_id,
      full_name: "Alex Doe",
      age: 29,
      date_of_birth: "1997-05-04",
      primary_goal: "system_design",
      target_role: "Backend Engineer",
      experience_level: "Mid-level Engineer (3-5 yrs)",
      onboarding_completed: true,
      updated_at: new Date().toISOString(),
    };
    const saved = await client.from("user_profiles").upsert(record).select();
    assert.equal(saved.error, null);
    assert.equal(saved.data![0].full_name, "Alex Doe");
    const again = await client
      .from("user_profiles")
      .upsert({ ...record, full_name: "Alex D." })
      .select()
      .single();
    assert.equal(again.data!.full_name, "Alex D.");
    const loaded = await client.from("user_profiles").select("*").eq("user_id", user_id).limit(1);
    assert.equal(loaded.data!.length, 1);
    assert.equal(loaded.data![0].date_of_birth, "1997-05-04");
    const missing = await client.from("user_profiles").select("*").eq("user_id", randomUUID()).maybeSingle();
    assert.equal(missing.data, null);
  });

  test("session feedback: a second send for the same session is the database's 23505", async () => {
    const { client, user_id } = await signedInClient(backend);
    const feedback = {
      user_id,
      session_id: randomUUID(),
      transcription_rating: 5,
      speed_rating: 4,
      relevance_rating: 4,
      personalization_rating: 3,
      overall_rating: 5,
      comment: "Good",
    };
    const first = await client.from("session_feedback").insert(feedback);
    assert.equal(first.status, 201);
    const second = await client.from("session_feedback").insert(feedback);
    assert.equal(second.status, 409);
    assert.equal(second.error!.code, "23505");
    const out_of_range = await client
      .from("session_feedback")
      .insert({ ...feedback, session_id: randomUUID(), speed_rating: 6 });
    assert.equal(out_of_range.error!.code, "23514");
  });

  test("latency marks are stored for the caller without naming the user", async () => {
    const { client, user_id } = await signedInClient(backend);
    const mark = {
      request_id: "req-1",
      trigger: "hotkey",
      hotkey_at: "2026-01-01T10:00:00.000Z",
      first_paint_at: "2026-01-01T10:00:01.200Z",
      done_at: null,
      hotkey_to_first_paint_ms: 1200,
      speech_end_to_first_paint_ms: null,
      request_to_first_token_ms: 800,
    };
    assert.equal((await client.from("client_latency_marks").insert(mark)).status, 201);
    const read = await client
      .from("client_latency_marks")
      .select("user_id, request_id, hotkey_to_first_paint_ms")
      .eq("request_id", "req-1");
    assert.deepEqual(read.data, [{ user_id, request_id: "req-1", hotkey_to_first_paint_ms: 1200 }]);
  });

  test("support tickets: every procedure, and the thread read back in order", async () => {
    const { client } = await signedInClient(backend);
    const created = await client.rpc("user_create_ticket", {
      p_subject: "Audio lag",
      p_message: "Captions are late",
      p_category: "technical",
      p_priority: "high",
      p_attachments: [],
    });
    assert.equal(created.error, null);
    assert.equal(created.data.ok, true);
    const ticket_id = created.data.ticket_id as string;
    assert.ok(Number(created.data.ticket_number) >= 1001);
    const sent = await client.rpc("ticket_send_message", {
      p_ticket_id: ticket_id,
      p_message: "Still late",
      p_attachments: [{ type: "video_link", url: "https://example.test/v.mp4", name: "Video Link" }],
    });
    assert.deepEqual(sent.data, { ok: true });
    const empty = await client.rpc("ticket_send_message", {
      p_ticket_id: ticket_id,
      p_message: "  ",
      p_attachments: [],
    });
    assert.equal(empty.data.ok, false);

    const admin = await supabaseClient(backend.url, serviceKeyFor(DEV_JWT_SECRET));
    const replied = await admin.rpc("admin_reply_to_ticket", {
      p_ticket_id: ticket_id,
      p_message: "Looking into it",
    });
    assert.equal(replied.data.ok, true);
    assert.equal((await client.rpc("get_unread_support_count")).data, 1);
    assert.equal(
      (await client.rpc("mark_ticket_messages_read", { p_ticket_id: ticket_id, p_role: "user" })).data,
      1,
    );
    assert.equal((await client.rpc("get_unread_support_count")).data, 0);

    const tickets = await client
      .from("support_tickets")
      .select("*")
      .order("created_at", { ascending: false });
    assert.equal(tickets.data![0].status, "in_progress");
    const thread = await client
      .from("ticket_messages")
      .select("*")
      .eq("ticket_id", ticket_id)
      .order("created_at", { ascending: true });
    assert.deepEqual(
      thread.data!.map((m) => [m.sender_role, m.message]),
      [
        ["user", "Captions are late"],
        ["user", "Still late"],
        ["admin", "Looking into it"],
      ],
    );
    // Users cannot write to the thread directly, least of all as support.
    const forged = await client
      .from("ticket_messages")
      .insert({ ticket_id, sender_role: "admin", message: "hi", user_id: thread.data![0].user_id });
    assert.equal(forged.status, 403);
  });

  test("telemetry through rpc, app actions through functions.invoke", async () => {
    const { client } = await signedInClient(backend);
    const logged = await client.rpc("log_telemetry_event", {
      p_event_type: "admin_action",
      p_severity: "info",
      p_metadata: { action: "x" },
    });
    assert.equal(logged.error, null);
    const modes = await client.functions.invoke("app-api", {
      headers: { "X-App-Action": "mode.list" },
      body: {},
    });
    assert.equal(modes.error, null);
    assert.deepEqual(modes.data, { ok: true, data: { modes: [], active_mode: null } });
  });

  for (const vsn of ["1.0.0", "2.0.0"] as const) {
    test(`a channel (vsn ${vsn}) receives an inserted ticket message and a typing broadcast`, async () => {
      const { client } = await signedInClient(backend, vsn);
      const support = await supabaseClient(backend.url, serviceKeyFor(DEV_JWT_SECRET), vsn);
      clients.push(client, support);
      const ticket = (await client.rpc("user_create_ticket", { p_subject: "Realtime", p_message: "" })).data;
      const inserted: Record<string, unknown>[] = [];
      const typing: Record<string, unknown>[] = [];
      const own_typing: Record<string, unknown>[] = [];
      const status = await new Promise<string>((resolve) => {
        client
          .channel(`ticket-room:${ticket.ticket_id}`)
          .on(
            "postgres_changes",
            {
              event: "INSERT",
              schema: "public",
              table: "ticket_messages",
              filter: `ticket_id=eq.${ticket.ticket_id}`,
            },
            (payload) => inserted.push(payload.new),
          )
          .on("broadcast", { event: "typing" }, ({ payload }) => typing.push(payload))
          .subscribe((state) => state !== "CLOSED" && resolve(state));
      });
      assert.equal(status, "SUBSCRIBED");
      const support_channel = support.channel(`ticket-room:${ticket.ticket_id}`);
      support_channel.on("broadcast", { event: "typing" }, ({ payload }) => own_typing.push(payload));
      await new Promise<void>((resolve) =>
        support_channel.subscribe((state) => state === "SUBSCRIBED" && resolve()),
      );

      await support_channel.send({
        type: "broadcast",
        event: "typing",
        payload: { senderRole: "admin", isTyping: true },
      });
      await support.rpc("admin_reply_to_ticket", {
        p_ticket_id: ticket.ticket_id,
        p_message: "Hello from support",
      });
      const message = await eventually(() => inserted[0]);
      assert.equal(message.message, "Hello from support");
      assert.equal(message.sender_role, "admin");
      assert.deepEqual(await eventually(() => typing[0]), { senderRole: "admin", isTyping: true });
      assert.deepEqual(own_typing, [], "a sender does not hear its own broadcast");
    });
  }
});
