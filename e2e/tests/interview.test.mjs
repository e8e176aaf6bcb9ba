// An interview as long ones go on a laptop: in the real HalcyraGlass (real capture helper and
// audio service on a private PulseAudio server, the backend and speech stand-ins), questions
// spoken into the meeting audio with espeak-ng are answered by the assist shortcut typed on the
// X server, while things break on the way: the backend unreachable for 30 s, the audio service
// killed, the speech service dropping its socket, the UI's socket to the service cut in the
// middle of a sentence, and the page's web process killed. Captions come back on their own
// within 10 s of each fault ending, and after End & save the account holds every question with
// its own answer. Each recovery is photographed from the X server.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { readyAudioService, startApp, waitFor } from "../lib/app.mjs";
import { turns } from "../lib/cue_turns.mjs";
import { savedSessions, startBackendFaults } from "../lib/backend_faults.mjs";
import {
  missingLiveAudio,
  onPath,
  playIntoSpeakers,
  root,
  startKeyring,
  speak,
  startPulse,
  startSpeechStandIn,
} from "../lib/live_audio.mjs";
import { comboFor, sleep, xdotoolKeys } from "../lib/overlay_helpers.mjs";
import { saveWindowPng } from "../lib/screenshot.mjs";
import { button, click, find, pageText, type } from "../lib/signed_in.mjs";
import {
  dismissOnboarding,
  missingUiSite,
  serveTestBundle,
  signUp,
  startBackend,
} from "../lib/ui_site.mjs";

const missing =
  [
    missingLiveAudio(),
    missingUiSite(),
    ...["xdotool", "ss", "import", "pgrep"].map((tool) => (onPath(tool) ? null : `${tool} not found`)),
  ]
    .filter(Boolean)
    .join("; ") || null;
const required = process.env.HALCYRA_REQUIRE_SERVICES === "1";
const suite = { skip: missing && !required ? `skipped: ${missing}` : false };
const output = path.join(process.env.HALCYRA_TEST_OUTPUT ?? path.join(root, "test-output"), "interview");
const anonKey = /DEV_ANON_KEY =\s*"([^"]+)"/.exec(
  fs.readFileSync(path.join(root, "dev", "backend", "src", "settings.ts"), "utf8"),
)[1];

// The speech stand-in hears each utterance as the next of these, in order, across its
// connections (the audio service reconnects to it on the way).
const questions = [
  "Tell me about yourself.",
  "Why do you want this role?",
  "Describe a hard bug you fixed.",
  "How do you handle conflict in a team?",
  "Walk me through your last project.",
  "What would you improve in our product?",
];
const resumeWithinMs = 10_000;

const transcript = (app) => app.session.execute("return window.__halcyraTest__.transcript()");

