// The realtime socket's own answers, frame by frame: heartbeats, refused
// joins, token updates and leaving.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { WebSocket } from "ws";
import { DEV_ANON_KEY } from "../src/settings.ts";
import {
  call,
  eventually,
  startInProcess,
  uniqueEmail,
  type InProcessBackend,
} from "./support/backend_process.ts";

interface Frame {
  topic: string;
  event: string;
  payload: Record<string, any>;
  ref: string | null;
}

async function connect(url: string, key = DEV_ANON_KEY) {
  const socket = new WebSocket(
    `${url.replace("http", "ws")}/realtime/v1/websocket?apikey=${encodeURIComponent(key)}&vsn=1.0.0`,
  );
  const frames: Frame[] = [];
  socket.on("message", (data) => frames.push(JSON.parse(data.toString())));
  await new Promise((resolve, reject) => {
    socket.once("open", resolve);
    socket.once("error", reject);
  });
  let ref = 0;
  const send = (topic: string, event: string, payload: Record<string, unknown> = {}) => {
    ref += 1;
    socket.send(JSON.stringify({ topic, event, payload, ref: String(ref), join_ref: String(ref) }));
    const mine = String(ref);
    return eventually(() => frames.find((f) => f.ref === mine && f.event === "phx_reply"));
  };
  return { socket, frames, send };
}

describe("realtime protocol", () => {
  let backend: InProcessBackend;
  let token = "";
  before(async () => {
    backend = await startInProcess({ HALCYRA_DEV_AUTOCONFIRM: "1" });
    token = (
      await call(backend.url, "/auth/v1/signup", { body: { email: uniqueEmail("rt"), password: "secret1" } })
    ).body.access_token;
  });
  after(() => backend.stop());

  test("a socket without the project key is refused", async () => {
    await assert.rejects(connect(backend.url, "wrong"), /401/);
  });

  test("heartbeats, refused joins, token updates and leaving", async () => {
    const { socket, frames, send } = await connect(backend.url);
    assert.equal((await send("phoenix", "heartbeat")).payload.status, "ok");

    const cases: { name: string; payload: Record<string, unknown>; reason: RegExp }[] = [
      {
        name: "unknown table",
        payload: { config: { postgres_changes: [{ event: "INSERT", schema: "public", table: "nope" }] } },
        reason: /Unknown table/,
      },
      {
        name: "other schema",
        payload: { config: { postgres_changes: [{ event: "INSERT", schema: "auth", table: "users" }] } },
        reason: /Unknown table/,
      },
      {
        name: "unknown filter column",
        payload: {
          config: {
            postgres_changes: [
              { event: "INSERT", schema: "public", table: "ticket_messages", filter: "secret=eq.1" },
            ],
          },
        },
        reason: /Invalid filter/,
      },
      { name: "forged token", payload: { config: {}, access_token: "a.b.c" }, reason: /JWT/ },
    ];
    for (const c of cases) {
      const answer = await send(`realtime:${c.name}`, "phx_join", c.payload);
      assert.equal(answer.payload.status, "error", c.name);
      assert.match(answer.payload.response.reason, c.reason, c.name);
    }

    const joined = await send("realtime:room", "phx_join", {
      config: {
        postgres_changes: [
          {
            event: "INSERT",
            schema: "public",
            table: "ticket_messages",
            filter: "ticket_id=eq.00000000-0000-4000-8000-000000000000",
          },
        ],
      },
      access_token: token,
    });
    assert.equal(joined.payload.status, "ok");
    assert.equal(
      joined.payload.response.postgres_changes[0].filter,
      "ticket_id=eq.00000000-0000-4000-8000-000000000000",
    );
    assert.ok(Number.isInteger(joined.payload.response.postgres_changes[0].id));

    // A token that no longer verifies closes the channel rather than keeping its rights.
    socket.send(
      JSON.stringify({
        topic: "realtime:room",
        event: "access_token",
        payload: { access_token: "a.b.c" },
        ref: "99",
      }),
    );
    await eventually(() => frames.find((f) => f.topic === "realtime:room" && f.event === "phx_close"));

    await send("realtime:second", "phx_join", { config: {}, access_token: token });
    const left = await send("realtime:second", "phx_leave");
    assert.equal(left.payload.status, "ok");
    socket.close();
  });
});
