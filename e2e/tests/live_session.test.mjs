// A live session in the real shell, with the real capture helper and audio service and the
// backend and speech stand-ins: a signed-in user starts a session, asks a question, ends it with
// "End & save", and after a restart of the shell finds it in Session History.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';

import { startApp, waitFor } from '../lib/app.mjs';
import { startSessionsTable } from '../lib/sessions_table.mjs';
import { buildBundle, serveBundle, startBackend } from '../../ui/tests/e2e/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');
const anonKey = /DEV_ANON_KEY =\s*"([^"]+)"/.exec(
  fs.readFileSync(path.join(root, 'dev', 'backend', 'src', 'settings.ts'), 'utf8'),
)[1];
const output = process.env.HALCYRA_TEST_OUTPUT ?? path.join(root, 'test-output');

// The speech stand-in on a free port; the audio service is pointed at it.
async function startSpeech() {
  const child = spawn(process.execPath, ['--import', 'tsx', 'src/main.ts'], {
    cwd: path.join(root, 'dev', 'speech'),
    env: { ...process.env, PORT: '0' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const url = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('the speech stand-in did not start')), 20000);
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const match = /^LISTENING (http:\/\/127\.0\.0\.1:\d+)$/m.exec(text);
      if (match) {
        clearTimeout(timer);
        resolve(match[1]);
      }
    });
    child.once('exit', (code) => reject(new Error(`the speech stand-in exited with ${code}`)));
  });
  return { url, stop: () => child.kill('SIGTERM') };
}

// WebDriver element helpers: find by XPath, click, type.
const elementKey = 'element-6066-11e4-a52e-4f735466cecf';
async function find(app, xpath, what) {
  return waitFor(
    async () => {
      try {
        const found = await app.session.command('POST', '/element', { using: 'xpath', value: xpath });
        return found[elementKey];
      } catch {
        return null;
      }
    },
    { timeoutMs: 15000, what },
  ).catch(async (error) => {
    const errors = await app.session.execute('return JSON.stringify(window.__errors || [])');
    throw new Error(`${error.message}; the page shows: ${await pageText(app)}; errors: ${errors}`);
  });
}
const button = (label) => `//button[normalize-space(.)="${label}"]`;
async function click(app, xpath, what = xpath) {
  const id = await find(app, xpath, what);
  await app.session.command('POST', `/element/${id}/click`, {});
}
async function type(app, xpath, text) {
  const id = await find(app, xpath, xpath);
  await app.session.command('POST', `/element/${id}/value`, { text });
}
const pageText = (app) => app.session.execute('return document.body.innerText');
async function seeText(app, text, timeoutMs = 15000) {
  await waitFor(async () => (await pageText(app)).includes(text), { timeoutMs, what: `"${text}" on the page` });
}
async function screenshot(app, name) {
  fs.mkdirSync(output, { recursive: true });
  const png = Buffer.from(await app.session.command('GET', '/screenshot'), 'base64');
  const file = path.join(output, `${name}.png`);
  fs.writeFileSync(file, png);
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
  await waitFor(async () => (await pageText(app)).includes('Sign in with email'), {
    timeoutMs: 20000,
    what: 'the sign-in view',
  }).catch(async (error) => {
    throw new Error(`${error.message}; the page shows: ${await pageText(app)} at ${await app.session.url()}`);
  });
  await click(app, button('Sign in with email'), 'the e-mail sign-in');
  await type(app, '//input[@type="email"]', email);
  await type(app, '//input[@type="password"]', 'secret-pass');
  await click(app, '//button[@type="submit"]');
  await find(app, '//main[@data-view="main"]', 'the main overlay');
}

describe('a live session in the shell', () => {
  let backend;
  let table;
  let speech;
  let bundle;
  let site;
  let app;
  const email = `shell-live-${Date.now()}@example.com`;

  before(async () => {
    backend = await startBackend({ HALCYRA_DEV_AUTOCONFIRM: '1' });
    table = await startSessionsTable(backend.url);
    speech = await startSpeech();
    bundle = await buildBundle(table.url);
    site = await serveBundle(bundle);
    const r = await fetch(`${backend.url}/auth/v1/signup`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', apikey: anonKey },
      body: JSON.stringify({ email, password: 'secret-pass' }),
    });
    assert.ok(r.status < 300, `sign-up answered ${r.status}: ${await r.text()}`);
  });

  after(async () => {
    if (app) await stopApp(app);
    await site?.stop();
    await table?.stop();
    speech?.stop();
    await backend?.stop();
    if (bundle) fs.rmSync(bundle, { recursive: true, force: true });
  });

  // The overlay's own bundle, built against the stand-ins; no Secret Service, so the sign-in
  // lasts for one run of the shell and nothing reaches the shared test keyring.
  const appEnv = () => ({
    HALCYRA_UI_DEV_URL: `${site.url}/`,
    HALCYRA_SPEECH_WS_URL: `${speech.url.replace('http', 'ws')}/transcribe-websocket`,
    DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/halcyra-test-bus',
  });

  test('Start Session, a question, End & save; listed in history after a restart', async () => {
    app = await startApp({ env: appEnv() });
    await signIn(app, email);
    await app.session.execute(
      'window.__errors = []; window.addEventListener("error", (e) => window.__errors.push(String(e.message))); window.addEventListener("unhandledrejection", (e) => window.__errors.push(String(e.reason)));',
    );
    await click(app, button('Start Session'));
    await seeText(app, 'End Session');
    await click(app, '//button[@aria-label="Expand reading panel"]');
    await seeText(app, 'Listening for the next question');
    await type(app, '//textarea[@aria-label="Ask HalcyraAI…"]', 'How would you shard the events table?');
    await click(app, button('Ask'));
    await seeText(app, 'How would you shard the events table?');
    await screenshot(app, 'live-session-in-shell');

    await click(app, button('End Session'));
    await seeText(app, 'End this session?');
    await click(app, button('End & save'));
    await seeText(app, 'Interview session ended and saved to history.', 20000);
    const rows = table.rows();
    assert.equal(rows.length, 1);
    assert.equal(rows[0].status, 'completed');
    assert.equal(rows[0].turns[0].interviewerText, 'How would you shard the events table?');

    await stopApp(app);
    app = await startApp({ env: appEnv() });
    await signIn(app, email);
    await click(app, button('Session History'));
    await seeText(app, '1 Cue');
    await click(app, button('Interview Session'));
    await seeText(app, 'How would you shard the events table?');
    await screenshot(app, 'history-in-shell-after-restart');
  });
});
