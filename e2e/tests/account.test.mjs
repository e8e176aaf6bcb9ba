// Documents, the account dialog and transcript export in the real shell: a bundle built
// against a backend stand-in on a free port, loaded as the shell's development page.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";

import { startApp, waitFor } from "../lib/app.mjs";
import { saveWindowPng } from "../lib/screenshot.mjs";
import { downloadedPdf, makePdf, pdfText } from "../lib/pdf_files.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, "..", "..");
const output = path.join(
  process.env.HALCYRA_TEST_OUTPUT ?? path.join(root, "test-output"),
  "account-in-shell",
);
const harness = await import(
  path.join(root, "ui", "tests", "e2e", "harness.mjs")
);
const anonKey = fs
  .readFileSync(path.join(root, "dev", "backend", "src", "settings.ts"), "utf8")
  .match(/DEV_ANON_KEY =\s*"([^"]+)"/)[1];

// Page helpers: React reads input values through the native setter and listens to input events.
const helpers = `
  window.__t = {
    button: (label) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === label),
    click: (label) => { const b = window.__t.button(label); if (!b) throw new Error('no button ' + label); b.click(); },
    fill: (selector, value) => {
      const el = document.querySelector(selector);
      const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
      Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
      el.dispatchEvent(new Event('input', { bubbles: true }));
    },
    text: () => document.body.innerText,
  };`;

describe("account features in the shell", () => {
  let backend;
  let site;
  let bundle;
  let app;
  const email = `shell-${Date.now()}@example.com`;

  before(async () => {
    backend = await harness.startBackend({ HALCYRA_DEV_AUTOCONFIRM: "1" });
    const signup = await fetch(`${backend.url}/auth/v1/signup`, {
      method: "POST",
      headers: {
        apikey: anonKey,
        authorization: `Bearer ${anonKey}`,
        "content-type": "application/json",
      },
      body: JSON.stringify({
        email,
        password: "secret-pass",
        data: { full_name: "Shell User" },
      }),
    });
    assert.ok(signup.status < 300);
    bundle = await harness.buildBundle(backend.url);
    site = await harness.serveBundle(bundle);
    app = await startApp({ env: { HALCYRA_UI_DEV_URL: `${site.url}/` } });
    await app.mainWindow();
    fs.mkdirSync(output, { recursive: true });
  });
  after(async () => {
    app?.stop();
    await site?.stop();
    await backend?.stop();
    if (bundle) fs.rmSync(bundle, { recursive: true, force: true });
  });

  const run = (script, args = []) =>
    app.session.execute(`${helpers}\n${script}`, args);
  const waitText = (text, timeoutMs = 15000) =>
    waitFor(
      () =>
        run("return document.body.innerText.includes(arguments[0])", [text]),
      { what: `"${text}"`, timeoutMs },
    );
  // The gear, a tab, then the row, each once the page has drawn the step before.
  const openRow = async (tab, row) => {
    await run('document.querySelector(\'button[aria-label="Settings"]\').click()');
    await run(
      `[...document.querySelectorAll('[role="tab"]')].find((b) => b.textContent.trim() === arguments[0]).click()`,
      [tab],
    );
    await waitFor(
      () =>
        run(
          `const r = [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent.trim().startsWith(arguments[0]));
           if (!r || r.disabled) return false;
           r.click();
           return true;`,
          [row],
        ),
      { what: `the row "${row}"` },
    );
  };
  const screenshot = async (name) => {
    await saveWindowPng(app, path.join(output, `${name}.png`));
  };

  test("signs in, attaches a PDF as context, opens the account dialog and writes a transcript PDF", async () => {
    await waitText("Sign in with email");
    await run('window.__t.click("Sign in with email")');
    await run(
      `window.__t.fill('input[type="email"]', arguments[0]); window.__t.fill('input[type="password"]', 'secret-pass');`,
      [email],
    );
    await run('window.__t.click("Sign in")');
    await waitFor(
      () => run('return !!document.querySelector("[data-view=main]")'),
      { what: "the main view", timeoutMs: 15000 },
    );

    // The PDF library and its worker run under the shell's content security policy.
    const base64 = makePdf([
      "Architecture notes for the payments platform",
      "Queues, retries and idempotency keys",
    ]).toString("base64");
    await run(
      `const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
       const input = document.querySelector('[data-testid="context-file-input"]');
       const files = new DataTransfer();
       files.items.add(new File([bytes], 'notes.pdf', { type: 'application/pdf' }));
       input.files = files.files;
       input.dispatchEvent(new Event('change', { bubbles: true }));`,
      [base64],
    );
    await waitText("notes.pdf attached");
    await waitText("Context attached");
    await screenshot("context-attached");

    await openRow("Account", "Profile");
    await waitText("Your account");
    await waitText(email);
    await waitText("Delete account and data");
    await screenshot("account-dialog");
    await run('window.__t.click("Close")');

    await run(
      `window.__halcyraTest__.setTurns([{ id: 't1', timestamp: '10:00', source: 'typed', transcript: 'Design a queue', question: 'Design a queue', answer: 'x', aiAnswer: 'Use a durable log.' }]);`,
    );
    await openRow("Account", "Export transcript PDF");
    // The web view downloads the page's file into the desktop's download folder, and the
    // status line names the file the shell wrote.
    const file = await downloadedPdf(
      path.join(app.dir, "Downloads"),
      /^halcyraai-transcript-\d{4}-\d{2}-\d{2}\.pdf$/,
    );
    await waitText(`Transcript saved · ${file}`);
    await screenshot("after-export");
    fs.copyFileSync(file, path.join(output, "transcript-from-shell.pdf"));
    const text = pdfText(file);
    assert.match(text, /Turn 1/);
    assert.match(text, /Use a durable log\./);

    // A file the shell cannot write is reported as a failure: the download folder is now a file.
    const downloads = path.join(app.dir, "Downloads");
    fs.renameSync(downloads, path.join(app.dir, "Downloads-saved"));
    fs.writeFileSync(downloads, "not a folder");
    await openRow("Account", "Export transcript PDF");
    await waitText("Could not export transcript PDF");
  });
});
