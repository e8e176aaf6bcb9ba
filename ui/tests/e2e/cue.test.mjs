// Cue flows in Debian's Chromium against the built bundle and the backend stand-in's local
// answerer: a typed question streams into the overlay, a cut stream shows its error code, a
// screen cue attaches a browser capture, and the error panel copies its diagnostics.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { flowSuite, signedInPage, useStandIns } from "./harness.mjs";

const suite = flowSuite();
const stands = useStandIns(suite, { backendEnv: { HALCYRA_DEV_ANSWER_TOKEN_MS: "10" } });

// A headless Chromium has no screen-sharing picker to click: it hands out a drawn canvas.
function fakeScreenShare() {
  navigator.mediaDevices.getDisplayMedia = async () => {
    const canvas = document.createElement("canvas");
    canvas.width = 320;
    canvas.height = 200;
    const paint = canvas.getContext("2d");
    paint.fillStyle = "#3366ff";
    paint.fillRect(0, 0, 320, 200);
    setInterval(() => paint.fillRect(0, 0, 1, 1), 50);
    return canvas.captureStream(8);
  };
}

// A signed-in page with a live session, clipboard access and the fake screen share.
async function ready() {
  const { context, page } = await signedInPage(stands, {
    label: "cue",
    contextOptions: { permissions: ["clipboard-read", "clipboard-write"] },
    prepare: (context) => context.addInitScript(fakeScreenShare),
  });
  await page.waitForFunction(() => window.__halcyraCueTest__ !== undefined);
  // The live session controller is not part of this flow; the cue views need a live session.
  await page.evaluate(() => window.__halcyraCueTest__.setSessionLive(true));
  return { context, page };
}

describe("cues in the overlay", suite, () => {
  it("streams a typed question into a turn with copy, Regenerate and Expand", async () => {
    const { context, page } = await ready();
    await page.getByLabel("Ask HalcyraAI…").fill("Write a function to reverse the words of a sentence");
    await page.getByRole("button", { name: "Ask", exact: true }).click();
    // While it streams the turn is pending and grows.
    await page
      .locator('[data-testid="cue-turn"][data-pending="true"] [data-testid="cue-answer"]')
      .getByText("To answer")
      .waitFor();
    const turn = page.locator('[data-testid="cue-turn"][data-pending="false"]');
    await turn.getByRole("button", { name: "Regenerate" }).waitFor();
    assert.match(await turn.getByTestId("cue-question").innerText(), /reverse the words/);
    assert.equal(await turn.getByTestId("cue-code").locator(".cue-code-lang").innerText(), "Python");
    assert.ok((await turn.locator(".hl-kw").count()) > 0, "the code is highlighted");
    assert.match(await turn.getByTestId("cue-latency").innerText(), /^\d\.\ds · [\d.]+s$/);

    await turn.locator(".cue-actions").getByRole("button", { name: "Copy" }).click();
    await page.getByRole("status").getByText("Cue copied").waitFor();
    assert.match(await page.evaluate(() => navigator.clipboard.readText()), /reverse_words/);

    // Asking is disabled while a cue runs.
    const cueRunning = (running) =>
      page.waitForFunction(
        (want) => document.querySelector(".composer button.primary")?.disabled === want,
        running,
      );
    await turn.getByRole("button", { name: "Regenerate" }).click();
    await cueRunning(true);
    await cueRunning(false);
    assert.equal(await page.getByTestId("cue-turn").count(), 1, "Regenerate replaces the turn");

    await page.getByRole("button", { name: "Expand this Cue with more detail" }).click();
    await cueRunning(true);
    await cueRunning(false);
    await page.getByText("In more detail").waitFor();
    assert.equal(await page.getByTestId("cue-turn").count(), 1);
    assert.equal(await page.getByRole("button", { name: "Expand this Cue with more detail" }).count(), 0);
    await context.close();
  });

  it("shows HY-CUE-004 with a reference when the stream is cut, and copies diagnostics", async () => {
    const { context, page } = await ready();
    await page.getByLabel("Ask HalcyraAI…").fill("Tell me about caching [cut-stream]");
    await page.getByRole("button", { name: "Ask", exact: true }).click();
    const panel = page.getByTestId("error-panel");
    await panel.waitFor();
    assert.equal(await panel.getByTestId("error-code").innerText(), "HY-CUE-004");
    assert.equal(
      await panel.getByTestId("error-message").innerText(),
      "The answer connection was interrupted. Please retry.",
    );
    const lastError = await page.evaluate(
      () => document.querySelector('[data-testid="error-panel"]') !== null,
    );
    assert.ok(lastError);
    assert.equal(await page.getByTestId("cue-turn").count(), 0, "the pending turn is gone");

    await panel.getByRole("button", { name: "Copy diagnostics" }).click();
    await panel.getByRole("button", { name: "Copied" }).waitFor();
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    const lines = copied.split("\n");
    assert.deepEqual(lines.slice(0, 2), ["HalcyraAI diagnostics", "code: HY-CUE-004"]);
    assert.match(lines[2], /^request_id: [0-9a-f]{32}$/);
    assert.doesNotMatch(copied, /caching/, "no conversation content");
    await context.close();
  });

  it("asks a screen cue with a browser capture in preview mode", async () => {
    const { context, page } = await ready();
    await page.getByRole("button", { name: "Capture screen" }).click();
    const turn = page.locator('[data-testid="cue-turn"][data-pending="false"]');
    await turn.getByRole("button", { name: "Regenerate" }).waitFor();
    assert.match(await turn.getByTestId("cue-answer").innerText(), /captured screen \(320×200\)/);
    assert.equal(await turn.getByAltText("Captured screen").count(), 1);
    assert.equal(await turn.getByTestId("cue-question").count(), 0, "a screen problem shows no question");
    await context.close();
  });
});