describe("an hour-long interview in the shell", suite, () => {
  const running = [];
  let faults;
  let backendUrl;
  let pulse;
  let speech;
  let keyring;
  let site;
  let app;
  const email = `interview-${Date.now()}@example.com`;
  const recoveries = [];

  // The overlay as the X server shows it.
  const shot = async (name) => {
    await sleep(300);
    await saveWindowPng(app, path.join(output, `${name}.png`));
  };

  const speechPort = () => Number(new URL(speech.url).port);

  // Where a button is on the X screen (its middle).
  const buttonOnScreen = async (label) => {
    await waitFor(() => find(app, button(label)).catch(() => null), { what: label });
    await sleep(400);
    const at = app.geometry(await app.mainWindow());
    const box = await app.session.execute(
      'const b = [...document.querySelectorAll("button")].find((e) => e.textContent.trim() === arguments[0]); const r = b.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };',
      [label],
    );
    return { cx: Math.round(at.x + box.x), cy: Math.round(at.y + box.y) };
  };

  // The audio service's own report, read as the UI reads it.
  const serviceReport = async (info) => {
    const r = await fetch(`http://127.0.0.1:${info.http_port}/diagnostics?token=${info.token}`);
    return r.ok ? r.json() : null;
  };

  // The caption shows this question (the stand-in's text for the next utterance heard).
  const captionShows = (question, timeoutMs = 30_000) =>
    waitFor(async () => (await transcript(app)).liveInterviewerText.includes(question), {
      timeoutMs,
      what: `the caption "${question}"`,
    }).catch(async (error) => {
      const state = await transcript(app).catch(() => null);
      throw new Error(
        `${error.message}; status ${state?.sttStatus} ${state?.sttError ?? ""}, caption "${state?.liveInterviewerText ?? "?"}"`,
      );
    });

  const connected = (timeoutMs = 30_000) =>
    waitFor(async () => (await transcript(app).catch(() => ({}))).sttStatus === "connected", {
      timeoutMs,
      what: "the speech link to connect",
    });

  // The shortcut answers the caption as the next turn; its answer streams to the end.
  const answer = async (index) => {
    const combo = await comboFor(app, "assist");
    app.x("xdotool", ["key", "--clearmodifiers", xdotoolKeys(combo)]);
    await waitFor(
      async () => {
        const now = await turns(app);
        return now.length === index + 1 && now.every((t) => !t.pending && / · /.test(t.latency));
      },
      { timeoutMs: 30_000, what: `the answer to "${questions[index]}"` },
    ).catch(async (error) => {
      throw new Error(`${error.message}; the page shows: ${await pageText(app)}`);
    });
  };

  // Speaks the question and waits for its caption. After a fault (`resumedAt`: when it ended)
  // the time the caption took, less the time the question takes to say, is recorded.
  const ask = async (index, { resumedAt, name } = {}) => {
    const file = await speak(questions[index]);
    const started = Date.now();
    await playIntoSpeakers(file, pulse.env);
    const spokenMs = Date.now() - started;
    await captionShows(questions[index]);
    if (resumedAt !== undefined) {
      recoveries.push({ name, ms: Date.now() - resumedAt - spokenMs });
      await shot(`recovered-${name}`);
    }
    await answer(index);
  };

  before(async () => {
    if (suite.skip) return;
    if (missing) throw new Error(`the interview in the shell cannot run: ${missing}`);
    fs.rmSync(output, { recursive: true, force: true });
    const [p, s, backend, k] = await Promise.all([
      startPulse(),
      startSpeechStandIn(questions, { scope: "server" }),
      startBackend(),
      startKeyring(),
    ]);
    pulse = p;
    speech = s;
    keyring = k;
    running.push(pulse, speech, backend, keyring);
    backendUrl = backend.url;
    faults = await startBackendFaults(backend.url);
    running.push(faults);
    site = await serveTestBundle({ VITE_HALCYRA_BACKEND_URL: faults.url, VITE_HALCYRA_SPEECH_URL: speech.url });
    running.push(site);
    await signUp(backend.url, email, "secret-pass");
    // The settings users get: nothing but where the stand-ins are, and a keyring of its own
    // that keeps the sign-in, as the desktop's keyring does.
    app = await startApp({
      env: { ...pulse.env, ...keyring.env, HALCYRA_UI_DEV_URL: site.url, HALCYRA_SPEECH_WS_URL: speech.url },
    });
    await waitFor(async () => (await pageText(app)).includes("Sign in with email"), {
      timeoutMs: 20_000,
      what: "the sign-in view",
    });
    await click(app, button("Sign in with email"));
    await type(app, '//input[@type="email"]', email);
    await type(app, '//input[@type="password"]', "secret-pass");
    await click(app, '//button[@type="submit"]');
    await waitFor(() => find(app, '//main[@data-view="main"]').catch(() => null), {
      timeoutMs: 15_000,
      what: "the main overlay view",
    });
    await dismissOnboarding(app);
    await readyAudioService(app);
  });

  after(async () => {
    if (recoveries.length) console.log(`captions back after: ${JSON.stringify(recoveries)}`);
    await app?.stop().catch((error) => console.log(`shell teardown: ${error.message}`));
    for (const thing of running.reverse()) await thing.stop().catch(() => undefined);
  });

  test("every question heard is answered and saved, through every fault", async () => {
    await click(app, button("Start Session"));
    await connected();
    await ask(0);

    // The backend is gone for 30 s: the heartbeat and grant refreshes fail, captions go on.
    faults.setUnreachable(true);
    const outage = Date.now();
    await sleep(17_000);
    await playIntoSpeakers(await speak(questions[1]), pulse.env);
    await captionShows(questions[1]);
    await shot("caption-while-the-backend-is-unreachable");
    await sleep(Math.max(0, 30_000 - (Date.now() - outage)));
    faults.setUnreachable(false);
    // The caption of the question asked during the outage came without any wait.
    recoveries.push({ name: "backend-unreachable", ms: 0 });
    await answer(1);

    // The audio service is killed; the shell starts it again on new ports.
    const before = await readyAudioService(app);
    process.kill(before.pid, "SIGKILL");
    await waitFor(async () => {
      const reply = await app.invoke("audio_service_info");
      return reply.ok && reply.value.state === "ready" && reply.value.pid !== before.pid;
    }, { timeoutMs: 30_000, what: "the audio service to come back" });
    const serviceBack = Date.now();
    await connected(resumeWithinMs);
    await ask(2, { resumedAt: serviceBack, name: "audio-service-killed" });

    // The speech service drops its end of the stream.
    execFileSync("ss", ["-K", "src", "127.0.0.1", "sport", "=", `:${speechPort()}`]);
    const dropped = Date.now();
    await ask(3, { resumedAt: dropped, name: "speech-socket-dropped" });

    // The UI's socket to the audio service is cut while the interviewer is speaking.
    const service = await readyAudioService(app);
    const sentence = await speak(questions[4]);
    const playing = playIntoSpeakers(sentence, pulse.env);
    await sleep(900);
    execFileSync("ss", ["-K", "dst", "127.0.0.1", "dport", "=", `:${service.ws_port}`]);
    await playing;
    const ended = Date.now();
    await captionShows(questions[4]);
    recoveries.push({ name: "ui-socket-cut", ms: Date.now() - ended });
    await shot("recovered-ui-socket-cut");
    await answer(4);

    // Once the web process is gone, WebDriver's session goes with it: the rest is done as a user
    // does it, on the X server, and checked from outside. So first: where End Session and its
    // dialog's End & save are on the screen, the assist combination, and the service's address.
    const endBox = await buttonOnScreen("End Session");
    await click(app, button("End Session"));
    const saveBox = await buttonOnScreen("End & save");
    await click(app, button("Cancel"));
    await waitFor(async () => !(await pageText(app)).includes("End this session?"), { what: "the dialog to close" });
    const assist = xdotoolKeys(await comboFor(app, "assist"));
    const serviceInfo = await readyAudioService(app);
    const serviceLog = serviceInfo.log_path;
    const connectionsBefore = (fs.readFileSync(serviceLog, "utf8").match(/UI connected/g) ?? []).length;

    // The page's web process is killed; the shell loads the page again and it takes its session back.
    const web = execFileSync("pgrep", ["-P", String(app.pid()), "-f", "WebKitWebProcess"], { encoding: "utf8" })
      .trim()
      .split("\n")
      .filter(Boolean);
    assert.ok(web.length > 0, "no web process under the shell");
    for (const pid of web) process.kill(Number(pid), "SIGKILL");
    const killed = Date.now();
    // Back and listening: the loaded page opened a socket of its own to the service, which
    // streams meeting audio to speech again.
    const uiConnections = () => (fs.readFileSync(serviceLog, "utf8").match(/UI connected/g) ?? []).length;
    await waitFor(
      async () => {
        const report = await serviceReport(serviceInfo).catch(() => null);
        return uiConnections() > connectionsBefore && report?.session_active && report.speech.interviewer;
      },
      { timeoutMs: 30_000, what: "the page to come back with its live session" },
    ).catch(async (error) => {
      await shot("failed-recovery");
      throw error;
    });
    recoveries.push({ name: "web-process-killed", ms: Date.now() - killed });
    await shot("recovered-web-process-killed");
    // The recovered page's turns reach the account as it autosaves them.
    const activeTurns = async () => {
      const rows = await savedSessions(backendUrl, anonKey, email, "secret-pass");
      return rows.find((row) => row.status === "active")?.turns ?? [];
    };
    await playIntoSpeakers(await speak(questions[5]), pulse.env);
    await sleep(2500);
    app.x("xdotool", ["key", "--clearmodifiers", assist]);
    await waitFor(
      async () => {
        const saved = await activeTurns();
        return saved.length === 6 && saved[5].interviewerText === questions[5] && saved[5].response.length > 20;
      },
      { timeoutMs: 30_000, intervalMs: 500, what: "the answer to the question after the recovery, autosaved" },
    ).catch(async (error) => {
      await shot("failed-after-recovery");
      throw error;
    });
    await sleep(1500);
    await shot("answered-after-recovery");

    app.x("xdotool", ["mousemove", "--sync", String(endBox.cx), String(endBox.cy), "click", "1"]);
    await sleep(1000);
    app.x("xdotool", ["mousemove", "--sync", String(saveBox.cx), String(saveBox.cy), "click", "1"]);
    await waitFor(
      async () => (await savedSessions(backendUrl, anonKey, email, "secret-pass")).some((r) => r.status === "completed"),
      { timeoutMs: 20_000, intervalMs: 500, what: "the final save" },
    ).catch(async (error) => {
      await shot("failed-final-save");
      throw error;
    });
    await shot("ended-and-saved");

    const rows = await savedSessions(backendUrl, anonKey, email, "secret-pass");
    const completed = rows.filter((row) => row.status === "completed");
    assert.equal(completed.length, 1, `one completed session: ${JSON.stringify(rows.map((r) => r.status))}`);
    const saved = completed[0].turns;
    assert.deepEqual(
      saved.map((turn) => turn.interviewerText),
      questions,
      "every question heard, each its own turn",
    );
    for (const turn of saved) assert.ok(turn.response.trim().length > 0, `an answer to "${turn.interviewerText}"`);
    assert.ok(new Set(saved.map((turn) => turn.id)).size === saved.length, "each turn once");
    for (const { name, ms } of recoveries) assert.ok(ms <= resumeWithinMs, `${name}: captions back after ${ms} ms`);
  });
});
