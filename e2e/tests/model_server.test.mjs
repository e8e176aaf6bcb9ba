// Cues answered by a model server, in the real shell: the backend stand-in is set to reach an
// OpenAI-compatible chat-completions server (here a small one on loopback that each test tells
// how to answer). A key the server refuses shows its own words and status in the error panel; a
// screen cue sends the screenshot to a model that takes images; Expand asks for the longer answer.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, describe, test } from "node:test";

import { waitFor } from "../lib/app.mjs";
import { button, click, startSignedIn, startSite } from "../lib/signed_in.mjs";
import { dismissOnboarding } from "../lib/ui_site.mjs";

// The chat-completions server: every request is kept, `answer` decides the reply.
function startModelServer() {
  const requests = [];
  const state = { answer: null };
  const server = http.createServer((req, res) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", () => {
      requests.push({ path: req.url, authorization: req.headers.authorization, body: JSON.parse(body) });
      state.answer(res);
    });
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () =>
      resolve({
        url: `http://127.0.0.1:${server.address().port}/v1`,
        requests,
        answerWith: (answer) => (state.answer = answer),
        stop: () => {
          server.closeAllConnections();
          return new Promise((done) => server.close(done));
        },
      }),
    ),
  );
}

const streamed = (pieces) => (res) => {
  res.writeHead(200, { "content-type": "text/event-stream" });
  for (const content of pieces)
    res.write(`data: ${JSON.stringify({ choices: [{ index: 0, delta: { content } }] })}\n\n`);
  res.end("data: [DONE]\n\n");
};

describe("cues from a model server, in the shell", () => {
  let model;
  let site;
  let app;
  before(async () => {
    model = await startModelServer();
    site = await startSite({
      backendEnv: {
        HALCYRA_DEV_LLM_URL: model.url,
        HALCYRA_DEV_LLM_MODEL: "vision-model",
        HALCYRA_DEV_LLM_KEY: "sk-not-a-valid-key",
        HALCYRA_DEV_LLM_IMAGES: "1",
      },
    });
    app = await startSignedIn(site, await site.createUser("model"));
    await dismissOnboarding(app);
    await app.session.execute("window.__halcyraCueTest__.setSessionLive(true)");
  });
  after(async () => {
    await app?.stop().catch((error) => console.log(`shell teardown: ${error.message}`));
    await site?.stop();
    await model?.stop();
  });

  const ask = (question) =>
    app.session.execute("void window.__halcyraCueTest__.runCue(arguments[0])", [
      { interviewerText: question, candidateText: "", source: "typed", audioWav: null, sysWav: null },
    ]);
  const shown = (selector) =>
    app.session.execute(`return document.querySelector(${JSON.stringify(selector)})?.innerText ?? ""`);
  const answers = () =>
    app.session.execute(
      'return [...document.querySelectorAll("[data-testid=cue-turn][data-pending=false] [data-testid=cue-answer]")].map((e) => e.innerText)',
    );
  const idle = () =>
    waitFor(
      () =>
        app.session.execute("return !document.querySelector('[data-testid=cue-turn][data-pending=true]')"),
      {
        what: "the cue to end",
        timeoutMs: 20000,
      },
    );

  test("a key the model server refuses shows its words and status in the error panel", async () => {
    model.answerWith((res) => {
      res.writeHead(401, { "content-type": "application/json" });
      res.end(
        JSON.stringify({
          error: {
            message: "Incorrect API key provided: sk-not-a-valid-key.",
            type: "invalid_request_error",
            code: "invalid_api_key",
          },
        }),
      );
    });
    await ask("Why Kafka?");
    const message = await waitFor(() => shown("[data-testid=error-message]"), {
      what: "the error panel",
      timeoutMs: 20000,
    });
    assert.match(
      message,
      /^The AI service refused the backend's API key \(status 401\): Incorrect API key provided: \*\*\*\.$/,
    );
    assert.equal(model.requests.at(-1).authorization, "Bearer sk-not-a-valid-key");
    await idle();
    await click(app, button("Dismiss"));
  });

  test("a screen cue sends the screenshot as an image, and Expand asks for the longer answer", async () => {
    model.answerWith(streamed(["The screen shows ", "a sorting task."]));
    await app.session.execute("void window.__halcyraCueTest__.screenAction()");
    await waitFor(async () => (await answers()).some((text) => text.includes("a sorting task.")), {
      what: "the screen cue's answer",
      timeoutMs: 30000,
    });
    const screen = model.requests.at(-1).body.messages[1].content;
    assert.ok(Array.isArray(screen), JSON.stringify(screen).slice(0, 200));
    assert.match(screen[1].image_url.url, /^data:image\/png;base64,iVBORw0KGgo/);
    assert.equal(model.requests.at(-1).body.model, "vision-model");
    await idle();

    model.answerWith(streamed(["In more detail: ", "I would use a heap."]));
    await click(app, button("Expand this Cue with more detail"));
    await waitFor(async () => (await answers()).some((text) => text.includes("I would use a heap.")), {
      what: "the expanded answer",
      timeoutMs: 30000,
    });
    const expanded = model.requests.at(-1).body.messages[1].content;
    assert.match(JSON.stringify(expanded), /longer, more detailed answer/);
    await idle();
  });
});
