import assert from "node:assert/strict";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { after, before, describe, test } from "node:test";
import { DEV_ANON_KEY } from "../src/settings.ts";
import { fingerprintOf } from "../src/interview/context_refs.ts";
import { AnswererError, type CueQuestion } from "../src/interview/answerer.ts";
import { OpenAiAnswerer } from "../src/interview/openai_answerer.ts";
import { action, startBackendProcess, uniqueEmail, type BackendProcess } from "./support/backend_process.ts";

interface SentCue {
  status: number;
  headers: Headers;
  events: unknown[];
  done: boolean;
  body: string;
}

function cueForm(fields: Record<string, string>): FormData {
  const form = new FormData();
  for (const [name, value] of Object.entries(fields)) form.append(name, value);
  return form;
}

async function sendCue(base: string, token: string, form: FormData, endpoint = "interview-proxy", accept = "text/event-stream, application/json"): Promise<SentCue> {
  const response = await fetch(`${base}/functions/v1/${endpoint}`, {
    method: "POST",
    headers: { apikey: DEV_ANON_KEY, authorization: `Bearer ${token}`, "x-app-action": "interview", accept, "x-request-id": "abc123" },
    body: form,
  });
  const body = await response.text();
  const lines = body.split("\n").filter((line) => line.startsWith("data: "));
  const done = lines.at(-1) === "data: [DONE]";
  const events = lines.filter((line) => line !== "data: [DONE]").map((line) => JSON.parse(line.slice(6)) as unknown);
  return { status: response.status, headers: response.headers, events, done, body };
}

function answerOf(events: unknown[]): string {
  return events.map((event) => (event as { token?: string }).token ?? "").join("");
}

describe("the interview action", () => {
  let backend: BackendProcess;
  let token: string;
  before(async () => {
    backend = await startBackendProcess({ HALCYRA_DEV_AUTOCONFIRM: "1", HALCYRA_DEV_ANSWER_TOKEN_MS: "1" });
    const email = uniqueEmail("interview");
    await action(backend.url, "auth.sign_up", { email, password: "secret1" });
    token = (await action(backend.url, "auth.sign_in", { email, password: "secret1" })).body.data.access_token;
  });
  after(() => backend.stop());

  test("streams tokens, the texts it heard, metrics and the end marker", async () => {
    const profile = "Senior engineer at Acme, built the payments platform";
    const sent = await sendCue(backend.url, token, cueForm({ question_text: "Write a function to reverse words", context_tools: "[]", mode_prompt: "P", candidate_profile: profile, history: "[]" }));
    assert.equal(sent.status, 200);
    assert.match(sent.headers.get("content-type") ?? "", /text\/event-stream/);
    assert.deepEqual(sent.events[0], { userText: "", remoteText: "Write a function to reverse words" });
    const answer = answerOf(sent.events);
    assert.match(answer, /```python\n[\s\S]+```/);
    assert.match(answer, /Acme/);
    assert.ok(sent.events.filter((event) => (event as { token?: string }).token).length > 10, "one event per token");
    assert.ok((sent.events.at(-1) as { metrics?: unknown }).metrics);
    assert.equal(sent.done, true);
  });

  test("confirms the context fingerprint and answers 409 for one it does not hold", async () => {
    const context = { context_tools: "[]", mode_prompt: "Mode prompt", candidate_profile: "" };
    const first = await sendCue(backend.url, token, cueForm({ question_text: "Hi", ...context }));
    assert.equal(first.headers.get("x-context-ref"), fingerprintOf(context));
    const again = await sendCue(backend.url, token, cueForm({ question_text: "Hi", context_ref: fingerprintOf(context) }));
    assert.equal(again.status, 200);
    assert.equal(again.done, true);
    const unknown = await sendCue(backend.url, token, cueForm({ question_text: "Hi", context_ref: "ab".repeat(32) }));
    assert.equal(unknown.status, 409);
    assert.equal(JSON.parse(unknown.body).error.code, "context_missing");
  });

  test("cuts the stream before the end marker when the question asks for it", async () => {
    const sent = await sendCue(backend.url, token, cueForm({ question_text: "Tell me about caching [cut-stream]", mode_prompt: "P" }));
    assert.equal(sent.status, 200);
    assert.ok(answerOf(sent.events).length > 0);
    assert.equal(sent.done, false);
  });

  // Reads the answer until `quietMs` pass without a byte; says how the body ended.
  async function readUntilQuiet(question: string, quietMs: number): Promise<{ text: string; end: "done" | "broken" | "silent" }> {
    const response = await fetch(`${backend.url}/functions/v1/interview-proxy`, {
      method: "POST",
      headers: { apikey: DEV_ANON_KEY, authorization: `Bearer ${token}`, "x-app-action": "interview", accept: "text/event-stream" },
      body: cueForm({ question_text: question, mode_prompt: "P" }),
    });
    const reader = response.body!.getReader();
    const decoder = new TextDecoder();
    let text = "";
    for (;;) {
      let timer: NodeJS.Timeout | undefined;
      const quiet = new Promise<"quiet">((resolve) => (timer = setTimeout(() => resolve("quiet"), quietMs)));
      try {
        const chunk = await Promise.race([reader.read(), quiet]);
        if (chunk === "quiet") {
          await reader.cancel();
          return { text, end: "silent" };
        }
        if (chunk.done) return { text, end: "done" };
        text += decoder.decode(chunk.value, { stream: true });
      } catch {
        return { text, end: "broken" };
      } finally {
        clearTimeout(timer);
      }
    }
  }

  for (const [marker, end] of [
    ["[cut-stream]", "done"],
    ["[drop-connection]", "broken"],
    ["[stall-stream]", "silent"],
  ] as const) {
    test(`${marker} sends a few tokens and then ${end === "done" ? "ends the body" : end === "broken" ? "breaks the connection" : "stays open and silent"}, without the end marker`, async () => {
      const read = await readUntilQuiet(`Tell me about caching ${marker}`, 1500);
      assert.equal(read.end, end);
      assert.match(read.text, /"token"/);
      assert.doesNotMatch(read.text, /\[DONE\]/);
      // The stand-in serves the next cue as usual.
      const next = await sendCue(backend.url, token, cueForm({ question_text: "Why Redis?", mode_prompt: "P" }));
      assert.equal(next.done, true);
    });
  }

  test("answers in JSON to a client that does not accept a stream", async () => {
    const sent = await sendCue(backend.url, token, cueForm({ question_text: "Why Redis?", mode_prompt: "P" }), "app-api", "application/json");
    const body = JSON.parse(sent.body);
    assert.equal(body.ok, true);
    assert.match(body.data.answer, /Why Redis/);
    assert.equal(body.data.remoteText, "Why Redis?");
  });

  test("refuses a signed-out caller at the proxy with its own 401", async () => {
    const sent = await sendCue(backend.url, "not-a-token", cueForm({ question_text: "Hi" }));
    assert.equal(sent.status, 401);
    assert.deepEqual([JSON.parse(sent.body).error, JSON.parse(sent.body).code], ["Unauthorized", "session_expired"]);
  });

  test("rejects a body that is not multipart", async () => {
    const sent = await action(backend.url, "interview", { question_text: "Hi" }, token);
    assert.deepEqual([sent.status, sent.body.code], [400, "invalid_request"]);
  });
});

