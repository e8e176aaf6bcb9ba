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
