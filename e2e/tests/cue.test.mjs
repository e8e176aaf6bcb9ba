// Cues in the real shell: the global assist shortcut, typed on the X server, asks for a cue about
// the interviewer's caption and the answer streams into the overlay; a screen cue attaches a
// screenshot taken by the capture helper. The UI is a bundle built against a backend stand-in on
// a free port, loaded as the development UI source.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";

import { startApp, waitFor } from "../lib/app.mjs";
import { windowPng } from "../lib/screenshot.mjs";
import { dismissOnboarding } from "../lib/ui_site.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const uiHarness = path.resolve(
  here,
  "..",
  "..",
  "ui",
  "tests",
  "e2e",
  "harness.mjs",
);
const { buildBundle, serveBundle, startBackend, uiDir } = await import(
  uiHarness
);
const anonKey = fs
  .readFileSync(
    path.join(uiDir, "..", "dev", "backend", "src", "settings.ts"),
    "utf8",
  )
  .match(/DEV_ANON_KEY =\s*"([^"]+)"/)[1];

// The X keys for a combination of the hotkey report ("Ctrl+Alt+Enter", "Ctrl+S", …).
function xdotoolKeys(combo) {
  return combo
    .split("+")
    .map(
      (part) =>
        ({ Ctrl: "ctrl", Alt: "alt", Shift: "shift", Enter: "Return" })[part] ??
        part.toLowerCase(),
    )
    .join("+");
}

