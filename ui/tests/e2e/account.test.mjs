// Documents, modes and tools, the account dialog, support and transcript export in Debian's
// Chromium against the built bundle and the backend stand-in (its tables through a fake, see
// account_fake_rest.mjs), including what a second user on the same device can see.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { before, describe, it } from "node:test";
import { jsPDF } from "jspdf";
import { createFakeRest } from "./account_fake_rest.mjs";
import { createUser, flowSuite, newEmail, openPage, signIn, uiDir, useStandIns } from "./harness.mjs";
import { openSettingsRow } from "./settings_steps.mjs";

const suite = flowSuite();
const stands = useStandIns(suite);
const outDir = join(process.env.HALCYRA_TEST_OUTPUT ?? join(uiDir, "..", "test-output"), "ui", "account");

before(() => mkdirSync(outDir, { recursive: true }));

// The user's name is the address's local part, as a sign-up form would send it.
const withName = (email) => ({ data: { full_name: email.split("@")[0] } });

// A page whose backend tables are the in-test fake's.
function openWithFakeRest(fake, contextOptions = {}) {
  return openPage(stands, {
    contextOptions,
    prepare: (context) => context.route(`${stands.backend.url}/**`, (route) => fake.handle(route)),
  });
}

function resumePdf() {
  const pdf = new jsPDF({ unit: "mm", format: "a4" });
  pdf.text("Ada Example", 20, 30);
  pdf.text("Staff engineer building payment systems", 20, 40);
  return Buffer.from(pdf.output("arraybuffer"));
}

const turns = [
  {
    id: "t1",
    timestamp: "10:00",
    source: "typed",
    transcript: "Design a rate limiter",
    question: "Design a rate limiter",
    answer: "Token bucket",
    aiAnswer: "Use a token bucket per client.",
  },
];

