// The live session in Debian's Chromium against the backend stand-in, in browser preview mode
// and in desktop mode through the fake shell: start, captions and "Clear live text", the
// confirmation dialog with a failed save, "Retry save" and "Discard instead…", and the history
// view after a reload. Saves land in the stand-in's interview_sessions; a proxy in front of it
// (e2e/lib/backend_faults) makes chosen writes fail.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { startBackendFaults } from "../../../e2e/lib/backend_faults.mjs";
import { startHealthyDiagnostics } from "./healthy_diagnostics.mjs";
import {
  dismissOnboarding,
  flowSuite,
  keepScreenshot,
  openPage,
  settled,
  signIn,
  signUpThroughPage,
  startForFile,
  startStandIns,
  withFakeBridge,
} from "./harness.mjs";

const suite = flowSuite();
// Saves go through a proxy in front of the backend (stands.front) that fails chosen writes; the
// desktop mode's fake shell reports a healthy machine (stands.machine).
const stands = startForFile(suite, async (running) => {
  const [started, machine] = await settled([
    startStandIns({ inFront: (backend) => startBackendFaults(backend.url) }, running),
    startHealthyDiagnostics().then((machine) => running.add(machine)),
  ]);
  return { ...started, machine };
});

async function ask(page, question) {
  await page.getByLabel("Ask HalcyraAI…").fill(question);
  await page.getByRole("button", { name: "Ask", exact: true }).click();
  await page.getByTestId("cue-view").getByText(question).first().waitFor();
}

const dialog = (page) => page.getByTestId("confirm-dialog");

for (const mode of ["browser preview", "desktop"]) {
  describe(`the live session in ${mode} mode`, suite, () => {
    let context;
    let page;
    before(async () => {
      if (suite.skip) return;
      ({ context, page } = await openPage(stands, {
        prepare: (context) =>
          mode === "desktop"
            ? withFakeBridge(context, {
                redirect: "http://127.0.0.1:1/callback",
                serviceInfo: stands.machine.serviceInfo,
                diagnostics: stands.machine.nativeReport,
              })
            : undefined,
      }));
    });
    after(async () => context?.close());

    it("starts a session, shows captions and clears them after asking", async () => {
      await signUpThroughPage(page, { name: "Sam", label: "live" });
      await page.getByRole("button", { name: "Expand reading panel" }).click();
      await page.getByText("Ready when you are.").waitFor();
      await page.getByRole("button", { name: "Start Session" }).first().click();
      await page.getByText("Listening for the next question").waitFor();
      assert.equal(await page.getByTestId("session-state").textContent(), "Listening");
      if (mode === "desktop") {
        // Start runs the system check in the background; a healthy machine gives no warning.
        await page.waitForFunction(() =>
          window.__fakeShell.calls.some((call) => call.cmd === "run_diagnostics"),
        );
        await page.waitForTimeout(300);
      }
      assert.equal(await page.getByText("System check for recovery steps", { exact: false }).count(), 0);
      assert.equal(await page.getByTestId("session-state").textContent(), "Listening");
      await page.evaluate(() =>
        window.__halcyraTest__.setCaptions("Tell me about your last project.", "Sure."),
      );
      await page.getByTestId("live-captions").getByText("Tell me about your last project.").waitFor();
      await page.getByRole("button", { name: "Clear live text" }).click();
      assert.equal(await dialog(page).getByRole("heading").textContent(), "Clear live captions?");
      await dialog(page).getByRole("button", { name: "Clear live captions" }).click();
      await dialog(page).waitFor({ state: "detached" });
      assert.equal(await page.getByTestId("live-captions").getByText("Listening…").count(), 2);
      await keepScreenshot(page, `live-session-${mode.replace(" ", "-")}`);
    });

    it("a failed final save keeps the dialog; Retry save stores the session", async () => {
      await ask(page, "How would you scale the pipeline?");
      stands.front.failNext(503);
      await page.getByRole("button", { name: "End Session" }).first().click();
      assert.equal(await dialog(page).getByRole("heading").textContent(), "End this session?");
      await dialog(page).getByRole("button", { name: "End & save" }).click();
      await dialog(page).getByRole("heading", { name: "Session could not be saved" }).waitFor();
      await dialog(page).getByText("Your transcript is still available.", { exact: false }).waitFor();
      await dialog(page).getByRole("button", { name: "Retry save" }).click();
      await dialog(page).waitFor({ state: "detached" });
      await page.getByText("Interview session ended and saved to history.").waitFor();
      // The saved session with its turn is followed by the survey, which the user skips.
      const survey = page.getByRole("dialog", { name: "How was your session?" });
      await survey.getByRole("button", { name: "Skip" }).click();
      await survey.waitFor({ state: "detached" });
      const saved = stands.front.writes.at(-1);
      assert.equal(saved.record.status, "completed");
      assert.match(saved.query, /on_conflict=id/);
      assert.match(saved.prefer, /resolution=merge-duplicates/);
    });

    it("Discard instead… ends the next session without saving it", async () => {
      await page.getByRole("button", { name: "New session" }).click();
      await dialog(page).getByRole("button", { name: "Save & continue" }).click();
      await page.getByText("Listening for the next question").waitFor();
      await ask(page, "Which service owns the schema?");
      stands.front.failNext(500, 500);
      await page.getByRole("button", { name: "End Session" }).first().click();
      await dialog(page).getByRole("button", { name: "End & save" }).click();
      await dialog(page).getByRole("button", { name: "Discard instead…" }).click();
      await dialog(page)
        .getByText("Continue without saving this session to history? Recent work may be lost.")
        .waitFor();
      const writes = stands.front.writes.length;
      await dialog(page).getByRole("button", { name: "Confirm discard & continue" }).click();
      await dialog(page).waitFor({ state: "detached" });
      assert.equal(stands.front.writes.length, writes);
      assert.equal(await page.getByTestId("save-failed").count(), 0);
    });

    it("the history view lists the saved session after a reload", async () => {
      const email = await page.evaluate(() => JSON.parse(localStorage.getItem("halcyraai.user")).email);
      await page.reload();
      if (mode === "desktop") await signIn(page, email);
      await page.locator('[data-view="main"]').waitFor();
      await dismissOnboarding(page);
      await dismissOnboarding(page);
      await page.getByRole("button", { name: "Session History" }).click();
      const history = page.getByRole("dialog", { name: "Session History" });
      await history.getByText("1 Cue", { exact: false }).first().waitFor();
      assert.equal(await history.locator(".history-entry").count(), 1);
      await history.getByRole("button", { name: "Interview Session" }).click();
      await history.getByText("How would you scale the pipeline?", { exact: true }).waitFor();
      await history.getByText("Soniox cost awaiting provider records", { exact: false }).waitFor();
      await keepScreenshot(page, `history-${mode.replace(" ", "-")}`);
    });
  });
}
