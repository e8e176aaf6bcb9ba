// Who may be in a realtime channel, and for how long: a ticket's room is its owner's and the
// support desk's; a channel ends when its token expires or its session signs out; one socket
// cannot load every delivery with bindings, nor one user open sockets without end.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { WebSocket } from "ws";
import { MAX_BINDINGS_PER_SOCKET, MAX_SOCKETS_PER_USER } from "../src/realtime/realtime_server.ts";
import { DEV_ANON_KEY, DEV_JWT_SECRET, serviceKeyFor } from "../src/settings.ts";
import { call, eventually, startInProcess, uniqueEmail, type InProcessBackend } from "./support/backend_process.ts";

interface Frame {
  topic: string;
  event: string;
  payload: Record<string, any>;
  ref: string | null;
}

type Socket = Awaited<ReturnType<typeof connect>>;

async function connect(url: string) {
  const socket = new WebSocket(
    `${url.replace("http", "ws")}/realtime/v1/websocket?apikey=${encodeURIComponent(DEV_ANON_KEY)}&vsn=1.0.0`,
  );
  const frames: Frame[] = [];
  socket.on("message", (data) => frames.push(JSON.parse(data.toString())));
  await new Promise((resolve, reject) => {
    socket.once("open", resolve);
    socket.once("error", reject);
  });
  let ref = 0;
  const push = (topic: string, event: string, payload: Record<string, unknown> = {}) => {
    ref += 1;
    socket.send(JSON.stringify({ topic, event, payload, ref: String(ref), join_ref: String(ref) }));
    return String(ref);
  };
  const send = (topic: string, event: string, payload: Record<string, unknown> = {}) => {
    const mine = push(topic, event, payload);
    return eventually(() => frames.find((f) => f.ref === mine && f.event === "phx_reply"));
  };
  const join = (topic: string, token: string | undefined, config: Record<string, unknown> = {}) =>
    send(topic, "phx_join", { config: { broadcast: { self: false, ack: false }, ...config }, access_token: token });
  const close = () =>
    new Promise<void>((resolve) => {
      if (socket.readyState === socket.CLOSED) return resolve();
      socket.once("close", () => resolve());
      socket.close();
    });
  return { socket, frames, push, send, join, close };
}

const typing = (senderRole: string) => ({ type: "broadcast", event: "typing", payload: { senderRole, isTyping: true } });
const broadcastsOn = (socket: Socket, topic: string) =>
  socket.frames.filter((f) => f.topic === topic && f.event === "broadcast");
const closed = (socket: Socket, topic: string) =>
  socket.frames.find((f) => f.topic === topic && f.event === "phx_close");
const settle = () => new Promise((resolve) => setTimeout(resolve, 300));

async function signUp(url: string) {
  const { body } = await call(url, "/auth/v1/signup", { body: { email: uniqueEmail("rt-access"), password: "secret1" } });
  return body as { access_token: string; refresh_token: string; user: { id: string } };
}

async function ticketOf(url: string, token: string): Promise<string> {
  const { status, body } = await call(url, "/rest/v1/rpc/user_create_ticket", {
    token,
    body: { p_subject: "Typing", p_message: "hello", p_category: "general", p_priority: "low", p_attachments: [] },
  });
  assert.equal(status, 200, JSON.stringify(body));
  return body.ticket_id as string;
}

function withReplies(sockets: Socket[]) {
  after(() => Promise.all(sockets.map((s) => s.close())));
  return sockets;
}

