// A live session in the real shell, with the real capture helper and audio service (on a private
// PulseAudio server) and the backend and speech stand-ins: a signed-in user presses "Start
// Session", espeak-ng speech in the meeting audio becomes the interviewer caption, "Get Cue"
// keeps it as the session's question, "End & save" stores the session, and after a restart of
// the shell it is listed in Session History.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";

import { startApp, readyAudioService, waitFor } from "../lib/app.mjs";
import { saveWindowPng } from "../lib/screenshot.mjs";
import { clickElement } from "../lib/signed_in.mjs";
import { savedSessions, startBackendFaults } from "../lib/backend_faults.mjs";
import {
  missingLiveAudio,
  playIntoSpeakers,
  speak,
  startPulse,
  startSpeechStandIn,
} from "../lib/live_audio.mjs";
import {
  missingUiSite,
  serveTestBundle,
  signUp,
  startBackend,
  dismissOnboarding,
} from "../lib/ui_site.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "..", "..");
const spoken = "Walk me through your last project";
const anonKey = /DEV_ANON_KEY =\s*"([^"]+)"/.exec(
  fs.readFileSync(
    path.join(root, "dev", "backend", "src", "settings.ts"),
    "utf8",
  ),
)[1];
const missing =
  [missingLiveAudio(), missingUiSite()].filter(Boolean).join("; ") || null;
const required = process.env.HALCYRA_REQUIRE_SERVICES === "1";
const suite = { skip: missing && !required ? `skipped: ${missing}` : false };
const output =
  process.env.HALCYRA_TEST_OUTPUT ?? path.join(root, "test-output");

// WebDriver element helpers: find by XPath, click, type.
const elementKey = "element-6066-11e4-a52e-4f735466cecf";
async function find(app, xpath, what) {
  return waitFor(
    async () => {
      try {
        const found = await app.session.command("POST", "/element", {
          using: "xpath",
          value: xpath,
        });
        return found[elementKey];
      } catch {
        return null;
      }
    },
    { timeoutMs: 15000, what },
  ).catch(async (error) => {
    const errors = await app.session.execute(
      "return JSON.stringify(window.__errors || [])",
    );
    throw new Error(
      `${error.message}; the page shows: ${await pageText(app)}; errors: ${errors}`,
    );
  });
}
const button = (label) => `//button[normalize-space(.)="${label}"]`;
async function click(app, xpath, what = xpath) {
  await clickElement(app, await find(app, xpath, what), what);
}
async function type(app, xpath, text) {
  const id = await find(app, xpath, xpath);
  await app.session.command("POST", `/element/${id}/value`, { text });
}
const pageText = (app) => app.session.execute("return document.body.innerText");
async function seeText(app, text, timeoutMs = 15000) {
  await waitFor(async () => (await pageText(app)).includes(text), {
    timeoutMs,
    what: `"${text}" on the page`,
  });
}
async function screenshot(app, name) {
  const file = await saveWindowPng(app, path.join(output, `${name}.png`));
  console.log(`screenshot: ${file}`);
}

// The web engine's helper processes may still write into the app's folder as it ends.
async function stopApp(app) {
  try {
    await app.stop();
  } catch {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    fs.rmSync(app.dir, { recursive: true, force: true });
  }
}

async function signIn(app, email) {
  await waitFor(
    async () => (await pageText(app)).includes("Sign in with email"),
    {
      timeoutMs: 20000,
      what: "the sign-in view",
    },
  ).catch(async (error) => {
    throw new Error(
      `${error.message}; the page shows: ${await pageText(app)} at ${await app.session.url()}`,
    );
  });
  await click(app, button("Sign in with email"), "the e-mail sign-in");
  await type(app, '//input[@type="email"]', email);
  await type(app, '//input[@type="password"]', "secret-pass");
  await click(app, '//button[@type="submit"]');
  await find(app, '//main[@data-view="main"]', "the main overlay");
  await dismissOnboarding(app);
}