// A small stand-in for an OpenAI-compatible service: each test decides how it answers.
describe("the OpenAI-compatible answerer", () => {
  let server: Server;
  let url = "";
  let handle: (res: import("node:http").ServerResponse, body: string) => void = () => {};
  let received = "";
  before(async () => {
    server = createServer((req, res) => {
      let body = "";
      req.on("data", (chunk: Buffer) => (body += chunk.toString()));
      req.on("end", () => {
        received = body;
        handle(res, body);
      });
    });
    await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
    url = `http://127.0.0.1:${(server.address() as AddressInfo).port}/v1`;
  });
  after(() => {
    server.closeAllConnections();
    server.close();
  });

  const question: CueQuestion = {
    question: "Why Kafka?", user_text: "", mode_prompt: "MODE", candidate_profile: "", context_tools: [], hot_memory: "",
    recent_turns: [], retrieved_evidence: [], topic_index: "", history: [], screenshot: null, expand: false, smart_mode: false,
  };

  async function collect(answerer: OpenAiAnswerer): Promise<string[]> {
    const pieces: string[] = [];
    for await (const piece of answerer.answer(question, new AbortController().signal)) pieces.push(piece);
    return pieces;
  }

  test("streams the content deltas through as they arrive", async () => {
    handle = (res) => {
      res.writeHead(200, { "content-type": "text/event-stream" });
      const chunks = ["Kafka ", "keeps ", "order."];
      for (const piece of chunks) res.write(`data: ${JSON.stringify({ choices: [{ delta: { content: piece } }] })}\n\n`);
      // A line split across writes must still be read.
      res.write('data: {"choices":[{"delta":{"con');
      res.write('tent":"!"}}]}\n\ndata: [DONE]\n\n');
      res.end();
    };
    assert.deepEqual(await collect(new OpenAiAnswerer(url, "m1", "key-1", 2000)), ["Kafka ", "keeps ", "order.", "!"]);
    const sent = JSON.parse(received);
    assert.equal(sent.model, "m1");
    assert.equal(sent.stream, true);
    assert.match(sent.messages[0].content, /MODE/);
    assert.match(sent.messages[1].content, /Why Kafka\?/);
  });

  test("an error status becomes a service failure", async () => {
    handle = (res) => {
      res.writeHead(503, { "content-type": "application/json" });
      res.end('{"error":"down"}');
    };
    await assert.rejects(collect(new OpenAiAnswerer(url, "m", "", 2000)), (error: unknown) => error instanceof AnswererError && error.code === "service_unavailable" && /503/.test(error.message));
  });

  test("a stalled stream fails as too slow", async () => {
    handle = (res) => {
      res.writeHead(200, { "content-type": "text/event-stream" });
      res.write(`data: ${JSON.stringify({ choices: [{ delta: { content: "Hm" } }] })}\n\n`);
    };
    const pieces: string[] = [];
    await assert.rejects(
      (async () => {
        for await (const piece of new OpenAiAnswerer(url, "m", "", 150).answer(question, new AbortController().signal)) pieces.push(piece);
      })(),
      (error: unknown) => error instanceof AnswererError && error.code === "timeout" && /took too long/.test(error.message),
    );
    assert.deepEqual(pieces, ["Hm"]);
  });
});
