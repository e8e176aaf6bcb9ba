// Cues in the real shell: the global assist shortcut, typed on the X server, asks for a cue about
// the interviewer's caption and the answer streams into the overlay; a screen cue attaches a
// screenshot taken by the capture helper. The UI is a bundle built against a backend stand-in on
// a free port, loaded as the development UI source.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';

import { startApp, waitFor } from '../lib/app.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const uiHarness = path.resolve(here, '..', '..', 'ui', 'tests', 'e2e', 'harness.mjs');
const { buildBundle, serveBundle, startBackend, uiDir } = await import(uiHarness);
const anonKey = fs
  .readFileSync(path.join(uiDir, '..', 'dev', 'backend', 'src', 'settings.ts'), 'utf8')
  .match(/DEV_ANON_KEY =\s*"([^"]+)"/)[1];

// The X keys for a combination of the hotkey report ("Ctrl+Alt+Enter", "Ctrl+S", …).
function xdotoolKeys(combo) {
  return combo
    .split('+')
    .map((part) => ({ Ctrl: 'ctrl', Alt: 'alt', Shift: 'shift', Enter: 'Return' })[part] ?? part.toLowerCase())
    .join('+');
}

describe('cues in the shell', () => {
  let backend;
  let bundle;
  let site;
  let app;
  before(async () => {
    // A slow enough pace to see the answer grow through WebDriver.
    backend = await startBackend({ HALCYRA_DEV_AUTOCONFIRM: '1', HALCYRA_DEV_ANSWER_TOKEN_MS: '80' });
    bundle = await buildBundle(backend.url);
    site = await serveBundle(bundle);
    const email = `shell-cue-${Date.now()}@example.com`;
    const signup = await fetch(`${backend.url}/auth/v1/signup`, {
      method: 'POST',
      headers: { apikey: anonKey, authorization: `Bearer ${anonKey}`, 'content-type': 'application/json' },
      body: JSON.stringify({ email, password: 'secret-pass' }),
    });
    assert.ok(signup.status < 300, await signup.text());
    app = await startApp({ env: { HALCYRA_UI_DEV_URL: site.url } });
    await app.mainWindow();
    const signIn = async () => {
      const s = app.session;
      await waitFor(() => s.execute('return !!Array.from(document.querySelectorAll("button")).find((b) => b.textContent.trim() === "Sign in with email")'), {
        what: 'the sign-in view',
        timeoutMs: 20000,
      });
      await s.execute(`
        const click = (label) => Array.from(document.querySelectorAll("button")).find((b) => b.textContent.trim() === label).click();
        click("Sign in with email");`);
      await waitFor(() => s.execute('return !!document.querySelector("input[type=email]")'), { what: 'the email form' });
      // React reads input values through its own setter.
      await s.execute(
        `const set = (el, value) => {
           Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, value);
           el.dispatchEvent(new Event("input", { bubbles: true }));
         };
         set(document.querySelector("input[type=email]"), arguments[0]);
         set(document.querySelector("input[type=password]"), "secret-pass");
         Array.from(document.querySelectorAll("button")).find((b) => b.textContent.trim() === "Sign in").click();`,
        [email],
      );
      await waitFor(() => s.execute('return !!document.querySelector("[data-view=main]") && !!window.__halcyraCueTest__'), {
        what: 'the main overlay',
        timeoutMs: 20000,
      });
      await s.execute('window.__halcyraCueTest__.setSessionLive(true); window.__halcyraCueTest__.bindShortcuts();');
    };
    await signIn();
  });
  after(async () => {
    // The shell's children may still write their files while its folder is removed; try again.
    await app?.stop().catch(async () => {
      await new Promise((r) => setTimeout(r, 500));
      fs.rmSync(app.dir, { recursive: true, force: true });
    });
    await site?.stop();
    await backend?.stop();
    if (bundle) fs.rmSync(bundle, { recursive: true, force: true });
  });

  const answerTexts = () =>
    app.session.execute('return Array.from(document.querySelectorAll("[data-testid=cue-answer]")).map((e) => e.innerText)');

  test('the assist shortcut asks about the interviewer caption and the answer streams in', async () => {
    const report = await app.invoke('get_hotkey_report');
    const assist = report.value.find((row) => row.action === 'assist');
    assert.ok(assist?.registered, JSON.stringify(assist));
    await app.session.execute('window.__halcyraCueTest__.setInterviewerCaption(arguments[0])', ['Why would you pick Kafka over RabbitMQ?']);
    app.x('xdotool', ['key', '--clearmodifiers', xdotoolKeys(assist.combo)]);
    // Streaming: the pending turn shows part of the answer before it is stored.
    await waitFor(
      () => app.session.execute('const t = document.querySelector("[data-testid=cue-turn][data-pending=true] [data-testid=cue-answer]"); return !!t && t.innerText.includes("To answer")'),
      { what: 'the streaming answer', timeoutMs: 20000, intervalMs: 20 },
    );
    await waitFor(
      () => app.session.execute('return document.querySelector("[data-testid=cue-turn][data-pending=false] [data-testid=cue-latency]")?.innerText ?? ""'),
      { what: 'the finished cue', timeoutMs: 20000 },
    );
    assert.ok((await answerTexts()).some((text) => text.includes('Kafka over RabbitMQ')));
    const latency = await app.session.execute('return document.querySelector("[data-testid=cue-latency]").innerText');
    assert.match(latency, /^\d\.\ds · [\d.]+s$/);
    const question = await app.session.execute('return document.querySelector("[data-testid=cue-question]").innerText');
    assert.equal(question, 'Why would you pick Kafka over RabbitMQ?');
  });

  test('a screen cue attaches a screenshot from the capture helper', async () => {
    await waitFor(() => app.session.execute('return !document.querySelector(".cue-ask button[type=submit]").disabled'), { what: 'the last cue to end' });
    await app.session.execute('void window.__halcyraCueTest__.screenAction()');
    await waitFor(
      async () => (await answerTexts()).some((text) => /captured screen \(\d+×\d+\)/.test(text)) || (await app.session.execute('return document.querySelector("[data-testid=error-panel]")?.innerText ?? ""')),
      { what: 'the screen cue', timeoutMs: 30000 },
    );
    const error = await app.session.execute('return document.querySelector("[data-testid=error-panel]")?.innerText ?? ""');
    assert.equal(error, '', 'no capture error');
    const size = (await answerTexts()).join('\n').match(/captured screen \((\d+)×(\d+)\)/);
    const screen = app.x('xdpyinfo', []).match(/dimensions:\s+(\d+)x(\d+)/);
    assert.deepEqual([size[1], size[2]], [screen[1], screen[2]], 'the whole primary screen');
    const shown = await app.session.execute('return document.querySelector("img[alt=\'Captured screen\']")?.naturalWidth ?? 0');
    assert.equal(String(shown), size[1]);
  });
});
