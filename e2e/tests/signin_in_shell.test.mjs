// The real UI bundle inside the real shell: it opens on the sign-in view.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";

import { startApp, waitFor } from "../lib/app.mjs";
import { windowPng } from "../lib/screenshot.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const output =
  process.env.HALCYRA_TEST_OUTPUT ??
  path.resolve(here, "..", "..", "test-output");

describe("the embedded UI in the shell", () => {
  let app;
  before(async () => {
    app = await startApp();
    await app.mainWindow();
  });
  after(() => app?.stop());

  test("shows the sign-in view in a window fitted to 610 pixels, and a screenshot is kept", async () => {
    await waitFor(
      async () =>
        app.session.execute(
          'const t = document.body.innerText; return t.includes("Continue with Google") && !t.includes("Restoring your secure sign-in")',
        ),
      { what: "the sign-in view", timeoutMs: 15000 },
    );
    const id = await app.mainWindow();
    await waitFor(() => app.geometry(id).height === 610, {
      what: "the 610-pixel fit",
    });
    fs.mkdirSync(output, { recursive: true });
    const file = path.join(output, "signin-in-shell.png");
    // The page as the web view renders it, once the brand reveal has faded (under a second).
    await new Promise((r) => setTimeout(r, 1200));
    const png = await windowPng(app, id);
    assert.deepEqual([...png.subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47]);
    fs.writeFileSync(file, png);
    console.log(`screenshot of the sign-in view in the shell: ${file}`);
  });
});

// Google sign-in through the shell's own loopback receiver, with the browser's part played over
// HTTP on loopback: the stand-in's consent form, the redirect it answers with, the completion
// page, and the page's post of the result.
describe("Google sign-in through the loopback receiver", () => {
  let site;
  let app;
  before(async () => {
    const { startSite } = await import("../lib/signed_in.mjs");
    site = await startSite();
    app = await startApp({
      env: {
        HALCYRA_UI_DEV_URL: site.url,
        DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/halcyra-no-bus",
      },
    });
    await app.mainWindow();
  });
  after(async () => {
    await app?.stop();
    await site?.stop();
  });

  const pageText = () => app.session.execute("return document.body.innerText");
  const signedIn = () => app.session.execute('return !!document.querySelector("[data-view=main]")');

  async function startGoogle() {
    await waitFor(async () => (await pageText()).includes("Continue with Google"), {
      what: "the sign-in view",
      timeoutMs: 20000,
    });
    await app.session.execute(
      `[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Continue with Google')).click()`,
    );
    const opened = await waitFor(
      () => app.opened().find((entry) => entry.program === "xdg-open")?.args ?? null,
      { what: "the authorization address handed to the opener" },
    );
    return new URL(opened);
  }

  async function tokensOf(user) {
    const r = await fetch(`${site.backend.url}/auth/v1/token?grant_type=password`, {
      method: "POST",
      headers: { apikey: site.anonKey, "content-type": "application/json" },
      body: JSON.stringify(user),
    });
    assert.equal(r.status, 200);
    return r.json();
  }

  test("a forged callback is refused and the real code signs the user in", async () => {
    const authorize = await startGoogle();
    const redirect = new URL(authorize.searchParams.get("redirect_to"));
    assert.equal(redirect.hostname, "127.0.0.1");
    assert.equal(redirect.pathname, "/callback");
    const receiver = redirect.origin;
    const state = redirect.searchParams.get("state");
    assert.match(state, /^[A-Za-z0-9_-]{43}$/);
    await waitFor(async () => (await pageText()).includes("Waiting for Google"), { what: "the waiting view" });

    // Another site sends the browser here with its own account's tokens.
    const attacker = await tokensOf(await site.createUser("attacker"));
    const forgedPage = await fetch(
      `${receiver}/callback#access_token=${attacker.access_token}&refresh_token=${attacker.refresh_token}`,
    );
    assert.equal(forgedPage.status, 400);
    assert.match(await forgedPage.text(), /not started by HalcyraAI/);
    for (const body of [
      { code: "", access_token: attacker.access_token, refresh_token: attacker.refresh_token, error: "" },
      { code: "", state: "guessed-state-00000000000", access_token: attacker.access_token, error: "" },
    ]) {
      const posted = await fetch(`${receiver}/session`, {
        method: "POST",
        headers: { "Content-Type": "application/json", Origin: receiver },
        body: JSON.stringify(body),
      });
      assert.equal(posted.status, 403);
    }
    // The overlay keeps waiting, signed out.
    await new Promise((r) => setTimeout(r, 1000));
    assert.equal(await signedIn(), false);
    assert.match(await pageText(), /Waiting for Google/);
    assert.equal(await app.session.execute('return localStorage.getItem("halcyraai.user")'), null);

    // The user finishes in the browser: the stand-in sends it back with the code and the state.
    const user = await site.createUser("google-user");
    const consent = await fetch(`${site.backend.url}/auth/v1/authorize/consent${authorize.search}`, {
      method: "POST",
      headers: { "content-type": "application/x-www-form-urlencoded", origin: site.backend.url },
      body: new URLSearchParams({ decision: "allow", email: user.email }).toString(),
      redirect: "manual",
    });
    assert.equal(consent.status, 303);
    const back = new URL(consent.headers.get("location"));
    assert.equal(back.origin, receiver);
    assert.equal(back.searchParams.get("state"), state);
    const code = back.searchParams.get("code");
    assert.ok(code);
    const completion = await fetch(back);
    assert.equal(completion.status, 200);
    assert.match(await completion.text(), /Cue ready\./);
    const posted = await fetch(`${receiver}/session`, {
      method: "POST",
      headers: { "Content-Type": "application/json", Origin: receiver },
      body: JSON.stringify({ code, state, error: "" }),
    });
    assert.equal(posted.status, 200);

    await waitFor(signedIn, { what: "the main overlay view", timeoutMs: 15000 });
    const stored = JSON.parse(await app.session.execute('return localStorage.getItem("halcyraai.user")'));
    assert.equal(stored.email, user.email);
    assert.equal(await app.session.execute('return localStorage.getItem("halcyraai.access_token")'), null);
  });
});
