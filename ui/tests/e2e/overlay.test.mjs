// The overlay's settings, system check and invisible mode in browser preview mode, in Debian's
// Chromium against the backend stand-in: everything that needs the shell says so.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { flowSuite, keepScreenshot, signedInPage, useStandIns } from "./harness.mjs";

const suite = flowSuite();
const stands = useStandIns(suite);

const signedIn = (options = {}) =>
  signedInPage(stands, {
    label: "overlay",
    contextOptions: { viewport: { width: 860, height: 900 } },
    ...options,
  });

describe("the overlay in browser preview mode", suite, () => {
  it("meets a new account with the questionnaire, then the quick guide", async () => {
    const { context, page } = await signedIn({ dismiss: false });
    await page.getByRole("dialog", { name: "Welcome to HalcyraAI" }).waitFor();
    await page.getByRole("button", { name: "Skip for now" }).click();
    await page.getByText("Step 1 of 3").waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    await context.close();
  });

  it("has a system check of exactly one line, and invisible mode says it needs the desktop app", async () => {
    const { context, page } = await signedIn();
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
    const { context, page } = await signedIn();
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
