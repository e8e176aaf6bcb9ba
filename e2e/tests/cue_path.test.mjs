// Every cue in the real shell takes one path and ends. Two questions spoken into the meeting
// audio (espeak-ng into PulseAudio, through the real audio service and capture helper), each
// answered by the global assist shortcut typed on the X server, are saved as two turns that each
// carry only their own question. A model that hangs mid-answer (an OpenAI-compatible endpoint of
// this test's own: two tokens, then only keep-alive comments) fails visibly within the overlay's
// time-out, and the next question is answered. The backend stand-in reaches that model through
// HALCYRA_DEV_LLM_URL, as it would any model server.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, describe, test } from "node:test";

import { readyAudioService, startApp, waitFor } from "../lib/app.mjs";
import { finishedTurns, turns } from "../lib/cue_turns.mjs";
import {
  missingLiveAudio,
  onPath,
  playIntoSpeakers,
  speak,
  startPulse,
  startSpeechStandIn,
} from "../lib/live_audio.mjs";
import { comboFor, xdotoolKeys } from "../lib/overlay_helpers.mjs";
import {
  button,
  click,
  screenshot,
  signInWithEmail,
  startSite,
  type,
  waitForText,
} from "../lib/signed_in.mjs";
import { dismissOnboarding, missingUiSite } from "../lib/ui_site.mjs";

const missing =
  [missingLiveAudio(), missingUiSite(), onPath("xdotool") ? null : "xdotool not found"]
    .filter(Boolean)
    .join("; ") || null;
const required = process.env.HALCYRA_REQUIRE_SERVICES === "1";
const suite = { skip: missing && !required ? `skipped: ${missing}` : false };

const questions = ["What is sharding?", "How would you scale it?"];
const hanging = "Walk me through a hanging deploy";

// An OpenAI-compatible chat-completions endpoint: it answers from the interviewer's words, and
// for a question about a hang sends two tokens and then only keep-alive comments.
async function startModel() {
  const open = new Set();
  const server = http.createServer((request, response) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      const messages = JSON.parse(body).messages ?? [];
      const asked = /Interviewer: (.*)/.exec(messages.at(-1)?.content ?? "")?.[1] ?? "";
      response.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-cache" });
      const delta = (content) =>
        response.write(`data: ${JSON.stringify({ choices: [{ delta: { content } }] })}\n\n`);
      if (asked.includes("hanging")) {
        delta("Let me ");
        delta("think");
        const alive = setInterval(() => response.write(": keep-alive\n\n"), 2000);
        open.add(response);
        response.on("close", () => {
          clearInterval(alive);
          open.delete(response);
        });
        return;
      }
      for (const word of `To answer "${asked}": start from the data.`.split(/(?<= )/)) delta(word);
      response.end("data: [DONE]\n\n");
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/v1`,
    hung: () => open.size,
    stop: () =>
      new Promise((resolve) => {
        for (const response of open) response.destroy();
        server.close(resolve);
      }),
  };
}

const caption = (app) =>
  app.session.execute(
    'return document.querySelector(\'[aria-label="Interviewer caption"] p\')?.textContent ?? ""',
  );

describe("the cue path in the shell", suite, () => {
  const running = [];
  let pulse;
  let speech;
  let model;
  let site;
  let app;
  let user;

  before(async () => {
    if (suite.skip) return;
    if (missing) throw new Error(`the cue path in the shell cannot run: ${missing}`);
    [pulse, speech, model] = await Promise.all([
      startPulse(),
      startSpeechStandIn(questions),
      startModel(),
    ]);
    running.push(pulse, speech, model);
    site = await startSite({
      backendEnv: { HALCYRA_DEV_LLM_URL: model.url },
      bundleEnv: { VITE_HALCYRA_SPEECH_URL: speech.url },
    });
    running.push(site);
    user = await site.createUser("cue-path");
    app = await startApp({
      env: {
        ...pulse.env,
        HALCYRA_UI_DEV_URL: site.url,
        HALCYRA_SPEECH_WS_URL: speech.url,
        DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/halcyra-cue-path-bus",
      },
    });
    await app.mainWindow();
    await signInWithEmail(app, user);
    await dismissOnboarding(app);
    await readyAudioService(app);
    await click(app, button("Start Session"));
    await waitForText(app, "End Session");
  });

  after(async () => {
    await app?.stop().catch((error) => console.log(`shell teardown: ${error.message}`));
    for (const thing of running.reverse()) await thing.stop().catch(() => undefined);
  });

  test("two spoken questions, each asked by the global shortcut, are saved as two turns with their own question", async () => {
    const combo = await comboFor(app, "assist");
    for (const [index, question] of questions.entries()) {
      await playIntoSpeakers(await speak(question), pulse.env);
      // The final words show the question alone: the one answered before does not come back.
      await waitFor(async () => (await caption(app)) === question, {
        what: `the caption of "${question}" alone`,
        timeoutMs: 30000,
      }).catch(async (error) => {
        throw new Error(`${error.message}; the caption reads "${await caption(app)}"`);
      });
      app.x("xdotool", ["key", "--clearmodifiers", xdotoolKeys(combo)]);
      const shown = await finishedTurns(app, index + 1, `the cue for "${question}"`);
      assert.equal(shown[index].question, question);
      assert.match(shown[index].answer, new RegExp(`To answer "${question.replace("?", "\\?")}"`));
    }
    await screenshot(app, "two-spoken-cues", { folder: "cue-path" });
    // Autosave keeps the live session on the account: two turns, each with only its question.
    const saved = await waitFor(
      async () => {
        const rows = await site.rows("interview_sessions", "select=turns,status");
        const row = rows.find((r) => Array.isArray(r.turns) && r.turns.length === 2);
        return row ?? null;
      },
      { what: "the autosaved session with two turns", timeoutMs: 15000 },
    );
    assert.deepEqual(
      saved.turns.map((turn) => turn.interviewer_text),
      questions,
    );
  });

  test("a model that hangs mid-answer fails visibly within the time-out, and the next question is answered", async () => {
    const ask = async (text) => {
      const composer = '//textarea[@aria-label="Ask HalcyraAI…"]';
      await click(app, composer);
      await type(app, composer, text);
      await click(app, button("Ask"));
    };
    const started = Date.now();
    await ask(hanging);
    await waitFor(async () => (await turns(app)).some((t) => t.pending && t.answer.includes("Let me think")), {
      what: "the two tokens of the hanging answer",
      timeoutMs: 20000,
    });
    assert.equal(model.hung(), 1);
    const panel = await waitFor(
      () =>
        app.session.execute(
          'return document.querySelector("[data-testid=error-panel]")?.innerText ?? null',
        ),
      { what: "the stalled answer's error", timeoutMs: 50000, intervalMs: 250 },
    );
    const waited = Date.now() - started;
    assert.match(panel, /HY-NET-002/);
    assert.match(panel, /took too long/);
    assert.ok(waited < 45000, `the error took ${waited} ms`);
    await screenshot(app, "stalled-answer", { folder: "cue-path" });
    // The engine is free: the pending turn is gone and the next question is answered.
    assert.equal((await turns(app)).length, 2);
    await ask("What is a partition key?");
    const shown = await finishedTurns(app, 3, "the cue after the stalled one");
    assert.equal(shown[2].question, "What is a partition key?");
    assert.match(shown[2].answer, /To answer "What is a partition key\?"/);
    await screenshot(app, "after-stalled-answer", { folder: "cue-path" });
  });
});
