// A page on another site that points its own name at 127.0.0.1 (DNS rebinding) reaches the
// stand-in with that name in Host: it gets nothing, not the mailbox's confirmation links nor a
// realtime socket. A foreign page's Origin does not open the mailbox either.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, describe, test } from "node:test";
import { DEV_ANON_KEY } from "../src/settings.ts";
import { call, startInProcess, uniqueEmail, type InProcessBackend } from "./support/backend_process.ts";

function request(
  url: string,
  path: string,
  headers: Record<string, string>,
  setHost = true,
): Promise<{ status: number; body: string }> {
  const { port } = new URL(url);
  return new Promise((resolve, reject) => {
    const req = http.request({ host: "127.0.0.1", port, path, headers, setHost, timeout: 5000 }, (res) => {
      let body = "";
      res.on("data", (chunk) => (body += chunk));
      res.on("end", () => resolve({ status: res.statusCode ?? 0, body }));
    });
    req.on("timeout", () => req.destroy(new Error("no answer within 5 s")));
    req.on("error", reject);
    req.end();
  });
}

describe("host names and the mailbox", () => {
  let backend: InProcessBackend;
  let email = "";
  before(async () => {
    backend = await startInProcess({ HALCYRA_DEV_AUTOCONFIRM: "0" });
    email = uniqueEmail("rebind");
    assert.equal((await call(backend.url, "/auth/v1/signup", { body: { email, password: "secret1" } })).status, 200);
  });
  after(() => backend.stop());

  test("only loopback names are answered", async () => {
    const port = new URL(backend.url).port;
    const mailbox = `/dev/mailbox?email=${encodeURIComponent(email)}`;
    const cases: [string | null, number][] = [
      [`127.0.0.1:${port}`, 200],
      [`localhost:${port}`, 200],
      [`LOCALHOST:${port}`, 200],
      [`[::1]:${port}`, 200],
      [`rebind.example:${port}`, 421],
      [`127.0.0.1.rebind.example:${port}`, 421],
      [`localhost.rebind.example`, 421],
      [`127.0.0.1:${port}@rebind.example`, 421],
      // No Host at all: Node's server refuses it before the stand-in sees it.
      [null, 400],
    ];
    for (const [host, status] of cases) {
      const answer = await request(backend.url, mailbox, host === null ? {} : { host }, host !== null);
      assert.equal(answer.status, status, `Host ${host}`);
      if (status === 200) assert.match(answer.body, /confirm/i, `Host ${host}`);
      else assert.doesNotMatch(answer.body, /verify\?token/, `Host ${host}`);
    }
    // Every area, and the realtime socket's upgrade.
    const key = encodeURIComponent(DEV_ANON_KEY);
    for (const path of ["/auth/v1/user", "/rest/v1/support_tickets", `/realtime/v1/websocket?apikey=${key}&vsn=1.0.0`]) {
      const headers: Record<string, string> = { host: `rebind.example:${port}`, apikey: DEV_ANON_KEY };
      if (path.startsWith("/realtime"))
        Object.assign(headers, { connection: "Upgrade", upgrade: "websocket", "sec-websocket-version": "13", "sec-websocket-key": "dGhlIHNhbXBsZSBub25jZQ==" });
      assert.equal((await request(backend.url, path, headers)).status, 421, path);
    }
  });

  test("the mailbox answers programs and the app's own pages, not another site's", async () => {
    const mailbox = `/dev/mailbox?email=${encodeURIComponent(email)}`;
    const port = new URL(backend.url).port;
    for (const [origin, status] of [
      [undefined, 200],
      ["http://127.0.0.1:8080", 200],
      ["halcyra://app", 200],
      ["https://rebind.example", 403],
      ["null", 403],
    ] as const) {
      const headers: Record<string, string> = { host: `127.0.0.1:${port}` };
      if (origin) headers.origin = origin;
      assert.equal((await request(backend.url, mailbox, headers)).status, status, String(origin));
    }
  });
});
