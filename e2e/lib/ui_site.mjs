// The UI bundle built against stand-ins on free ports and served on a loopback port, loaded by
// the shell as its development UI source; and the backend stand-in it talks to.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

import { waitFor } from './app.mjs';
import { clickElement } from './signed_in.mjs';
import { root } from './live_audio.mjs';

const run = promisify(execFile);
const uiDir = path.join(root, 'ui');
const backendDir = path.join(root, 'dev', 'backend');

export function missingUiSite() {
  const missing = [];
  if (!fs.existsSync(path.join(uiDir, 'node_modules', 'vite'))) missing.push('ui has no packages (npm ci)');
  if (!fs.existsSync(path.join(backendDir, 'node_modules', 'tsx'))) missing.push('dev/backend has no packages (npm ci)');
  return missing.length ? missing.join('; ') : null;
}

export async function startBackend() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'halcyra-e2e-backend-'));
  const child = spawn(process.execPath, ['--import', 'tsx', 'src/main.ts'], {
    cwd: backendDir,
    env: { ...process.env, PORT: '0', HALCYRA_DEV_DB: path.join(dir, 'backend.sqlite'), HALCYRA_DEV_AUTOCONFIRM: '1' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (c) => (stderr += c));
  const url = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`backend stand-in did not start:\n${stderr}`)), 20000);
    child.stdout.on('data', (c) => {
      out += c;
      const m = out.match(/^LISTENING (http:\/\/127\.0\.0\.1:\d+)$/m);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.once('exit', (code) => reject(new Error(`backend stand-in exited with ${code}:\n${stderr}`)));
  });
  return {
    url,
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((done) => child.once('exit', done));
        child.kill('SIGTERM');
        await exited;
      }
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

export async function signUp(backendUrl, email, password) {
  const settings = fs.readFileSync(path.join(backendDir, 'src', 'settings.ts'), 'utf8');
  const apikey = settings.match(/DEV_ANON_KEY =\s*"([^"]+)"/)[1];
  const r = await fetch(`${backendUrl}/auth/v1/signup`, {
    method: 'POST',
    headers: { apikey, 'content-type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  if (!r.ok) throw new Error(`sign-up failed: ${await r.text()}`);
}

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.png': 'image/png', '.woff2': 'font/woff2' };

// A test bundle (with the test hooks) built against the given settings, served like the shell serves it.
export async function serveTestBundle(settings) {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'halcyra-e2e-bundle-'));
  await run(process.execPath, [path.join(uiDir, 'node_modules', 'vite', 'bin', 'vite.js'), 'build', '--logLevel', 'error', '--bypass-lock'], {
    cwd: uiDir,
    env: { ...process.env, ...settings, VITE_HALCYRA_TEST_HOOKS: '1', HALCYRA_UI_OUT_DIR: out },
  });
  const server = http.createServer((req, res) => {
    const wanted = path.normalize(path.join(out, decodeURIComponent(new URL(req.url, 'http://x').pathname)));
    const file = wanted.startsWith(out + path.sep) && fs.existsSync(wanted) && fs.statSync(wanted).isFile() ? wanted : path.join(out, 'index.html');
    res.writeHead(200, { 'content-type': types[path.extname(file)] ?? 'application/octet-stream', 'cache-control': 'no-store' });
    res.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    stop: async () => {
      await new Promise((done) => server.close(done));
      fs.rmSync(out, { recursive: true, force: true });
    },
  };
}

// WebDriver element commands: find by CSS, click, type.
export async function element(app, css) {
  const found = await waitFor(
    async () => {
      try {
        return await app.session.command('POST', '/element', { using: 'css selector', value: css });
      } catch {
        return null;
      }
    },
    { what: css, timeoutMs: 15000 },
  );
  return Object.values(found)[0];
}
const click = async (app, css) => clickElement(app, await element(app, css), css);
const type = async (app, css, text) => app.session.command('POST', `/element/${await element(app, css)}/value`, { text });

// Signs in through the page's own e-mail form, as a user would.
export async function signInThroughPage(app, email, password) {
  await waitFor(async () => app.session.execute('return document.body.innerText.includes("Sign in with email")'), {
    what: 'the sign-in view',
    timeoutMs: 15000,
  });
  await app.session.execute(
    'for (const b of document.querySelectorAll("button")) if (b.textContent.trim() === "Sign in with email") { b.click(); return true; } return false;',
  );
  await type(app, 'input[type="email"]', email);
  await type(app, 'input[type="password"]', password);
  await click(app, 'button[type="submit"]');
  await element(app, '[data-view="main"]');
  await dismissOnboarding(app);
}

// A new account meets the onboarding questionnaire, then the quick guide; tests of other
// features skip both as a user would ("Skip for now", then Escape).
export async function dismissOnboarding(app) {
  // A new account meets the questionnaire and then the quick guide; an account whose profile is
  // already stored, on a fresh device, meets only the guide.
  const shown = `for (const b of document.querySelectorAll("button")) if (b.textContent.trim() === "Skip for now") { b.click(); return "questionnaire"; }
    return document.body.textContent.includes("Step 1 of 3") ? "guide" : null;`;
  // The profile loads from the backend first, which can take a while under the sanitizers.
  const first = await waitFor(async () => app.session.execute(shown), { what: 'the onboarding', timeoutMs: 20000 }).catch(() => null);
  if (!first) return;
  if (first === 'questionnaire') {
    await waitFor(async () => app.session.execute('return document.body.textContent.includes("Step 1 of 3")'), {
      what: 'the quick guide',
      timeoutMs: 5000,
    }).catch(() => undefined);
  }
  await app.session.execute(
    'document.activeElement?.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })) ?? document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })); return true;',
  );
  await waitFor(async () => app.session.execute('return !document.querySelector("[role=dialog]")'), {
    what: 'the onboarding to close',
    timeoutMs: 5000,
  }).catch(() => undefined);
}
