// Live captions in Chromium, in desktop mode through a fake bridge that points the page at the
// real audio service: espeak-ng speech played into the meeting-audio sink comes back as the
// "Interviewer" caption. Listening starts through the test hook until the session's own
// "Start Session" control exists.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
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
import { chromium } from "playwright-core";
import {
  buildBundle,
  findChromium,
  launchBrowser,
  missingServices,
  serveBundle,
  startBackend,
  uiDir,
} from "./harness.mjs";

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

async function newUser() {
  const email = `live-${Date.now()}-${Math.random().toString(36).slice(2)}@example.com`;
  const headers = { apikey: anonKey(), "content-type": "application/json" };
  const signup = await fetch(`${env.backend.url}/auth/v1/signup`, {
    method: "POST",
    headers,
    body: JSON.stringify({ email, password: "secret-pass" }),
  });
  assert.ok(signup.ok, await signup.text());
  return email;
}

async function signIn(page, email) {
  await page.getByRole("button", { name: "Sign in with email" }).click();
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Password", { exact: true }).fill("secret-pass");
  await page.getByRole("button", { name: "Sign in", exact: true }).click();
  await page.locator('[data-view="main"]').waitFor();
}

async function signedInDesktopPage() {
  const email = await newUser();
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
  await signIn(page, email);
  return { context, page };
}

function anonKey() {
  const settings = readFileSync(join(uiDir, "..", "dev", "backend", "src", "settings.ts"), "utf8");
  return settings.match(/DEV_ANON_KEY =\s*"([^"]+)"/)[1];
}

// The fake microphone loops its file: the pause lets the speech service hear the utterance end.
async function withTrailingSilence(wav) {
  const padded = wav.replace(/\.wav$/, "-padded.wav");
  await promisify(execFile)("sox", [wav, padded, "pad", "0", "2"]);
  return padded;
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

describe("live captions in a browser without the audio service", suite, () => {
  it("streams the page's own microphone to the speech service into the You caption", async () => {
    // Chromium's fake microphone plays the spoken file in a loop.
    const args = [
      "--headless",
      "--disable-gpu",
      "--no-first-run",
      "--use-fake-ui-for-media-stream",
      "--use-fake-device-for-media-stream",
      `--use-file-for-fake-audio-capture=${await withTrailingSilence(env.wav)}`,
      "--autoplay-policy=no-user-gesture-required",
    ];
    if (typeof process.getuid === "function" && process.getuid() === 0) args.push("--no-sandbox");
    const browser = await chromium.launch({ executablePath: findChromium(), headless: true, args });
    try {
      const context = await browser.newContext({ reducedMotion: "reduce", permissions: ["microphone"] });
      const page = await context.newPage();
      await page.goto(`${env.site.url}/`);
      await signIn(page, await newUser());
      await page.evaluate(() => window.__halcyraTest__.startListening());
      page.on("console", (m) => process.env.LIVE_DEBUG && console.error("[page]", m.text()));
      await page
        .waitForFunction(
          () => /project you led/i.test(window.__halcyraTest__.transcript().liveCandidateText),
          null,
          {
            timeout: 30000,
          },
        )
        .catch(async (error) => {
          if (process.env.LIVE_DEBUG) console.error(JSON.stringify(await transcript(page)));
          throw error;
        });
      const state = await transcript(page);
      assert.match(state.liveCandidateText, /^Tell me about a project you led\./);
      assert.ok(state.sttLogs.some((entry) => entry.message === "Starting browser Soniox fallback client"));
      assert.equal(
        await page.getByRole("region", { name: "You caption" }).locator("p").innerText(),
        state.liveCandidateText,
      );
      // The Mic meter measures the page's own microphone; no input names a meeting device.
      const meters = await page.evaluate(() =>
        [...document.querySelectorAll('[role="meter"]')].map((meter) => meter.getAttribute("aria-label")),
      );
      assert.match(meters[0], /^Mic: .+, level [0-5] of 5$/);
      assert.doesNotMatch(meters[0], /inactive/);
      assert.equal(meters[1], "Speakers: inactive, level 0 of 5");
      await page.evaluate(() => window.__halcyraTest__.stopListening());
      // Four seconds of the looped speech make a backup clip of speech: more than a bare header.
      const clipBytes = await page.evaluate(() => window.__halcyraTest__.recordBackupClip(4000));
      assert.ok(clipBytes > 44 + 2400 * 2, `clip of ${clipBytes} bytes`);
      await context.close();
    } finally {
      await browser.close();
    }
  });
});
