// The real UI, signed in, inside the real shell: the backend stand-in on a free port, a bundle
// built against it with the test hooks, served on loopback under the shell's own content
// security policy and loaded as the development UI source.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { startApp, waitFor } from './app.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.HALCYRA_ROOT ?? path.resolve(here, '..', '..');
const harness = path.join(root, 'ui', 'tests', 'e2e', 'harness.mjs');

// The policy the shell serves its embedded bundle with, so the page meets the same limits.
function shellPolicy() {
  const header = fs.readFileSync(path.join(root, 'shell', 'app', 'ui_bundle.h'), 'utf8');
  const body = /kContentSecurityPolicy =([\s\S]*?);\n/.exec(header)[1];
  return [...body.matchAll(/"([^"]*)"/g)].map((m) => m[1]).join('');
}

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.json': 'application/json' };

async function serve(dir) {
  const policy = shellPolicy();
  const server = http.createServer((req, res) => {
    const wanted = path.normalize(path.join(dir, decodeURIComponent(new URL(req.url, 'http://x').pathname)));
    const file = wanted.startsWith(dir) && fs.existsSync(wanted) && fs.statSync(wanted).isFile() ? wanted : path.join(dir, 'index.html');
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream', 'Content-Security-Policy': policy, 'Cache-Control': 'no-store' });
    res.end(fs.readFileSync(file));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { url: `http://127.0.0.1:${server.address().port}/`, stop: () => new Promise((r) => server.close(r)) };
}

// One backend and one bundle for a whole test file.
export async function startSite() {
  const { startBackend, buildBundle } = await import(harness);
  const backend = await startBackend({ HALCYRA_DEV_AUTOCONFIRM: '1' });
  const bundle = await buildBundle(backend.url);
  const site = await serve(bundle);
  const anonKey = /DEV_ANON_KEY =\s*"([^"]+)"/.exec(fs.readFileSync(path.join(root, 'dev', 'backend', 'src', 'settings.ts'), 'utf8'))[1];
  let counter = 0;
  return {
    backend,
    url: site.url,
    async createUser(label) {
      counter += 1;
      const email = `${label}-${Date.now()}-${counter}@example.com`;
      const r = await fetch(`${backend.url}/auth/v1/signup`, {
        method: 'POST',
        headers: { apikey: anonKey, authorization: `Bearer ${anonKey}`, 'content-type': 'application/json' },
        body: JSON.stringify({ email, password: 'secret-pass' }),
      });
      if (r.status >= 300) throw new Error(`sign-up failed: ${await r.text()}`);
      return { email, password: 'secret-pass' };
    },
    async stop() {
      await site.stop();
      await backend.stop();
      fs.rmSync(bundle, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}

const elementKey = 'element-6066-11e4-a52e-4f735466cecf';

export async function find(app, xpath) {
  const found = await app.session.command('POST', '/element', { using: 'xpath', value: xpath });
  return found[elementKey];
}

export async function click(app, xpath) {
  const id = await waitFor(() => find(app, xpath).catch(() => null), { what: xpath });
  await app.session.command('POST', `/element/${id}/click`, {});
}

export async function type(app, xpath, text) {
  const id = await waitFor(() => find(app, xpath).catch(() => null), { what: xpath });
  await app.session.command('POST', `/element/${id}/value`, { text });
}

export const button = (name) => `//button[normalize-space()=${JSON.stringify(name)} or @aria-label=${JSON.stringify(name)}]`;

export function pageText(app) {
  return app.session.execute('return document.body.textContent');
}

export async function waitForText(app, text, timeoutMs = 15000) {
  await waitFor(async () => (await pageText(app)).includes(text), { timeoutMs, what: `"${text}" on the page` });
}

// Starts the shell on the site and signs in with e-mail; the page storage starts empty.
// A restart with the same home finds the session restored, or signs in again.
// No session bus: a fresh keyring would put up its password prompt, which grabs the pointer
// and keyboard of the display; without one the secure store fails plainly and is not used.
export async function startSignedIn(site, user, { env = {} } = {}) {
  const app = await startApp({
    env: {
      HALCYRA_UI_DEV_URL: site.url,
      DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/halcyra-no-bus',
      // WebDriver's screenshot never completes for a web view drawn without hardware
      // acceleration (WebKitGTK under Xvfb).
      HALCYRA_HARDWARE_ACCELERATION: 'always',
      ...env,
    },
  });
  await app.mainWindow();
  const view = await waitFor(
    () =>
      app.session.execute(
        'if (document.querySelector("[data-view=main]")) return "main"; return document.body.innerText.includes("Sign in with email") ? "signin" : null',
      ),
    { timeoutMs: 20000, what: 'the sign-in or main view' },
  );
  if (view === 'main') return app;
  await app.session.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Sign in with email').click()`);
  await waitFor(() => app.session.execute('return !!document.querySelector("form input[type=email]")'), { what: 'the e-mail form' });
  await app.session.execute(
    `const set = (input, value) => {
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
       input.dispatchEvent(new Event('input', { bubbles: true }));
     };
     set(document.querySelector('form input[type=email]'), arguments[0]);
     set(document.querySelector('form input[type=password]'), arguments[1]);
     document.querySelector('form').requestSubmit();`,
    [user.email, user.password],
  );
  await waitFor(() => app.session.execute('return !!document.querySelector("[data-view=main]")'), { timeoutMs: 15000, what: 'the main overlay view' });
  return app;
}

// Test hooks of the bundle, through the page.
export async function hook(app, expression, args = []) {
  return app.session.execute(`return (${expression})(window.__halcyraTest__, ...arguments)`, args);
}

export async function hookAsync(app, expression, args = []) {
  const text = await app.session.executeAsync(
    `const done = arguments[arguments.length - 1];
     Promise.resolve((${expression})(window.__halcyraTest__, ...Array.from(arguments).slice(0, -1)))
       .then((v) => done(JSON.stringify({ ok: true, v })), (e) => done(JSON.stringify({ ok: false, v: String(e) })));`,
    args,
  );
  const parsed = JSON.parse(text);
  if (!parsed.ok) throw new Error(parsed.v);
  return parsed.v;
}

export async function screenshot(app, name) {
  // Let the window fit that follows the last change land first.
  await new Promise((r) => setTimeout(r, 300));
  const output = process.env.HALCYRA_TEST_OUTPUT ?? path.join(root, 'test-output');
  const dir = path.join(output, 'overlay');
  fs.mkdirSync(dir, { recursive: true });
  const png = Buffer.from(await app.session.command('GET', '/screenshot'), 'base64');
  fs.writeFileSync(path.join(dir, `${name}.png`), png);
}