describe("cues in the shell", () => {
  let backend;
  let bundle;
  let site;
  let app;
  before(async () => {
    // A slow enough pace to see the answer grow through WebDriver.
    backend = await startBackend({
      HALCYRA_DEV_AUTOCONFIRM: "1",
      HALCYRA_DEV_ANSWER_TOKEN_MS: "80",
    });
    bundle = await buildBundle(backend.url);
    site = await serveBundle(bundle);
    const email = `shell-cue-${Date.now()}@example.com`;
    const signup = await fetch(`${backend.url}/auth/v1/signup`, {
      method: "POST",
      headers: {
        apikey: anonKey,
        authorization: `Bearer ${anonKey}`,
        "content-type": "application/json",
      },
      body: JSON.stringify({ email, password: "secret-pass" }),
    });
    assert.ok(signup.status < 300, await signup.text());
    // No session bus: the sign-in's keychain write fails quietly instead of a keyring prompt
    // window appearing on the screen that the screen cue captures.
    app = await startApp({
      env: {
        HALCYRA_UI_DEV_URL: site.url,
        DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/bus",
      },
    });
    await app.mainWindow();
    const signIn = async () => {
      const s = app.session;
      await waitFor(
        () =>
          s.execute(
            'return !!Array.from(document.querySelectorAll("button")).find((b) => b.textContent.trim() === "Sign in with email")',
          ),
        {
          what: "the sign-in view",
          timeoutMs: 20000,
        },
      );
      await s.execute(`
        const click = (label) => Array.from(document.querySelectorAll("button")).find((b) => b.textContent.trim() === label).click();
        click("Sign in with email");`);
      await waitFor(
        () => s.execute('return !!document.querySelector("input[type=email]")'),
        { what: "the email form" },
      );
      // React reads input values through its own setter.
      await s.execute(
        `const set = (el, value) => {
           Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(el, value);
           el.dispatchEvent(new Event("input", { bubbles: true }));
         };
         set(document.querySelector("input[type=email]"), arguments[0]);
         set(document.querySelector("input[type=password]"), "secret-pass");
         Array.from(document.querySelectorAll("button")).find((b) => b.textContent.trim() === "Sign in").click();`,
        [email],
      );
      await waitFor(
        () =>
          s.execute(
            'return !!document.querySelector("[data-view=main]") && !!window.__halcyraCueTest__',
          ),
        {
          what: "the main overlay",
          timeoutMs: 20000,
        },
      );
      await dismissOnboarding(app);
      await s.execute(
        "window.__halcyraCueTest__.setSessionLive(true);",
      );
    };
    await signIn();
  });
  after(async () => {
    // The stand-ins must stop even when the shell's folder cannot be removed at once (its audio
    // child may outlive it for a moment), or they keep this file's process alive.
    await app
      ?.stop()
      .catch((error) => console.log(`shell teardown: ${error.message}`));
    await site?.stop();
    await backend?.stop();
    if (bundle) fs.rmSync(bundle, { recursive: true, force: true });
  });

  const answerTexts = () =>
    app.session.execute(
      'return Array.from(document.querySelectorAll("[data-testid=cue-answer]")).map((e) => e.innerText)',
    );

  test("the assist shortcut asks about the interviewer caption and the answer streams in", async () => {
    const report = await app.invoke("get_hotkey_report");
    const assist = report.value.find((row) => row.action === "assist");
    assert.ok(assist?.registered, JSON.stringify(assist));
    await app.session.execute(
      "window.__halcyraCueTest__.setInterviewerCaption(arguments[0])",
      ["Why would you pick Kafka over RabbitMQ?"],
    );
    app.x("xdotool", ["key", "--clearmodifiers", xdotoolKeys(assist.combo)]);
    // Streaming: the pending turn shows part of the answer before it is stored.
    await waitFor(
      () =>
        app.session.execute(
          'const t = document.querySelector("[data-testid=cue-turn][data-pending=true] [data-testid=cue-answer]"); return !!t && t.innerText.includes("To answer")',
        ),
      { what: "the streaming answer", timeoutMs: 20000, intervalMs: 20 },
    );
    await waitFor(
      () =>
        app.session.execute(
          'return document.querySelector("[data-testid=cue-turn][data-pending=false] [data-testid=cue-latency]")?.innerText ?? ""',
        ),
      { what: "the finished cue", timeoutMs: 20000 },
    );
    assert.ok(
      (await answerTexts()).some((text) =>
        text.includes("Kafka over RabbitMQ"),
      ),
    );
    const latency = await app.session.execute(
      'return document.querySelector("[data-testid=cue-latency]").innerText',
    );
    assert.match(latency, /^\d\.\ds · [\d.]+s$/);
    const question = await app.session.execute(
      'return document.querySelector("[data-testid=cue-question]").innerText',
    );
    assert.equal(question, "Why would you pick Kafka over RabbitMQ?");
  });

  test("a screen cue attaches a screenshot from the capture helper", async () => {
    await waitFor(
      () =>
        app.session.execute(
          'return !document.querySelector(".composer button.primary").disabled',
        ),
      { what: "the last cue to end" },
    );
    await app.session.execute("void window.__halcyraCueTest__.screenAction()");
    await waitFor(
      async () =>
        (await answerTexts()).some((text) =>
          /captured screen \(\d+×\d+\)/.test(text),
        ) ||
        (await app.session.execute(
          'return document.querySelector("[data-testid=error-panel]")?.innerText ?? ""',
        )),
      { what: "the screen cue", timeoutMs: 30000 },
    );
    const error = await app.session.execute(
      'return document.querySelector("[data-testid=error-panel]")?.innerText ?? ""',
    );
    assert.equal(error, "", "no capture error");
    const size = (await answerTexts())
      .join("\n")
      .match(/captured screen \((\d+)×(\d+)\)/);
    const screen = app.x("xdpyinfo", []).match(/dimensions:\s+(\d+)x(\d+)/);
    assert.deepEqual(
      [size[1], size[2]],
      [screen[1], screen[2]],
      "the whole primary screen",
    );
    const shown = await app.session.execute(
      "return document.querySelector(\"img[alt='Captured screen']\")?.naturalWidth ?? 0",
    );
    assert.equal(String(shown), size[1]);

    // Where the overlay sits, the capture shows what is under it: the bare root window, whose
    // pattern repeats every two pixels, so that area matches an area far from the overlay.
    const id = await app.mainWindow();
    const box = app.geometry(id);
    const w = Math.min(box.width, 400);
    const h = Math.min(box.height, 200);
    const far = {
      x: box.x % 2,
      y:
        Number(screen[2]) -
        h -
        ((((Number(screen[2]) - h - box.y) % 2) + 2) % 2),
    };
    assert.ok(
      far.y > box.y + box.height,
      "the far area is clear of the overlay",
    );
    const compare = `
      const [source, ax, ay, bx, by, w, h] = arguments;
      const done = arguments[arguments.length - 1];
      const image = new Image();
      image.onload = () => {
        const canvas = document.createElement("canvas");
        canvas.width = image.naturalWidth;
        canvas.height = image.naturalHeight;
        const paint = canvas.getContext("2d");
        paint.drawImage(image, 0, 0);
        const a = paint.getImageData(ax, ay, w, h).data;
        const b = paint.getImageData(bx, by, w, h).data;
        let differ = 0;
        for (let i = 0; i < a.length; i += 4) if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) differ += 1;
        done(differ);
      };
      image.src = source;`;
    const captured = await app.session.executeAsync(
      `arguments[0] = document.querySelector("img[alt='Captured screen']").src; ${compare}`,
      ["", box.x, box.y, far.x, far.y, w, h],
    );
    if (captured !== 0 && process.env.HALCYRA_TEST_OUTPUT) {
      const src = await app.session.execute(
        "return document.querySelector(\"img[alt='Captured screen']\").src",
      );
      fs.writeFileSync(
        path.join(process.env.HALCYRA_TEST_OUTPUT, "cue-screen-capture.png"),
        Buffer.from(src.split(",")[1], "base64"),
      );
    }
    assert.equal(captured, 0, "the overlay is not in the capture");
    // The check can see an overlay: the overlay's own rendering differs from the bare root.
    const page = (await windowPng(app)).toString("base64");
    const rendered = await app.session.executeAsync(
      `const [png, w, h] = arguments; const done = arguments[arguments.length - 1];
       const shot = new Image(); const root = new Image();
       let loaded = 0;
       const go = () => {
         if (++loaded < 2) return;
         const c = document.createElement("canvas"); c.width = w; c.height = h;
         const p = c.getContext("2d");
         p.drawImage(shot, 0, 0); const a = p.getImageData(0, 0, w, h).data;
         p.drawImage(root, -arguments[3], -arguments[4]); const b = p.getImageData(0, 0, w, h).data;
         let differ = 0;
         for (let i = 0; i < a.length; i += 4) if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) differ += 1;
         done(differ);
       };
       shot.onload = go; root.onload = go;
       shot.src = "data:image/png;base64," + png;
       root.src = document.querySelector("img[alt='Captured screen']").src;`,
      [page, w, h, far.x, far.y],
    );
    assert.ok(
      rendered > 100,
      `the overlay's own pixels differ from the bare root (${rendered})`,
    );
  });
});
