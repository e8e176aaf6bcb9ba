// An action may answer with a stream (server-sent events) instead of the
// envelope; the server writes each chunk as it comes.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { DirectReply } from "../src/actions/action_table.ts";
import { ACTIONS } from "../src/routes/functions.ts";
import { DEV_ANON_KEY } from "../src/settings.ts";
import { call, startInProcess, uniqueEmail, type InProcessBackend } from "./support/backend_process.ts";

let backend: InProcessBackend;
before(async () => {
  backend = await startInProcess({ HALCYRA_DEV_AUTOCONFIRM: "1" });
  ACTIONS["test.stream"] = {
    signed_in: true,
    run: ({ identity }) =>
      new DirectReply({
        status: 200,
        headers: { "content-type": "text/event-stream" },
        stream: (async function* () {
          yield `data: ${JSON.stringify({ user: identity!.user.email })}\n\n`;
          await sleep(200);
          yield "data: [DONE]\n\n";
        })(),
      }),
  };
});
after(async () => {
  delete ACTIONS["test.stream"];
  await backend.stop();
});

test("a streamed action's chunks arrive one by one, before the stream ends", async () => {
  const email = uniqueEmail("stream");
  const token = (await call(backend.url, "/auth/v1/signup", { body: { email, password: "secret1" } })).body
    .access_token;
  const response = await fetch(`${backend.url}/functions/v1/interview-proxy`, {
    method: "POST",
    headers: {
      apikey: DEV_ANON_KEY,
      authorization: `Bearer ${token}`,
      "x-app-action": "test.stream",
      "content-type": "application/json",
    },
    body: "{}",
  });
  assert.equal(response.headers.get("content-type"), "text/event-stream");
  const reader = response.body!.getReader();
  const started = Date.now();
  const first = new TextDecoder().decode((await reader.read()).value);
  assert.equal(first, `data: {"user":"${email}"}\n\n`);
  assert.ok(Date.now() - started < 200, "the first event is not held back until the end");
  let rest = "";
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    rest += new TextDecoder().decode(value);
  }
  assert.equal(rest, "data: [DONE]\n\n");
});
