import assert from "node:assert/strict";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { after, before, describe, test } from "node:test";
import { DEV_ANON_KEY } from "../src/settings.ts";
import { fingerprintOf } from "../src/interview/context_refs.ts";
import { AnswererError, type CueQuestion } from "../src/interview/answerer.ts";
import { OpenAiAnswerer } from "../src/interview/openai_answerer.ts";
import { action, startBackendProcess, uniqueEmail, type BackendProcess, type ChildBackend } from "./support/backend_process.ts";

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
  const KEY = "sk-test-0123456789";

  function answerer(overrides: Partial<ConstructorParameters<typeof OpenAiAnswerer>[0]> = {}) {
    return new OpenAiAnswerer({ llm_url: url, llm_model: "m1", llm_key: KEY, llm_idle_ms: 2000, llm_images: false, ...overrides });
  }

  // The pieces that came through, and the failure the answer ended with (null when complete).
  async function run(made: OpenAiAnswerer, asked: CueQuestion = question): Promise<{ pieces: string[]; error: AnswererError | null }> {
    const pieces: string[] = [];
    try {
      for await (const piece of made.answer(asked, new AbortController().signal)) pieces.push(piece);
      return { pieces, error: null };
    } catch (error) {
      assert.ok(error instanceof AnswererError, String(error));
      return { pieces, error };
    }
  }

  const delta = (content: string) => `data: ${JSON.stringify({ choices: [{ index: 0, delta: { content }, finish_reason: null }] })}\n\n`;

  test("streams the content deltas through as they arrive, to the end marker", async () => {
    handle = (res) => {
      res.writeHead(200, { "content-type": "text/event-stream" });
      res.write(`data: ${JSON.stringify({ choices: [{ delta: { role: "assistant" } }] })}\n\n: keep-alive\n\n`);
      for (const piece of ["Kafka ", "keeps ", "order."]) res.write(delta(piece));
      // A line split across writes must still be read.
      res.write('data: {"choices":[{"delta":{"con');
      res.write('tent":"!"}}]}\n\ndata: [DONE]\n\n');
      res.end();
    };
    assert.deepEqual(await run(answerer()), { pieces: ["Kafka ", "keeps ", "order.", "!"], error: null });
    const sent = JSON.parse(received);
    assert.deepEqual([sent.model, sent.stream], ["m1", true]);
    assert.match(sent.messages[0].content, /MODE/);
    assert.match(sent.messages[1].content, /Why Kafka\?/);
  });

  test("the request: a screenshot as an image part only to a model that takes images, Expand asking for more", async () => {
    handle = (res) => {
      res.writeHead(200, { "content-type": "text/event-stream" });
      res.end(`${delta("ok")}data: [DONE]\n\n`);
    };
    const screen = { ...question, question: "", screenshot: { width: 2, height: 1, base64: "iVBORw0KGgo=" } };
    await run(answerer({ llm_images: true }), screen);
    const withImage = JSON.parse(received).messages[1].content;
    assert.ok(Array.isArray(withImage), JSON.stringify(withImage));
    assert.deepEqual(withImage[1], { type: "image_url", image_url: { url: "data:image/png;base64,iVBORw0KGgo=" } });
    assert.match(withImage[0].text, /screen/);

    await run(answerer({ llm_images: false }), screen);
    const textOnly = JSON.parse(received).messages[1].content;
    assert.equal(typeof textOnly, "string");
    assert.match(textOnly, /not set up to receive images/);
    assert.doesNotMatch(received, /iVBORw0KGgo/);

    await run(answerer(), { ...question, expand: true });
    assert.match(JSON.parse(received).messages[1].content, /Why Kafka\?\n.*longer, more detailed answer/);
    await run(answerer(), question);
    assert.doesNotMatch(JSON.parse(received).messages[1].content, /more detailed/);
  });

  test("an error status ends the answer with the service's own message and its status", async () => {
    const cases: { status: number; body: string; code: string; message: RegExp }[] = [
      {
        status: 401,
        body: JSON.stringify({ error: { message: `Incorrect API key provided: ${KEY}.`, type: "invalid_request_error", code: "invalid_api_key" } }),
        code: "model_key_refused",
        message: /^The AI service refused the backend's API key \(status 401\): Incorrect API key provided: \*\*\*\.$/,
      },
      { status: 429, body: JSON.stringify({ error: { message: "Rate limit reached for m1" } }), code: "rate_limited", message: /^Too many .*429.*Rate limit reached for m1$/ },
      { status: 404, body: JSON.stringify({ error: { message: "The model `m1` does not exist" } }), code: "invalid_request", message: /could not take the request \(status 404\): The model `m1` does not exist/ },
      { status: 422, body: JSON.stringify({ detail: "messages: field required" }), code: "invalid_request", message: /\(status 422\): messages: field required/ },
      { status: 503, body: "upstream down", code: "service_unavailable", message: /temporarily unavailable \(status 503\): upstream down/ },
    ];
    for (const c of cases) {
      handle = (res) => {
        res.writeHead(c.status, { "content-type": "application/json" });
        res.end(c.body);
      };
      const { error } = await run(answerer());
      assert.equal(error?.code, c.code, String(c.status));
      assert.match(error?.message ?? "", c.message, String(c.status));
    }
  });

  test("streams that end wrong end the answer as failures, keeping what came before", async () => {
    const cases: { name: string; write: (res: import("node:http").ServerResponse) => void; code: string; message: RegExp }[] = [
      {
        name: "error event",
        write: (res) => res.end(`${delta("Hi")}data: ${JSON.stringify({ error: { message: "Provider overloaded", code: 502 } })}\n\n`),
        code: "service_unavailable",
        message: /failed while answering: Provider overloaded/,
      },
      {
        name: "no end marker",
        write: (res) => res.end(`${delta("Hi")}data: ${JSON.stringify({ choices: [{ delta: {}, finish_reason: "stop" }] })}\n\n`),
        code: "stream_interrupted",
        message: /ended before it was complete/,
      },
    ];
    for (const c of cases) {
      handle = (res) => {
        res.writeHead(200, { "content-type": "text/event-stream" });
        c.write(res);
      };
      const { pieces, error } = await run(answerer());
      assert.deepEqual(pieces, ["Hi"], c.name);
      assert.deepEqual([error?.code, error?.message.match(c.message) !== null], [c.code, true], c.name);
    }
  });

  test("keep-alive comments alone do not hold a stalled stream open", { timeout: 10_000 }, async () => {
    let beat: NodeJS.Timeout | undefined;
    handle = (res) => {
      res.writeHead(200, { "content-type": "text/event-stream" });
      res.write(delta("Hm"));
      beat = setInterval(() => res.write(": OPENROUTER PROCESSING\n\n"), 30);
      res.on("close", () => clearInterval(beat));
    };
    try {
      const { pieces, error } = await run(answerer({ llm_idle_ms: 200 }));
      assert.deepEqual(pieces, ["Hm"]);
      assert.equal(error?.code, "timeout");
      assert.match(error?.message ?? "", /took too long/);
    } finally {
      clearInterval(beat);
    }
  });
});