describe("a live session in the shell", suite, () => {
  const running = [];
  let table;
  let backendUrl;
  let site;
  let pulse;
  let speech;
  let app;
  const email = `shell-live-${Date.now()}@example.com`;

  before(async () => {
    if (suite.skip) return;
    if (missing)
      throw new Error(`the live session in the shell cannot run: ${missing}`);
    const [p, s, backend] = await Promise.all([
      startPulse(),
      startSpeechStandIn([`${spoken}.`]),
      startBackend(),
    ]);
    pulse = p;
    speech = s;
    running.push(pulse, speech, backend);
    backendUrl = backend.url;
    table = await startBackendFaults(backend.url);
    running.push(table);
    site = await serveTestBundle({
      VITE_HALCYRA_BACKEND_URL: table.url,
      VITE_HALCYRA_SPEECH_URL: speech.url,
    });
    running.push(site);
    await signUp(backend.url, email, "secret-pass");
  });

  after(async () => {
    if (app) await stopApp(app);
    for (const thing of running.reverse())
      await thing.stop().catch(() => undefined);
  });

  // No Secret Service: the sign-in lasts for one run of the shell, and nothing reaches the
  // shared test keyring.
  const appEnv = () => ({
    ...pulse.env,
    HALCYRA_UI_DEV_URL: site.url,
    HALCYRA_SPEECH_WS_URL: speech.url,
    DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/halcyra-test-bus",
  });

  test("Start Session, a heard question, End & save; listed in history after a restart", async () => {
    app = await startApp({ env: appEnv() });
    await signIn(app, email);
    await readyAudioService(app);
    await app.session.execute(
      'window.__errors = []; window.addEventListener("error", (e) => window.__errors.push(String(e.message))); window.addEventListener("unhandledrejection", (e) => window.__errors.push(String(e.reason)));',
    );
    await click(app, button("Start Session"));
    await seeText(app, "End Session");
    await waitFor(
      async () =>
        (await app.session.execute(
          "return window.__halcyraTest__.transcript().sttStatus",
        )) === "connected",
      {
        what: "the speech link",
        timeoutMs: 30000,
      },
    );

    // Start ran the system check in the background; on this healthy machine it does not warn.
    await waitFor(
      async () =>
        app.session.execute(
          'return performance.getEntriesByType("resource").some((e) => /\\/diagnostics\\?/.test(e.name))',
        ),
      { what: "the system check at Start", timeoutMs: 10000 },
    );
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.ok(!(await pageText(app)).includes("System check for recovery steps"));

    await playIntoSpeakers(await speak(spoken), pulse.env);
    await seeText(app, `${spoken}.`, 30000);
    await screenshot(app, "live-session-in-shell");
    await click(app, button("Get Cue (Ctrl+Alt+Enter)"));
    await find(
      app,
      `//*[@data-testid="cue-view"]//*[contains(., "${spoken}")]`,
      "the question as a turn",
    );

    // The cue streams in; the session ends once it has finished.
    await waitFor(
      async () =>
        app.session.execute(
          'return !document.querySelector("[data-testid=cue-turn][data-pending=true]") && !!document.querySelector("[data-testid=cue-latency]")',
        ),
      { what: "the cue to finish", timeoutMs: 30000 },
    );
    await click(app, button("End Session"));
    await seeText(app, "End this session?");
    // The window makes room for the whole dialog, below the header and the session's row.
    await waitFor(
      async () => {
        const bottom = await app.session.execute(
          "const b = [...document.querySelectorAll('[role=dialog] button')].find((e) => e.textContent.trim() === 'End & save'); return b ? b.getBoundingClientRect().bottom : null",
        );
        return bottom !== null && bottom <= app.geometry(await app.mainWindow()).height;
      },
      { what: "the dialog's buttons inside the window", timeoutMs: 5000 },
    );
    await click(app, button("End & save"));
    await seeText(app, "Interview session ended and saved to history.", 20000);
    const rows = await savedSessions(backendUrl, anonKey, email, "secret-pass");
    assert.equal(rows.length, 1);
    assert.equal(rows[0].status, "completed");
    assert.equal(rows[0].turns[0].interviewerText, `${spoken}.`);

    await stopApp(app);
    app = await startApp({ env: appEnv() });
    await signIn(app, email);
    await click(app, button("Session History"));
    await seeText(app, "1 Cue");
    await click(app, button("Interview Session"));
    await seeText(app, `${spoken}.`);
    await screenshot(app, "history-in-shell-after-restart");
  });
});
