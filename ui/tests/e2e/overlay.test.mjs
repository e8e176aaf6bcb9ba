// The overlay's settings, system check and invisible mode in browser preview mode, in Debian's
// Chromium against the backend stand-in: everything that needs the shell says so.
import assert from "node:assert/strict";
import { join } from "node:path";
import { readFileSync, rmSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { buildBundle, launchBrowser, missingServices, serveBundle, startBackend, uiDir } from "./harness.mjs";

const anonKey = readFileSync(join(uiDir, "..", "dev", "backend", "src", "settings.ts"), "utf8").match(
  /DEV_ANON_KEY =\s*"([^"]+)"/,
)[1];

const missing = missingServices();
const required = process.env.HALCYRA_REQUIRE_SERVICES === "1";
const suite = { skip: missing && !required ? `skipped: ${missing}` : false };

let backend;
let bundle;
let site;
let browser;
let counter = 0;

before(async () => {
  if (suite.skip) return;
  if (missing) throw new Error(`Browser flows cannot run: ${missing}`);
  backend = await startBackend({ HALCYRA_DEV_AUTOCONFIRM: "1" });
  bundle = await buildBundle(backend.url);
  site = await serveBundle(bundle);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close().catch(() => undefined);
  await site?.stop();
  await backend?.stop();
  if (bundle) rmSync(bundle, { recursive: true, force: true });
});

async function signedInPage() {
  counter += 1;
  const email = `overlay-${Date.now()}-${counter}@example.com`;
  const signup = await fetch(`${backend.url}/auth/v1/signup`, {
    method: "POST",
    headers: { apikey: anonKey, authorization: `Bearer ${anonKey}`, "content-type": "application/json" },
    body: JSON.stringify({ email, password: "secret-pass" }),
  });
  assert.ok(signup.status < 300, await signup.text());
  const context = await browser.newContext({
    reducedMotion: "reduce",
    viewport: { width: 860, height: 900 },
  });
  const page = await context.newPage();
  await page.goto(`${site.url}/`);
  await page.getByRole("button", { name: "Sign in with email" }).click();
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Password", { exact: true }).fill("secret-pass");
  await page.getByRole("button", { name: "Sign in", exact: true }).click();
  await page.locator('[data-view="main"]').waitFor();
  return { context, page };
}

async function keepScreenshot(page, name) {
  const folder = process.env.HALCYRA_TEST_OUTPUT;
  if (folder) await page.screenshot({ path: join(folder, "ui", `${name}.png`) });
}

describe("the overlay in browser preview mode", suite, () => {
  it("meets a new account with the questionnaire, then the quick guide", async () => {
    const { context, page } = await signedInPage();
    await page.getByRole("dialog", { name: "Welcome to HalcyraAI" }).waitFor();
    await page.getByRole("button", { name: "Skip for now" }).click();
    await page.getByText("Step 1 of 3").waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    await context.close();
  });

  it("has a system check of exactly one line, and invisible mode says it needs the desktop app", async () => {
    const { context, page } = await signedInPage();
    await page.getByRole("button", { name: "Skip for now" }).click();
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "Settings" }).click();
    await page.getByRole("tab", { name: "Help" }).click();
    await page.getByRole("menuitem", { name: "System check" }).click();
    await page.getByText("Browser preview").waitFor();
    assert.equal(await page.locator("[data-check-id]").count(), 1);
    await keepScreenshot(page, "system-check-browser");
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "Invisible: Off" }).click();
    await page.getByText("Invisible mode is only available in the desktop app").waitFor();
    await context.close();
  });

  it("keeps the chosen language and text size across a reload", async () => {
    const { context, page } = await signedInPage();
    await page.getByRole("button", { name: "Skip for now" }).click();
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "Increase text size" }).click();
    await page.getByRole("button", { name: "Settings" }).click();
    await page.getByRole("menuitem", { name: /Languages/ }).click();
    await page.getByLabel("Search language").fill("ZH");
    await page.getByRole("button", { name: /Chinese/ }).click();
    await page.getByText("Saved!").waitFor();
    await page.getByRole("button", { name: "Done" }).click();
    await page.reload();
    await page.locator('[data-view="main"]').waitFor();
    await page.getByRole("button", { name: "Reset text size" }).filter({ hasText: "110%" }).waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem("halcyraai.language")), "zh");
    await context.close();
  });
});