// The whole way: the backend stand-in's cue stream when its model service fails.
describe("cues answered by a model service", () => {
  let model: Server;
  let backend: ChildBackend;
  let token: string;
  let answer: (res: import("node:http").ServerResponse) => void = () => {};
  before(async () => {
    model = createServer((req, res) => {
      req.resume();
      req.on("end", () => answer(res));
    });
    await new Promise<void>((resolve) => model.listen(0, "127.0.0.1", resolve));
    const port = (model.address() as AddressInfo).port;
    backend = await startBackendProcess({
      HALCYRA_DEV_AUTOCONFIRM: "1",
      HALCYRA_DEV_LLM_URL: `http://127.0.0.1:${port}/v1`,
      HALCYRA_DEV_LLM_KEY: "sk-wrong-key-42",
    });
    const email = uniqueEmail("model");
    await action(backend.url, "auth.sign_up", { email, password: "secret1" });
    token = (await action(backend.url, "auth.sign_in", { email, password: "secret1" })).body.data.access_token;
  });
  after(async () => {
    await backend.stop();
    model.closeAllConnections();
    model.close();
  });

  test("a refused key and a cut stream reach the app as fatal events with the service's words", async () => {
    const cases: { name: string; answer: (res: import("node:http").ServerResponse) => void; tokens: string; code: string; message: RegExp }[] = [
      {
        name: "refused key",
        answer: (res) => {
          res.writeHead(401, { "content-type": "application/json" });
          res.end(JSON.stringify({ error: { message: "Incorrect API key provided: sk-wrong-key-42", code: "invalid_api_key" } }));
        },
        tokens: "",
        code: "model_key_refused",
        message: /^The AI service refused the backend's API key \(status 401\): Incorrect API key provided: \*\*\*$/,
      },
      {
        name: "cut stream",
        answer: (res) => {
          res.writeHead(200, { "content-type": "text/event-stream" });
          res.end(`data: ${JSON.stringify({ choices: [{ delta: { content: "Because " } }] })}\n\n`);
        },
        tokens: "Because ",
        code: "stream_interrupted",
        message: /ended before it was complete/,
      },
    ];
    for (const c of cases) {
      answer = c.answer;
      const sent = await sendCue(backend.url, token, cueForm({ question_text: "Why Kafka?", history: "[]" }));
      assert.equal(sent.done, false, c.name);
      assert.equal(answerOf(sent.events), c.tokens, c.name);
      const last = sent.events.at(-1) as { fatal?: boolean; code?: string; message?: string };
      assert.deepEqual([last.fatal, last.code], [true, c.code], c.name);
      assert.match(last.message ?? "", c.message, c.name);
    }
    assert.doesNotMatch(backend.stderr(), /sk-wrong-key-42/);
  });
});
