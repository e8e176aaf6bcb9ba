// Live captions in the real shell: the shell starts the real audio service (with the real
// capture helper on a private PulseAudio server); after sign-in against the backend stand-in,
// listening starts (through the test hook until the session's "Start Session" control lands)
// and espeak-ng speech played into the meeting-audio sink shows up as the interviewer caption.
// The speech stand-in streams at the provider's pace (finals word by word behind revised
// non-final words), and the caption keeps every word.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { startApp, readyAudioService, waitFor } from "../lib/app.mjs";
import { saveWindowPng } from "../lib/screenshot.mjs";
import {
  missingLiveAudio,
  playIntoSpeakers,
  root,
  speak,
  startPulse,
  startSpeechStandIn,
} from "../lib/live_audio.mjs";
import {
  missingUiSite,
  serveTestBundle,
  signInThroughPage,
  signUp,
  startBackend,
} from "../lib/ui_site.mjs";

// "a" twice and inside other words: a word-by-word final must not vanish into the text before it.
const spoken = "Walk me through a project where you led a team";
const output =
  process.env.HALCYRA_TEST_OUTPUT ?? path.join(root, "test-output");
const missing =
  [missingLiveAudio(), missingUiSite()].filter(Boolean).join("; ") || null;
const required = process.env.HALCYRA_REQUIRE_SERVICES === "1";
const suite = { skip: missing && !required ? `skipped: ${missing}` : false };

describe("live captions in the shell", suite, () => {
  const running = [];
  let app;
  let pulse;
  let speechLog;
  before(async () => {
    if (suite.skip) return;
    if (missing)
      throw new Error(`live captions in the shell cannot run: ${missing}`);
    const [p, speech, backend] = await Promise.all([
      startPulse(),
      startSpeechStandIn([`${spoken}.`], { pace: "provider" }),
      startBackend(),
    ]);
    pulse = p;
    speechLog = speech.stderr;
    running.push(pulse, speech, backend);
    const site = await serveTestBundle({
      VITE_HALCYRA_BACKEND_URL: backend.url,
      VITE_HALCYRA_SPEECH_URL: speech.url,
    });
    running.push(site);
    await signUp(backend.url, "live@example.com", "secret-pass");
    app = await startApp({
      page: "bundle",
      env: {
        ...pulse.env,
        HALCYRA_UI_DEV_URL: site.url,
        HALCYRA_SPEECH_WS_URL: speech.url,
      },
    });
    await app.mainWindow();
  });
  after(async () => {
    app?.stop();
    for (const thing of running.reverse())
      await thing.stop().catch(() => undefined);
  });

  test("speech in the meeting audio becomes the interviewer caption", async () => {
    await signInThroughPage(app, "live@example.com", "secret-pass");

    // The shell's audio service must be ready before the page can connect to it.
    await readyAudioService(app);
    await app.session.execute(
      "window.__halcyraTest__.startListening(); return true;",
    );
    const status = () =>
      app.session.execute("return window.__halcyraTest__.transcript()");
    await waitFor(async () => (await status()).sttStatus === "connected", {
      what: "the speech link",
      timeoutMs: 30000,
    });

    await playIntoSpeakers(await speak(spoken), pulse.env);
    const state = await waitFor(
      async () => {
        const now = await status();
        return /a team\./i.test(now.liveInterviewerText) ? now : null;
      },
      { what: "the interviewer caption", timeoutMs: 30000 },
    );
    assert.equal(state.liveInterviewerText, `${spoken}.`);
    assert.match(speechLog(), /stream started: .*, provider pace/);
    const shown = await app.session.execute(
      'return [document.querySelector(\'[aria-label="Interviewer caption"] p\')?.textContent, document.querySelector(\'[data-kind="remote"]\')?.getAttribute("aria-label")]',
    );
    assert.equal(shown[0], `${spoken}.`);
    // The meeting-audio meter reads the service's levels: the null sink's monitor is capturing.
    assert.match(shown[1], /^Speakers: .+, level [0-5] of 5$/);
    assert.doesNotMatch(shown[1], /inactive/);

    await saveWindowPng(app, path.join(output, "live-captions-in-shell.png"));
    await app.session.execute(
      "window.__halcyraTest__.stopListening(); return true;",
    );
  });
});