describe("a ticket's room", () => {
  let backend: InProcessBackend;
  before(async () => {
    backend = await startInProcess({ HALCYRA_DEV_AUTOCONFIRM: "1" });
  });
  after(() => backend.stop());

  test("is joined only by the owner and the support desk, so no one else reads or fakes the typing", async () => {
    const owner = await signUp(backend.url);
    const stranger = await signUp(backend.url);
    const ticket = await ticketOf(backend.url, owner.access_token);
    const topic = `realtime:ticket-room:${ticket}`;
    const [mine, theirs, anonymous, desk] = withReplies(
      await Promise.all([connect(backend.url), connect(backend.url), connect(backend.url), connect(backend.url)]),
    ) as [Socket, Socket, Socket, Socket];

    assert.equal((await mine.join(topic, owner.access_token)).payload.status, "ok");
    assert.equal((await desk.join(topic, serviceKeyFor(DEV_JWT_SECRET))).payload.status, "ok");
    for (const [who, socket, token] of [
      ["another user", theirs, stranger.access_token],
      ["the public key", anonymous, undefined],
    ] as const) {
      const answer = await socket.join(topic, token);
      assert.equal(answer.payload.status, "error", who);
      assert.match(answer.payload.response.reason, /Unauthorized/, who);
    }
    for (const bad of ["realtime:ticket-room:not-a-uuid", "realtime:ticket-room:00000000-0000-4000-8000-000000000000"]) {
      assert.equal((await theirs.join(bad, stranger.access_token)).payload.status, "error", bad);
    }

    // Refused sockets broadcast into the room anyway: nothing reaches the owner.
    theirs.push(topic, "broadcast", typing("admin"));
    anonymous.push(topic, "broadcast", typing("admin"));
    // The owner types; the desk hears it and answers.
    mine.push(topic, "broadcast", typing("user"));
    await eventually(() => broadcastsOn(desk, topic)[0]);
    desk.push(topic, "broadcast", typing("admin"));
    await eventually(() => broadcastsOn(mine, topic)[0]);
    await settle();
    assert.deepEqual(
      broadcastsOn(mine, topic).map((f) => f.payload.payload.senderRole),
      ["admin"],
    );
    assert.deepEqual(
      broadcastsOn(desk, topic).map((f) => f.payload.payload.senderRole),
      ["user"],
    );
    assert.deepEqual([...broadcastsOn(theirs, topic), ...broadcastsOn(anonymous, topic)], []);

    // A token swapped for another user's ends the channel instead of moving it to them.
    mine.push(topic, "access_token", { access_token: stranger.access_token });
    await eventually(() => closed(mine, topic));
  });

  test("one socket's bindings and one user's sockets are capped", async () => {
    const user = await signUp(backend.url);
    const [flood] = withReplies([await connect(backend.url)]) as [Socket];
    const binding = { event: "INSERT", schema: "public", table: "ticket_messages" };
    let accepted = 0;
    let refused: Frame | undefined;
    // At most 400 joins of 40 bindings (16,000), stopping at the first refusal.
    for (let join = 0; join < 400 && !refused; join += 1) {
      const answer = await flood.join(`realtime:flood-${join}`, undefined, {
        postgres_changes: Array.from({ length: 40 }, () => binding),
      });
      if (answer.payload.status === "ok") accepted += 40;
      else refused = answer;
    }
    assert.ok(refused, "16,000 bindings on one socket were all accepted");
    assert.match(refused.payload.response.reason, /Too many change subscriptions/);
    assert.ok(accepted <= MAX_BINDINGS_PER_SOCKET, `${accepted} bindings accepted`);

    const sockets = withReplies(
      await Promise.all(Array.from({ length: MAX_SOCKETS_PER_USER + 1 }, () => connect(backend.url))),
    );
    const answers = [];
    for (const [index, socket] of sockets.entries())
      answers.push((await socket.join(`realtime:user-${index}`, user.access_token)).payload);
    assert.deepEqual(
      answers.map((a) => a.status),
      [...Array(MAX_SOCKETS_PER_USER).fill("ok"), "error"],
    );
    assert.match(answers.at(-1)!.response.reason, /Too many sockets/);
    // A closed socket frees its place (the server hears of the close a moment later).
    await sockets[0]!.close();
    let status = "error";
    for (let attempt = 0; attempt < 20 && status !== "ok"; attempt += 1) {
      status = (await sockets.at(-1)!.join(`realtime:user-again-${attempt}`, user.access_token)).payload.status;
      if (status !== "ok") await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.equal(status, "ok");
  });
});

describe("a channel's lifetime", () => {
  let backend: InProcessBackend;
  before(async () => {
    backend = await startInProcess({ HALCYRA_DEV_AUTOCONFIRM: "1", HALCYRA_DEV_TOKEN_TTL: "2" });
  });
  after(() => backend.stop());

  const changes = (ticket: string) => ({
    postgres_changes: [{ event: "INSERT", schema: "public", table: "ticket_messages", filter: `ticket_id=eq.${ticket}` }],
  });
  const deliveries = (socket: Socket, topic: string) =>
    socket.frames.filter((f) => f.topic === topic && f.event === "postgres_changes");

  test("ends when its token expires, and then delivers nothing", async () => {
    const owner = await signUp(backend.url);
    const ticket = await ticketOf(backend.url, owner.access_token);
    const topic = `realtime:ticket-room:${ticket}`;
    const [socket] = withReplies([await connect(backend.url)]) as [Socket];
    assert.equal((await socket.join(topic, owner.access_token, changes(ticket))).payload.status, "ok");
    const system = await eventually(
      () => socket.frames.find((f) => f.topic === topic && f.event === "system" && f.payload.status === "error"),
      8000,
    );
    assert.match(system.payload.message, /expired/);
    await eventually(() => closed(socket, topic));

    await backend.db.query(
      "INSERT INTO public.ticket_messages (ticket_id, user_id, sender_role, message) VALUES ($1, $2, 'admin', 'after expiry')",
      [ticket, owner.user.id],
    );
    await settle();
    assert.deepEqual(deliveries(socket, topic), []);
  });

  test("ends when the user signs out everywhere", async () => {
    const owner = await signUp(backend.url);
    const ticket = await ticketOf(backend.url, owner.access_token);
    const topic = `realtime:ticket-room:${ticket}`;
    const [socket] = withReplies([await connect(backend.url)]) as [Socket];
    assert.equal((await socket.join(topic, owner.access_token, changes(ticket))).payload.status, "ok");
    const out = await call(backend.url, "/auth/v1/logout?scope=global", { method: "POST", token: owner.access_token });
    assert.equal(out.status, 204);
    const system = await eventually(() =>
      socket.frames.find((f) => f.topic === topic && f.event === "system" && f.payload.status === "error"),
    );
    assert.match(system.payload.message, /signed out/);
    await eventually(() => closed(socket, topic));
  });
});
