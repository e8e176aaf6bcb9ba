// Sign-in, session and telemetry flows in Debian's Chromium against the built bundle and the
// running backend stand-in.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import {
  anonKey,
  createUser as signUp,
  flowSuite,
  keepScreenshot,
  newEmail,
  openPage as openSitePage,
  queryTable,
  settled,
  signIn,
  startBrowser,
  startForFile,
  startSite,
  withFakeBridge,
} from "./harness.mjs";

const suite = flowSuite();
// A normal backend, and one whose access tokens expire within seconds, with one browser.
const env = startForFile(suite, async (running) => {
  const [main, short, browser] = await settled([
    startSite({}, running),
    startSite({ backendEnv: { HALCYRA_DEV_TOKEN_TTL: "3" } }, running),
    startBrowser(running),
  ]);
  return {
    backend: main.backend,
    site: main.site,
    shortBackend: short.backend,
    shortSite: short.site,
    browser,
  };
});

async function api(base, path, body, token) {
  const response = await fetch(`${base}/${path}`, {
    method: body === undefined ? "GET" : "POST",
    headers: {
      apikey: anonKey,
      authorization: `Bearer ${token ?? anonKey}`,
      "content-type": "application/json",
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  return { status: response.status, body: text ? JSON.parse(text) : null };
}

// Signs up and answers the user's tokens.
async function createUser(base, email, password = "secret-pass") {
  await signUp(base, email, { password });
  const tokens = await api(base, "auth/v1/token?grant_type=password", { email, password });
  assert.equal(tokens.status, 200, JSON.stringify(tokens.body));
  return tokens.body;
}

const openPage = (site, options) => openSitePage({ browser: env.browser, site }, options);

// These flows check the main view itself; onboarding stays where it is.
const signInWithEmail = (page, email) => signIn(page, email, { dismiss: false });

function storageSnapshot(page) {
  return page.evaluate(() => ({
    local: { ...localStorage },
    session: { ...sessionStorage },
  }));
}

describe("the page", suite, () => {
  it("is titled HalcyraAI, mounts into #root with a transparent background and theme attributes", async () => {
    const { context, page } = await openPage(env.site);
    assert.equal(await page.title(), "HalcyraAI");
    const look = await page.evaluate(() => ({
      root: document.getElementById("root")?.childElementCount ?? 0,
      theme: document.documentElement.getAttribute("data-theme"),
      dark: document.documentElement.classList.contains("dark"),
      background: getComputedStyle(document.body).backgroundColor,
      htmlBackground: getComputedStyle(document.documentElement).backgroundColor,
    }));
    assert.ok(look.root > 0);
    assert.equal(look.theme, "system");
    assert.equal(look.dark, true);
    assert.equal(look.background, "rgba(0, 0, 0, 0)");
    assert.equal(look.htmlBackground, "rgba(0, 0, 0, 0)");
    await page.getByText("Listening when you are.").waitFor();
    await keepScreenshot(page, "signin-welcome");
    await context.close();
  });
});

describe("e-mail sign-up and sign-in", suite, () => {
  it("sign-up ends in Check your email", async () => {
    const { context, page } = await openPage(env.site);
    await page.getByRole("button", { name: "Create an account" }).click();
    await page.getByLabel("Name").fill("Alex");
    await page.getByLabel("Email").fill(newEmail("signup"));
    await page.getByLabel("Password", { exact: true }).fill("secret-pass");
    await page.getByRole("button", { name: "Create account" }).click();
    await page.getByRole("heading", { name: "Check your email" }).waitFor();
    assert.equal(await page.locator('[data-view="main"]').count(), 0);
    await context.close();
  });

  it("refuses a 5-character password before sending anything", async () => {
    const { context, page, requests } = await openPage(env.site);
    await page.getByRole("button", { name: "Sign in with email" }).click();
    await page.getByLabel("Email").fill("someone@example.com");
    await page.getByLabel("Password", { exact: true }).fill("12345");
    const before = requests.length;
    await page.getByLabel("Password", { exact: true }).press("Enter");
    await page.getByText("Enter a valid email and a password of at least 6 characters.").waitFor();
    const sent = requests.slice(before).filter((request) => request.url().startsWith(env.backend.url));
    assert.deepEqual(
      sent.map((request) => request.url()),
      [],
    );
    await context.close();
  });

  it("shows the backend's refusal for a wrong password", async () => {
    const email = newEmail("wrong");
    await createUser(env.backend.url, email);
    const { context, page } = await openPage(env.site);
    await page.getByRole("button", { name: "Sign in with email" }).click();
    await page.getByLabel("Email").fill(email);
    await page.getByLabel("Password", { exact: true }).fill("not-the-password");
    await page.getByRole("button", { name: "Sign in", exact: true }).click();
    await page.getByRole("alert").waitFor();
    assert.match(await page.getByRole("alert").innerText(), /invalid|credentials/i);
    await context.close();
  });

  it("e-mail sign-in reaches the main view and a reload restores the session without a refresh", async () => {
    const email = newEmail("signin");
    await createUser(env.backend.url, email);
    const { context, page, requests } = await openPage(env.site);
    await signInWithEmail(page, email);
    assert.equal(await page.getByTestId("account-name").innerText(), email);
    await keepScreenshot(page, "main-view");
    const before = requests.length;
    await page.reload();
    await page.locator('[data-view="main"]').waitFor();
    const refreshes = requests
      .slice(before)
      .filter((request) => request.headers()["x-app-action"] === "auth.refresh");
    assert.equal(refreshes.length, 0);
    await context.close();
  });
});

describe("token refresh", suite, () => {
  it("refreshes a token that expired during use without the user noticing", async () => {
    const email = newEmail("expiring");
    await createUser(env.shortBackend.url, email);
    const { context, page, requests } = await openPage(env.shortSite);
    await signInWithEmail(page, email);
    const firstToken = await page.evaluate(() => localStorage.getItem("halcyraai.access_token"));
    await page.waitForTimeout(3500);
    const me = await page.evaluate(() => window.__halcyraTest__.callAppAction("auth.me", {}));
    assert.equal(me.user?.email ?? me.email, email);
    const secondToken = await page.evaluate(() => localStorage.getItem("halcyraai.access_token"));
    assert.notEqual(secondToken, firstToken);
    assert.ok(requests.some((request) => request.headers()["x-app-action"] === "auth.refresh"));
    assert.equal(await page.locator('[data-view="main"]').count(), 1);
    assert.equal(await page.getByRole("button", { name: "Sign in with email" }).count(), 0);
    await context.close();
  });
});

describe("a session the backend has ended", suite, () => {
  it("is signed out at the next refresh and the sign-in view returns", async () => {
    const email = newEmail("revoked");
    await createUser(env.shortBackend.url, email);
    const { context, page } = await openPage(env.shortSite);
    await signInWithEmail(page, email);
    const token = await page.evaluate(() => localStorage.getItem("halcyraai.access_token"));
    // Signing out elsewhere revokes the refresh token this page holds.
    const logout = await api(env.shortBackend.url, "auth/v1/logout", {}, token);
    assert.ok(logout.status < 300, JSON.stringify(logout.body));
    await page.waitForTimeout(3500);
    const failure = await page.evaluate(() =>
      window.__halcyraTest__.callAppAction("auth.me", {}).then(
        () => null,
        (error) => error.message,
      ),
    );
    assert.equal(failure, "Your session has expired. Please sign in again.");
    await page.getByRole("button", { name: "Sign in with email" }).waitFor();
    const { local } = await storageSnapshot(page);
    assert.equal(local["halcyraai.refresh_token"], undefined);
    assert.equal(local["halcyraai.user"], undefined);
    await context.close();
  });
});

describe("Google sign-in", suite, () => {
  it("in browser preview mode goes through the stand-in's authorize page and back", async () => {
    const { context, page } = await openPage(env.site);
    const email = newEmail("google-browser");
    await page.getByRole("button", { name: "Continue with Google" }).click();
    await page.waitForURL((url) => url.href.startsWith(`${env.backend.url}/auth/v1/authorize`));
    await page.locator("#email").fill(email);
    await page.locator("#continue").click();
    await page.locator('[data-view="main"]').waitFor();
    const { local, session } = await storageSnapshot(page);
    assert.equal(new URL(page.url()).pathname, "/login");
    assert.equal(new URL(page.url()).search, "");
    assert.equal(JSON.parse(local["halcyraai.user"]).email, email);
    assert.ok(local["halcyraai.access_token"]);
    assert.equal(session["halcyraai.pkce_verifier"], undefined);
    await context.close();
  });

  it("in desktop mode completes through the loopback receiver and keeps no token in page storage", async () => {
    // Nothing listens there: the test intercepts the browser's return, as the shell's receiver would.
    const redirect = "http://127.0.0.1:47613/callback";
    const { context, page } = await openPage(env.site, {
      prepare: (context) => withFakeBridge(context, { redirect }),
    });
    let delivered = null;
    await context.route(`${redirect}**`, (route) => {
      delivered = new URL(route.request().url());
      return route.fulfill({ status: 200, contentType: "text/html", body: "<p>Cue ready.</p>" });
    });
    await page.getByRole("button", { name: "Continue with Google" }).click();
    await page.waitForFunction(() => window.__fakeShell.waiting());
    const opened = await page.evaluate(
      () => window.__fakeShell.calls.find((call) => call.cmd === "open_external_url").args.url,
    );
    const browserTab = await context.newPage();
    await browserTab.goto(opened);
    const email = newEmail("google-desktop");
    await browserTab.locator("#email").fill(email);
    await browserTab.locator("#continue").click();
    await browserTab.waitForURL((url) => url.href.startsWith(redirect));
    assert.ok(delivered, "the stand-in did not redirect to the loopback receiver");
    assert.ok(delivered.searchParams.get("code"));
    const started = await page.evaluate(
      () => window.__fakeShell.calls.find((call) => call.cmd === "start_oauth_loopback").args,
    );
    assert.equal(delivered.searchParams.get("state"), started.state);
    await page.evaluate((code) => window.__fakeShell.deliver({ code }), delivered.searchParams.get("code"));
    await page.locator('[data-view="main"]').waitFor();
    const shell = await page.evaluate(() => ({
      calls: window.__fakeShell.calls.map((call) => call.cmd),
      secure: window.__fakeShell.secure.value,
      wait: window.__fakeShell.calls.find((call) => call.cmd === "wait_oauth_loopback").args,
    }));
    assert.deepEqual(shell.wait, { timeoutMs: 180000 });
    assert.ok(shell.calls.includes("stop_oauth_loopback"));
    assert.ok(shell.secure, "the refresh token was not saved to the secure store");
    const { local } = await storageSnapshot(page);
    assert.equal(local["halcyraai.access_token"], undefined);
    assert.equal(local["halcyraai.refresh_token"], undefined);
    assert.equal(JSON.parse(local["halcyraai.user"]).email, email);
    await context.close();
  });

  it("in desktop mode no token is left in local storage after start-up", async () => {
    const session = await createUser(env.backend.url, newEmail("legacy"));
    const seed = {
      "halcyraai.access_token": session.access_token,
      "halcyraai.refresh_token": session.refresh_token,
      "halcyraai.expires_at": String(
        session.expires_at ?? Math.floor(Date.now() / 1000) + session.expires_in,
      ),
      "halcyraai.user": JSON.stringify(session.user),
    };
    // Init scripts run in the order added: the seed is in place before the bridge and the page.
    const seedOnce = (seed) => {
      if (sessionStorage.getItem("seeded")) return;
      for (const [key, value] of Object.entries(seed)) localStorage.setItem(key, value);
      sessionStorage.setItem("seeded", "1");
    };
    const { context, page } = await openPage(env.site, {
      prepare: async (context) => {
        await context.addInitScript(seedOnce, seed);
        await withFakeBridge(context, { redirect: "http://127.0.0.1:47613/callback" });
      },
    });
    await page.locator('[data-view="main"]').waitFor();
    const { local } = await storageSnapshot(page);
    assert.equal(local["halcyraai.access_token"], undefined);
    assert.equal(local["halcyraai.refresh_token"], undefined);
    const secure = await page.evaluate(() => window.__fakeShell.secure.value);
    assert.equal(secure, session.refresh_token);
    await context.close();
  });
});

describe("sign-out", suite, () => {
  it("removes the session's keys and returns to the sign-in view", async () => {
    const email = newEmail("signout");
    await createUser(env.backend.url, email);
    const { context, page, requests } = await openPage(env.site);
    await signInWithEmail(page, email);
    const uid = await page.evaluate(() => JSON.parse(localStorage.getItem("halcyraai.user")).id);
    await page.evaluate((uid) => {
      localStorage.setItem("halcyraai.user_profile", "{}");
      localStorage.setItem(`halcyraai.user_profile.${uid}`, "{}");
      localStorage.setItem(`halcyraai.interview.turns.${uid}`, "[]");
      localStorage.setItem("halcyraai.interview.turns.v2", "[]");
      localStorage.setItem("halcyraai.mode_tools.m1", "[]");
      localStorage.setItem("halcyraai.mode_answer_style.m1", "star");
      localStorage.setItem("halcyraai.language", "de");
      sessionStorage.setItem("halcyraai.pkce_verifier", "v");
      sessionStorage.setItem("halcyraai.active_session_id", "s");
    }, uid);
    // A new account meets the onboarding questionnaire over the header; sign out underneath it.
    await page.getByRole("button", { name: "Sign out" }).dispatchEvent("click");
    await page.getByRole("button", { name: "Sign in with email" }).waitFor();
    const { local, session } = await storageSnapshot(page);
    const left = Object.keys(local).filter((key) => key !== "halcyraai.language");
    assert.deepEqual(left, []);
    assert.equal(local["halcyraai.language"], "de");
    assert.deepEqual(session, {});
    assert.ok(requests.some((request) => request.url() === `${env.backend.url}/auth/v1/logout`));
    await context.close();
  });
});

describe("telemetry", suite, () => {
  async function telemetryRows(filter = "") {
    return queryTable(env.backend.url, "telemetry_events", `select=user_id,event_type,severity${filter}`);
  }

  it("stores events of a signed-in user and none of a signed-out one", async () => {
    const { context, page } = await openPage(env.site);
    const rowsBefore = (await telemetryRows()).length;
    await page.evaluate(() =>
      window.__halcyraTest__.reportEvent({ eventType: "session_start", sessionId: "s-out" }),
    );
    await page.waitForTimeout(3500);
    assert.equal((await telemetryRows()).length, rowsBefore, "an event of a signed-out user was stored");

    const email = newEmail("telemetry");
    await createUser(env.backend.url, email);
    await signInWithEmail(page, email);
    const uid = await page.evaluate(() => JSON.parse(localStorage.getItem("halcyraai.user")).id);
    await page.evaluate(() =>
      window.__halcyraTest__.reportEvent({ eventType: "latency", latencyMs: 1800, sessionId: "s-in" }),
    );
    let rows = [];
    for (let attempt = 0; attempt < 50 && rows.length === 0; attempt += 1) {
      await page.waitForTimeout(100);
      rows = await telemetryRows(`&user_id=eq.${uid}`);
    }
    assert.deepEqual(rows, [{ user_id: uid, event_type: "latency", severity: "warn" }]);
    await context.close();
  });
});
