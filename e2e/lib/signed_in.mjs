// The real UI, signed in, inside the real shell: the backend stand-in on a free port, a bundle
// built against it with the test hooks, served on loopback under the shell's own content
// security policy and loaded as the development UI source.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { startApp, waitFor } from './app.mjs';
import { saveWindowPng } from './screenshot.mjs';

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

// One backend and one bundle for a whole test file. autoconfirm: sign-up signs in at once;
// without it a new account confirms through the link the stand-in mails (confirmationLink).
// backendEnv and bundleEnv add settings of the stand-in and of the bundle (a speech address).
export async function startSite({ autoconfirm = true, backendEnv = {}, bundleEnv = {} } = {}) {
  const { startBackend, buildBundle, queryTable } = await import(harness);
  const backend = await startBackend({ HALCYRA_DEV_AUTOCONFIRM: autoconfirm ? '1' : '0', ...backendEnv });
  const bundle = await buildBundle(backend.url, bundleEnv);
  const site = await serve(bundle);
  const anonKey = /DEV_ANON_KEY =\s*"([^"]+)"/.exec(fs.readFileSync(path.join(root, 'dev', 'backend', 'src', 'settings.ts'), 'utf8'))[1];
  let counter = 0;
  return {
    backend,
    url: site.url,
    anonKey,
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
    // Rows of a table as the backend holds them, past row security: what was stored.
    rows: (table, query) => queryTable(backend.url, table, query),
    // The confirmation link of the newest mail the stand-in sent to this address.
    async confirmationLink(email) {
      return waitFor(
        async () => {
          const r = await fetch(`${backend.url}/dev/mailbox?email=${encodeURIComponent(email)}`);
          const { messages } = await r.json();
          return messages.find((m) => m.link)?.link ?? null;
        },
        { what: `the confirmation mail to ${email}` },
      );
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

// Where the element is, how big the page is, how big the X server says the window is, and (in
// a bundle with the test hooks) how many measurements and fits the overlay's sizer has made.
// The window is fitted to what the page shows and a dialog centred in it moves with it; the
// page learns of a new window size only after the server has it.
async function placeOf(app, id) {
  const page = JSON.parse(
    await app.session.execute(
      `const r = arguments[0].getBoundingClientRect();
       const probe = window.__halcyraTest__?.overlay?.probe?.() ?? null;
       return JSON.stringify([r.left, r.top, r.width, r.height, window.innerWidth, window.innerHeight, probe]);`,
      [{ [elementKey]: id }],
    ),
  );
  const [window] = app.windowIds();
  const server = window ? app.geometry(window) : null;
  return { text: JSON.stringify([page, server?.width, server?.height]), page, server };
}

// A pointer click on the element once the window holds still: two quiet samples in a row (one
// alone can fall inside the fit's 40 ms debounce), with the page as big as the server's window.
export async function clickElement(app, id, what = 'the element') {
  let last = await placeOf(app, id);
  let quiet = 0;
  await waitFor(
    async () => {
      await new Promise((r) => setTimeout(r, 60));
      const now = await placeOf(app, id);
      const fitted =
        !now.server || (Math.abs(now.server.width - now.page[4]) <= 1 && Math.abs(now.server.height - now.page[5]) <= 1);
      quiet = now.text === last.text && fitted ? quiet + 1 : 0;
      last = now;
      return quiet >= 2;
    },
    { what: `${what} to hold still (last seen ${last.text})` },
  );
  await app.session.command('POST', `/element/${id}/click`, {});
}

export async function click(app, xpath) {
  const id = await waitFor(() => find(app, xpath).catch(() => null), { what: xpath });
  await clickElement(app, id, xpath);
}

export async function type(app, xpath, text) {
  const id = await waitFor(() => find(app, xpath).catch(() => null), { what: xpath });
  await app.session.command('POST', `/element/${id}/value`, { text });
}

// A tab of the settings menu, and a row of the open tab (its label starts the row's text).
// Replaces what a field holds with `text`, typed.
export async function fill(app, xpath, text) {
  const id = await waitFor(() => find(app, xpath).catch(() => null), { what: xpath });
  await app.session.command('POST', `/element/${id}/clear`, {});
  await app.session.command('POST', `/element/${id}/value`, { text });
}

export const tab = (name) => `//button[@role="tab" and normalize-space()=${JSON.stringify(name)}]`;
export const row = (name) => `//*[@role="menuitem" and starts-with(normalize-space(), ${JSON.stringify(name)})]`;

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
export async function startSignedIn(site, user, { env = {}, desktop } = {}) {
  const app = await startApp({
    desktop,
    env: {
      HALCYRA_UI_DEV_URL: site.url,
      DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/halcyra-no-bus',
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

export async function screenshot(app, name, { folder = 'overlay' } = {}) {
  // Let the window fit that follows the last change land first.
  await new Promise((r) => setTimeout(r, 300));
  const output = process.env.HALCYRA_TEST_OUTPUT ?? path.join(root, 'test-output');
  await saveWindowPng(app, path.join(output, folder, `${name}.png`));
}

// The e-mail sign-in form as a user fills it: from the welcome view or the form itself.
export async function signInWithEmail(app, { email, password }) {
  const view = await waitFor(
    () =>
      app.session.execute(
        'if (document.querySelector("form input[type=email]")) return "form"; return document.body.innerText.includes("Sign in with email") ? "welcome" : null',
      ),
    { timeoutMs: 20000, what: 'the sign-in view' },
  );
  if (view === 'welcome') await click(app, button('Sign in with email'));
  await type(app, '//form//input[@type="email"]', email);
  await type(app, '//form//input[@type="password"]', password);
  await click(app, '//form//button[@type="submit"]');
  await waitFor(() => app.session.execute('return !!document.querySelector("[data-view=main]")'), {
    timeoutMs: 20000,
    what: 'the main overlay view',
  });
}

// A new account made through the page's own form, confirmed through the link the stand-in
// mailed (a site started without autoconfirm), then signed in.
export async function signUpThroughPage(app, site, { name, email, password }) {
  await click(app, button('Create an account'));
  await type(app, '//form//input[@placeholder="Alex"]', name);
  await type(app, '//form//input[@type="email"]', email);
  await type(app, '//form//input[@type="password"]', password);
  await click(app, '//form//button[@type="submit"]');
  await waitForText(app, 'Check your email');
  const confirmed = await fetch(await site.confirmationLink(email));
  if (!confirmed.ok) throw new Error(`the confirmation link answered ${confirmed.status}: ${await confirmed.text()}`);
  await click(app, button('Go to Sign in'));
  await signInWithEmail(app, { email, password });
}