describe("account flows", suite, () => {
  it("one user's mode, tools, profile, documents and tickets never show for the next user", async () => {
    const first = newEmail("first");
    const second = newEmail("second");
    await createUser(stands.backend.url, first, withName(first));
    await createUser(stands.backend.url, second, withName(second));
    const fake = createFakeRest();
    const { context, page } = await openWithFakeRest(fake, { acceptDownloads: true });
    await signIn(page, first);

    // A document as context: progress, then the footer.
    await page
      .getByTestId("context-file-input")
      .setInputFiles({ name: "notes.pdf", mimeType: "application/pdf", buffer: resumePdf() });
    await page.getByTestId("context-attached").waitFor();
    await page.getByText("notes.pdf attached").waitFor();

    // A saved mode and a custom tool.
    await openSettingsRow(page, "Answers", /^Mode/);
    await page.getByRole("button", { name: "+ New Mode" }).click();
    await page
      .getByPlaceholder("e.g. Technical System Design, Behavioral, Frontend Senior")
      .fill("First user's private mode");
    await page.getByRole("button", { name: "Save to Database" }).click();
    await page.getByText("Mode saved to database & activated!").waitFor();
    await page.getByRole("button", { name: "Close" }).click();
    await openSettingsRow(page, "Answers", "Tools");
    await page.getByRole("button", { name: "Create Tool" }).click();
    await page
      .getByPlaceholder("e.g. Payment Gateway Architecture, Q3 Financial Summary, System Diagram")
      .fill("Salary sheet");
    await page.getByPlaceholder(/e.g. When asked about payment gateways/).fill("When asked about pay");
    await page.getByPlaceholder(/Paste or upload text/).fill("Band 7: 100k");
    await page.getByRole("button", { name: "Save Tool" }).click();
    await page.getByText('Tool "Salary sheet" created and ready!').waitFor();
    await page.getByRole("button", { name: "Close" }).click();

    // The profile, edited in the account dialog.
    await openSettingsRow(page, "Account", /^Profile/);
    await page.getByTestId("account-display-email").getByText(first).waitFor();
    await page.getByRole("button", { name: "Edit" }).click();
    await page.getByLabel("Full Name").fill("Ada First");
    await page.getByLabel("Target Role").fill("Staff Engineer");
    await page.getByRole("button", { name: "Save Changes" }).click();
    await page.getByTestId("account-display-name").getByText("Ada First").waitFor();
    await page.getByRole("button", { name: "Delete my account" }).click();
    await page.getByLabel("Account deletion confirmation").fill("delete");
    assert.equal(await page.getByRole("button", { name: "Permanently delete account" }).isDisabled(), true);
    await page.getByRole("button", { name: "Close", exact: true }).click();

    // A support ticket.
    await openSettingsRow(page, "Account", /^Support & Helpdesk Tickets/);
    await page.getByRole("button", { name: "New Ticket" }).click();
    await page.getByPlaceholder(/Audio latency during system design/).fill("Captions lag");
    await page.getByRole("button", { name: "Submit Ticket" }).click();
    await page.getByText("Ticket #1").waitFor();
    await page.getByRole("button", { name: "Close" }).click();

    // The live transcript as a PDF download.
    await page.evaluate((list) => window.__halcyraTest__.setTurns(list), turns);
    const download = page.waitForEvent("download");
    await openSettingsRow(page, "Account", "Export transcript PDF");
    const file = join(outDir, (await download).suggestedFilename());
    await (await download).saveAs(file);
    assert.match(file, /halcyraai-transcript-\d{4}-\d{2}-\d{2}\.pdf$/);
    const text = execFileSync("pdftotext", [file, "-"]).toString();
    assert.match(text, /Turn 1/);
    assert.match(text, /Use a token bucket per client\./);
    await page.getByText("Transcript PDF downloaded").waitFor();

    // Sign out, then the second user on the same device.
    await page.getByRole("button", { name: "Sign out" }).click();
    // With turns in the workspace, signing out saves them first.
    await page.getByRole("button", { name: "Save & continue" }).click();
    await page.getByRole("button", { name: "Sign in with email" }).waitFor();
    await page.reload();
    await signIn(page, second);
    const storage = await page.evaluate(() => Object.keys(localStorage));
    const secondId = await page.evaluate(() => JSON.parse(localStorage.getItem("halcyraai.user") ?? "{}").id);
    // The second user's own profile may be cached by now; nothing else of this kind may be left.
    assert.deepEqual(
      storage.filter(
        (key) =>
          /active_mode|custom_tools|mode_tools|user_profile/.test(key) &&
          key !== `halcyraai.user_profile.${secondId}`,
      ),
      [],
    );
    assert.equal(await page.getByTestId("context-attached").count(), 0);
    await openSettingsRow(page, "Answers", /^Mode/);
    await page.getByTestId("mode-editor").waitFor();
    await page.waitForTimeout(300);
    assert.equal(await page.getByText("First user's private mode").count(), 0);
    await page.getByRole("button", { name: "Close" }).click();
    await openSettingsRow(page, "Answers", "Tools");
    await page.getByText("No custom tools yet").waitFor();
    await page.getByRole("button", { name: "Close" }).click();
    await openSettingsRow(page, "Account", /^Profile/);
    await page.getByTestId("account-display-email").getByText(second).waitFor();
    assert.equal(await page.getByText("Ada First").count(), 0);
    await page.getByRole("button", { name: "Close", exact: true }).click();
    await openSettingsRow(page, "Account", /^Support & Helpdesk Tickets/);
    await page.getByText("No Tickets Opened").waitFor();
    await page.screenshot({ path: join(outDir, "second-user-support.png") });
    await context.close();
  });

  it("a second survey for the same session still ends in the thanks view", async () => {
    const email = newEmail("survey");
    await createUser(stands.backend.url, email, withName(email));
    const fake = createFakeRest();
    const { context, page } = await openWithFakeRest(fake);
    await signIn(page, email);
    for (const round of [1, 2]) {
      // The same session both times: a saved session otherwise moves on to a new id.
      await page.evaluate(() =>
        sessionStorage.setItem("halcyraai.active_session_id", "11111111-2222-4333-8444-555555555555"),
      );
      await page.evaluate((list) => window.__halcyraTest__.setTurns(list), turns);
      await page.evaluate(() =>
        window.dispatchEvent(new CustomEvent("halcyra:workspace-action", { detail: "stop" })),
      );
      // The survey follows the ended, saved session.
      await page.getByRole("button", { name: "End & save" }).click();
      const dialog = page.getByTestId("feedback-dialog");
      await dialog.waitFor();
      await dialog.getByRole("button", { name: "Send feedback" }).click();
      await dialog.getByText("Please rate each area, or skip this survey.").waitFor();
      for (const group of await dialog.getByRole("group").all())
        await group.getByRole("button", { name: "4" }).click();
      await dialog.getByRole("button", { name: "Send feedback" }).click();
      await page.getByText("Thanks for sharing").waitFor();
      await page.getByRole("button", { name: "Done" }).click();
      assert.equal(fake.rows.feedback.length, 1, `round ${round}`);
    }
    await context.close();
  });
});
