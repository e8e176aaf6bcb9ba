// Live captions in Chromium, in desktop mode through a fake bridge that points the page at the
// real audio service: espeak-ng speech played into the meeting-audio sink comes back as the
// "Interviewer" caption. Listening starts through the test hook until the session's own
// "Start Session" control exists.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import {
  missingLiveAudio,
  playIntoSpeakers,
  speak,
  startAudioService,
  startPulse,
  startSpeechStandIn,
} from "../../../e2e/lib/live_audio.mjs";
import { installFakeShell } from "./fake_shell.mjs";
import { buildBundle, launchBrowser, missingServices, serveBundle, startBackend, uiDir } from "./harness.mjs";

const spoken = "Tell me about a project you led";
const missing = [missingServices(), missingLiveAudio()].filter(Boolean).join("; ") || null;
const required = process.env.HALCYRA_REQUIRE_SERVICES === "1";
const suite = { skip: missing && !required ? `skipped: ${missing}` : false };

const running = [];
let env;

before(async () => {
  if (suite.skip) return;
  if (missing) throw new Error(`Live caption flows cannot run: ${missing}`);
  const [pulse, speech, backend] = await Promise.all([
    startPulse(),
    startSpeechStandIn([`${spoken}.`]),
    startBackend({ HALCYRA_DEV_AUTOCONFIRM: "1" }),
  ]);
  running.push(pulse, speech, backend);
  const service = await startAudioService({ pulseEnv: pulse.env, speechUrl: speech.url });
  running.push(service);
  const bundle = await buildBundle(backend.url, { VITE_HALCYRA_SPEECH_URL: speech.url });
  const site = await serveBundle(bundle);
  running.push(site);
  const browser = await launchBrowser();
  running.push({ stop: () => browser.close() });
  env = { pulse, speech, backend, service, site, browser, wav: await speak(spoken) };
});

after(async () => {
  for (const thing of running.reverse()) await thing.stop().catch(() => undefined);
});

async function signedInDesktopPage() {
  const email = `live-${Date.now()}@example.com`;
  const headers = { apikey: anonKey(), "content-type": "application/json" };
  const signup = await fetch(`${env.backend.url}/auth/v1/signup`, {
    method: "POST",
    headers,
    body: JSON.stringify({ email, password: "secret-pass" }),
  });
  assert.ok(signup.ok, await signup.text());
  const context = await env.browser.newContext({ reducedMotion: "reduce" });
  await context.addInitScript(`window.__installFakeShell = ${installFakeShell.toString()};`);
  await context.addInitScript(
    ({ serviceInfo }) => {
      localStorage.setItem("halcyraai.transcribe_mic", "off");
      window.__installFakeShell({ redirect: "http://127.0.0.1:9/callback", serviceInfo });
    },
    { serviceInfo: env.service.info },
  );
  const page = await context.newPage();
  await page.goto(`${env.site.url}/`);
  await page.getByRole("button", { name: "Sign in with email" }).click();
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Password", { exact: true }).fill("secret-pass");
  await page.getByRole("button", { name: "Sign in", exact: true }).click();
  await page.locator('[data-view="main"]').waitFor();
  return { context, page };
}

function anonKey() {
  const settings = readFileSync(join(uiDir, "..", "dev", "backend", "src", "settings.ts"), "utf8");
  return settings.match(/DEV_ANON_KEY =\s*"([^"]+)"/)[1];
}

const transcript = (page) => page.evaluate(() => window.__halcyraTest__.transcript());

describe("live captions from the audio service", suite, () => {
  it("shows speech played into the meeting audio as the Interviewer caption", async () => {
    const { context, page } = await signedInDesktopPage();
    await page.evaluate(() => window.__halcyraTest__.startListening());
    await page.waitForFunction(() => window.__halcyraTest__.transcript().sttStatus === "connected", null, {
      timeout: 20000,
    });
    await playIntoSpeakers(env.wav, env.pulse.env);
    await page.waitForFunction(
      () => /project you led/i.test(window.__halcyraTest__.transcript().liveInterviewerText),
      null,
      { timeout: 20000 },
    );
    const state = await transcript(page);
    assert.equal(state.liveInterviewerText, `${spoken}.`);
    assert.equal(state.liveCandidateText, "");
    assert.equal(
      await page.getByRole("region", { name: "Interviewer caption" }).locator("p").innerText(),
      `${spoken}.`,
    );
    assert.ok(state.sttLogs.some((entry) => entry.message === "Connected to local audio service"));
    if (process.env.HALCYRA_TEST_OUTPUT) {
      mkdirSync(join(process.env.HALCYRA_TEST_OUTPUT, "ui"), { recursive: true });
      await page.screenshot({ path: join(process.env.HALCYRA_TEST_OUTPUT, "ui", "live-captions.png") });
    }
    await page.evaluate(() => window.__halcyraTest__.stopListening());
    await context.close();
  });
});
