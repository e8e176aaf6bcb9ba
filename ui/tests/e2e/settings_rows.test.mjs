// Settings rows that open other areas' views, in Debian's Chromium against the backend
// stand-in: the error codes, terms and account dialogs, and Session History with its export.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { describe, it } from "node:test";
import { flowSuite, openPage, signUpThroughPage, startForFile, startStandIns, uiDir } from "./harness.mjs";
import { openSettingsRow } from "./settings_steps.mjs";

const suite = flowSuite();
const outDir = join(
  process.env.HALCYRA_TEST_OUTPUT ?? join(uiDir, "..", "test-output"),
  "ui",
  "settings_rows",
);

// One signed-in page for every row, as a user would go through them.
let page;

startForFile(suite, async (running) => {
  mkdirSync(outDir, { recursive: true });
  const stands = await startStandIns({}, running);
  ({ page } = await openPage(stands, { contextOptions: { acceptDownloads: true } }));
  await signUpThroughPage(page, { name: "Rowan", label: "rows" });
  return stands;
});

const menu = () => page.locator("[data-settings-menu]");

describe("settings rows", suite, () => {
  it("Error codes & fixes lists the catalogue and closes with Escape", async () => {
    await openSettingsRow(page, "Help", "Error codes & fixes");
    const codes = page.getByRole("dialog", { name: "Error codes & fixes" });
    await codes.waitFor();
    assert.equal(await menu().count(), 0);
    assert.equal(await codes.locator("[data-code]").first().getAttribute("data-code"), "HY-CUE-004");
    await codes.getByText("Answer connection interrupted").waitFor();
    await codes.getByText("HY-UNK-000").waitFor();
    await page.screenshot({ path: join(outDir, "error-codes.png") });
    await page.keyboard.press("Escape");
    await codes.waitFor({ state: "detached" });
  });

  it("Terms & Privacy leads on to the account dialog", async () => {
    await openSettingsRow(page, "Help", "Terms & Privacy");
    const terms = page.getByRole("dialog", { name: "Terms & Privacy" });
    await terms.getByText("What leaves this device").waitFor();
    await page.screenshot({ path: join(outDir, "terms.png") });
    await terms.getByRole("button", { name: "Your account" }).click();
    await terms.waitFor({ state: "detached" });
    const account = page.getByRole("dialog", { name: "Your account" });
    await account.getByText("Delete account and data").waitFor();
    await account.getByRole("button", { name: "Close", exact: true }).click();
    await account.waitFor({ state: "detached" });
  });

  it("a session saved on Reset shows in Session History and exports as a PDF", async () => {
    await page.evaluate(() =>
      window.__halcyraTest__.setTurns([
        {
          id: "t1",
          timestamp: "10:00",
          source: "typed",
          transcript: "How do you shard a queue?",
          interviewerText: "How do you shard a queue?",
          aiAnswer: "Partition by key and keep order per partition.",
        },
      ]),
    );
    await openSettingsRow(page, "Account", "Reset");
    await page.getByRole("button", { name: "Save & continue" }).click();
    await page.getByRole("dialog").waitFor({ state: "detached" });

    await openSettingsRow(page, "Account", "Session History");
    const history = page.getByRole("dialog", { name: "Session History" });
    await history.locator(".history-entry").first().waitFor({ timeout: 15000 });
    assert.equal(await menu().count(), 0);
    await page.screenshot({ path: join(outDir, "session-history.png") });
    const download = page.waitForEvent("download");
    await history.getByRole("button", { name: "Export" }).first().click();
    const file = join(outDir, (await download).suggestedFilename());
    await (await download).saveAs(file);
    assert.match(file, /halcyra-session-\d{4}-\d{2}-\d{2}\.pdf$/);
    const text = execFileSync("pdftotext", [file, "-"]).toString();
    assert.match(text, /How do you shard a queue\?/);
    assert.match(text, /Partition by key and keep order per partition\./);
  });
});
