// The overlay window as the X server sees it while the real UI drives it: its height follows
// what is shown, a streaming answer resizes it at most once per frame, typing makes it
// focusable only while needed, and it moves and resizes the ways the user can.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { waitFor } from "../lib/app.mjs";
import {
  acceptsFocus,
  comboFor,
  overlaySize,
  pointerDrag,
  press,
  screenBox,
  sleep,
  waitForHeight,
  watchConfigure,
  xdotoolKeys,
} from "../lib/overlay_helpers.mjs";
import {
  button,
  click,
  find,
  hook,
  hookAsync,
  screenshot,
  startSignedIn,
  startSite,
  waitForText,
} from "../lib/signed_in.mjs";

// The bar above the reading panel as laid out: from the overlay's top edge to its last row.
async function barBox(app) {
  return app.session.execute(`
    const root = document.querySelector("[data-view=main]").getBoundingClientRect();
    const rows = [...document.querySelectorAll("[data-overlay-chrome]")].filter((e) => e.offsetParent);
    return { rows: rows.length, bottom: Math.max(...rows.map((e) => e.getBoundingClientRect().bottom)) - root.top };`);
}

// Whether a button lies wholly inside the window, as the X server sizes it.
async function buttonInWindow(app, id, label) {
  const bottom = await app.session.execute(
    "const b = [...document.querySelectorAll('button')].find((e) => e.textContent.trim() === arguments[0]); return b ? b.getBoundingClientRect().bottom : null",
    [label],
  );
  return bottom !== null && bottom <= app.geometry(id).height;
}

async function gripInWindow(app, id) {
  const bottom = await app.session.execute(
    'return document.querySelector(".resize-grip").getBoundingClientRect().bottom',
  );
  return bottom <= app.geometry(id).height;
}

// One home for both runs of the shell, so page storage survives the restart.
const home = fs.mkdtempSync(path.join(os.tmpdir(), "halcyra-overlay-home-"));
const homeEnv = {
  HOME: home,
  XDG_DATA_HOME: path.join(home, "data"),
  XDG_STATE_HOME: path.join(home, "state"),
};

let site;
let user;
let app;
let id;

before(async () => {
  site = await startSite();
  user = await site.createUser("overlay");
  app = await startSignedIn(site, user, { env: homeEnv });
  id = await app.mainWindow();
  // A new account first meets the questionnaire and the quick guide.
  await click(app, button("Skip for now"));
  await waitForText(app, "Step 1 of 3");
});

after(async () => {
  await app?.stop();
  await site?.stop();
  fs.rmSync(home, {
    recursive: true,
    force: true,
    maxRetries: 10,
    retryDelay: 100,
  });
});

describe("the window height follows the stage", () => {
  test("a dialog gets room: the quick guide grows the window past the pill", async () => {
    const dialog = await app.session.execute(
      'return document.querySelector("[role=dialog]").scrollHeight',
    );
    await waitFor(() => app.geometry(id).height >= Math.ceil(dialog) + 48 - 1, {
      what: "the dialog fit",
    });
    await screenshot(app, "stage-dialog");
  });

  test("the pill is the bar alone: the header and the session's row, nothing cut off", async () => {
    await press(app, "Escape");
    const { size, height } = await waitForHeight(app, id, "the pill fit");
    assert.equal(size.panel, 0);
    const bar = await barBox(app);
    assert.ok(bar.rows >= 2, "the header and the session's pill row");
    assert.equal(height, Math.max(62, Math.ceil(bar.bottom) + 8));
    assert.ok(await buttonInWindow(app, id, "Start Session"), "Start Session is inside the window");
    assert.equal(await hook(app, (t) => t.overlay.stage()), "pill");
    await screenshot(app, "stage-pill");
  });

  test("a live question opens a panel of at most 280 pixels below the bar", async () => {
    await hook(app, (t) =>
      t.overlay.setLiveQuestion(
        "Walk me through how you would shard a write-heavy database.",
      ),
    );
    await waitFor(async () => (await overlaySize(app))?.panel > 0, {
      what: "the question panel",
    });
    const { size, height } = await waitForHeight(app, id, "the question fit");
    assert.ok(size.panel >= 110 && size.panel <= 280, JSON.stringify(size));
    const bar = await barBox(app);
    assert.equal(height, Math.ceil(bar.bottom) + 8 + size.panel + 8);
    const panel = await app.session.execute(
      'return document.querySelector(".reading-panel").getBoundingClientRect().bottom',
    );
    assert.ok(panel <= height, `the panel ends at ${panel}, inside ${height}`);
    await screenshot(app, "stage-question");
  });

  test("an answer streams into a larger panel, resized at most once per frame", async () => {
    const pillHeight = app.geometry(id).height;
    const watch = watchConfigure(app, id);
    await watch.ready();
    const chunks = Array.from(
      { length: 80 },
      (_, i) => `word${i} `.repeat(3) + (i % 8 === 7 ? "\n" : ""),
    );
    await app.session.setScriptTimeout(30000);
    const report = await hookAsync(
      app,
      (t, list) => t.overlay.streamAnswer(list, 12),
      [chunks],
    );
    await sleep(300);
    watch.stop();
    const resizes = watch.sizes();
    assert.equal(await hook(app, (t) => t.overlay.stage()), "answer");
    const { size, height } = await waitForHeight(app, id, "the answer fit");
    assert.ok(height > pillHeight, `${height} > ${pillHeight}`);
    assert.ok(size.panel <= size.maxPanel);
    // The X server saw fewer size changes than frames were drawn, and far fewer than chunks.
    assert.ok(resizes.length >= 1, "the window was resized");
    assert.ok(
      resizes.length <= report.frames,
      `${resizes.length} resizes in ${report.frames} frames`,
    );
    assert.ok(
      resizes.length < report.chunks / 2,
      `${resizes.length} resizes for ${report.chunks} chunks`,
    );
    assert.ok(
      report.measurements <= report.frames + 1,
      `${report.measurements} measurements in ${report.frames} frames`,
    );
    console.log(
      `stream: ${report.chunks} chunks, ${report.frames} frames, ${report.measurements} measurements, ${resizes.length} window resizes`,
    );
    await screenshot(app, "stage-answer");
  });

  test("the followed stream ends scrolled to its newest text", async () => {
    const remaining = await app.session.execute(
      'const e = document.querySelector("[data-answer-stream]"); return e.scrollHeight - e.scrollTop - e.clientHeight',
    );
    assert.ok(remaining <= 24, String(remaining));
  });
});

describe("the header bar and the pill row", () => {
  // Every control of a row, and whether the row's items share one line inside the window. A
  // control's name is its label, or its words less those drawn for the eye alone.
  async function rowLayout(selector) {
    return app.session.execute(`
      const row = document.querySelector(arguments[0]);
      const items = [...row.children].filter((e) => e.offsetParent && getComputedStyle(e).position !== "absolute");
      const box = row.getBoundingClientRect();
      const controls = [...row.querySelectorAll("button, [role=meter]")].map((e) => {
        const r = e.getBoundingClientRect();
        const words = [...e.childNodes].filter((n) => !(n.nodeType === 1 && n.getAttribute("aria-hidden") === "true"));
        return { name: e.getAttribute("aria-label") || words.map((n) => n.textContent).join("").trim(), left: r.left, right: r.right, top: r.top, bottom: r.bottom };
      });
      return { height: box.height, rows: new Set(items.map((e) => Math.round(e.getBoundingClientRect().top + e.getBoundingClientRect().height / 2))).size, controls, width: innerWidth };`,
      [selector],
    );
  }

  function assertInside(layout, names, where) {
    for (const control of names) {
      const found = layout.controls.find((c) => c.name === control);
      assert.ok(found, `${control} is in the ${where}`);
      assert.ok(found.left >= 0 && found.right <= layout.width, `${control} inside: ${JSON.stringify(found)}`);
    }
  }

  const setWidth = async (width) => {
    await app.session.execute(
      'window.dispatchEvent(new CustomEvent("halcyra:overlay-resize", { detail: { width: arguments[0] } }))',
      [width],
    );
    await waitFor(() => app.geometry(id).width === width, { what: `a ${width}-pixel window` });
  };
  after(() => setWidth(860));

  // The live session's pill, each button named by its whole label.
  const pillControls = [
    "End Session",
    "Get Cue (Ctrl+Alt+Enter)",
    "Screenshot Cue (Ctrl+Alt+S)",
    "Mute Microphone (Ctrl+Alt+M)",
    "Smart Mode (Ctrl+Alt+D) · makes Cues slower",
    "Visible Mode (Ctrl+Alt+I)",
    "Mode: Default (Ctrl+Alt+T)",
  ];

  for (const width of [860, 480]) {
    test(`the header: one row at ${width} pixels, every control whole and inside the window`, async () => {
      await setWidth(width);
      await waitForHeight(app, id, `the ${width}-pixel fit`);
      const layout = await rowLayout("[data-overlay-header]");
      assert.equal(layout.rows, 1, JSON.stringify(layout));
      assert.ok(layout.height <= 40, `header ${layout.height} pixels tall`);
      assertInside(
        layout,
        [
          "Decrease text size",
          "Reset text size",
          "Increase text size",
          "Invisible: Off",
          "Settings",
          "Session History",
          "Sign out",
        ],
        "header",
      );
      assert.ok(
        layout.controls.some((c) => /reading panel/.test(c.name)),
        "the panel toggle is in the header",
      );
      await screenshot(app, `header-${width}`);
    });

    test(`the pill: one row at ${width} pixels, every button inside the window and named in full`, async () => {
      await setWidth(width);
      const { height } = await waitForHeight(app, id, `the ${width}-pixel fit`);
      const layout = await rowLayout(".session-pill");
      assert.equal(layout.rows, 1, JSON.stringify(layout));
      assert.ok(layout.height <= 40, `pill ${layout.height} pixels tall`);
      assert.deepEqual(
        layout.controls.map((c) => c.name),
        pillControls,
      );
      assertInside(layout, pillControls, "pill");
      for (const control of layout.controls) assert.ok(control.bottom <= height, `${control.name} below the window`);
      // The words that are not drawn still name the button for assistive technology.
      for (const name of pillControls) {
        const element = await find(app, `//*[contains(@class, "session-pill")]${button(name).slice(1)}`);
        const label = await app.session.command("GET", `/element/${element}/computedlabel`);
        assert.equal(label.replace(/\s+/g, " ").trim(), name);
      }
      await screenshot(app, `pill-${width}`);
    });
  }
});

describe("typing focus", () => {
  test("clicking into a text field makes the window focusable; focus elsewhere gives it back", async () => {
    assert.equal(acceptsFocus(app, id), false, "not focusable to begin with");
    await app.session.execute(
      'window.dispatchEvent(new CustomEvent("halcyra:settings-help", { detail: "" }))',
    );
    await waitForText(app, "What every setting does");
    await sleep(200);
    const field = await screenBox(app, "input[type=search]");
    app.x("xdotool", [
      "mousemove",
      "--sync",
      String(field.cx),
      String(field.cy),
      "click",
      "1",
    ]);
    await waitFor(() => acceptsFocus(app, id), {
      what: "the window to accept focus",
    });
    await waitFor(
      () =>
        app.session.execute('return document.activeElement?.type === "search"'),
      { what: "the field focused" },
    );

    // The meeting: another X client's window takes the keyboard.
    const meeting = spawn(
      "xev",
      ["-geometry", "300x200+20+820", "-name", "meeting"],
      { env: app.env, stdio: "ignore" },
    );
    try {
      const meetingId = await waitFor(
        () => {
          try {
            return app
              .x("xdotool", ["search", "--name", "^meeting$"])
              .trim()
              .split("\n")[0];
          } catch {
            return null;
          }
        },
        { what: "the meeting window" },
      );
      app.x("xdotool", ["windowfocus", "--sync", meetingId]);
      await waitFor(() => !acceptsFocus(app, id), {
        what: "the window to give focus back",
      });
    } finally {
      meeting.kill();
    }
    await press(app, "Escape");
  });
});

describe("moving and resizing", () => {
  test("dragging the header moves the window", async () => {
    const start = app.geometry(id);
    const brand = await screenBox(app, ".brand");
    pointerDrag(
      app,
      { x: brand.cx, y: brand.cy },
      { x: brand.cx + 120, y: brand.cy + 60 },
    );
    try {
      await waitFor(() => app.geometry(id).x !== start.x, {
        what: "the drag to move the window",
      });
      await sleep(200);
      // The window follows the pointer; under load the first motion may land before the move starts.
      const moved = app.geometry(id);
      const dx = moved.x - start.x;
      const dy = moved.y - start.y;
      assert.ok(
        dx >= 60 && dx <= 122 && dy >= 30 && dy <= 62,
        JSON.stringify({ start, moved }),
      );
    } finally {
      // The test display has no window manager, so GTK moves the window itself, and that
      // emulation swallows the next button press; a spare click ends it.
      const at = app.geometry(id);
      app.x("xdotool", [
        "mousemove",
        "--sync",
        String(at.x + 300),
        String(at.y + 300),
        "click",
        "1",
      ]);
      await sleep(200);
    }
  });

  test("the move shortcut moves the window by 45 pixels", async () => {
    const combo = await comboFor(app, "move-down");
    const start = app.geometry(id);
    app.x("xdotool", ["key", xdotoolKeys(combo)]);
    await waitFor(() => app.geometry(id).y === start.y + 45, {
      timeoutMs: 3000,
      what: `${combo} to move the window`,
    });
    assert.equal(app.geometry(id).x, start.x);
  });

  test("the grip sets the width within 480 to 2560 and the reading height within its limits", async () => {
    await waitForHeight(app, id, "the window to settle");
    const start = app.geometry(id);
    let grip = await screenBox(app, ".resize-grip");
    pointerDrag(
      app,
      { x: grip.cx, y: grip.cy },
      { x: grip.cx + 100, y: grip.cy },
    );
    await waitFor(
      () => Math.abs(app.geometry(id).width - (start.width + 100)) <= 2,
      { what: "a wider window", timeoutMs: 3000 },
    );

    // A long answer, so the window grows with the reading limit and stays under the pointer.
    // (This X server without a window manager stops reporting a held pointer that is outside
    // the window once the window has been resized.)
    await app.session.setScriptTimeout(30000);
    await hookAsync(
      app,
      (t, list) => t.overlay.streamAnswer(list, 5),
      [Array.from({ length: 60 }, (_, i) => `line ${i} of a long answer\n`)],
    );
    await waitForHeight(app, id, "the long answer's fit");
    grip = await screenBox(app, ".resize-grip");
    pointerDrag(
      app,
      { x: grip.cx, y: grip.cy },
      { x: grip.cx - 180, y: grip.cy + 400 },
      30,
      30,
    );
    await waitFor(
      async () =>
        (await overlaySize(app)).maxPanel === 520 &&
        app.geometry(id).width === 780,
      { what: "the largest reading limit and a 780-pixel window" },
    );
    const tall = await waitForHeight(app, id, "the tallest reading fit");
    assert.ok(tall.size.panel > 185 && tall.size.panel <= 520, JSON.stringify(tall.size));
    assert.ok(await gripInWindow(app, id), "the grip is inside the tall window");

    grip = await screenBox(app, ".resize-grip");
    pointerDrag(
      app,
      { x: grip.cx, y: grip.cy },
      { x: grip.cx - 1500, y: grip.cy - 800 },
    );
    await waitFor(() => app.geometry(id).width === 480, {
      what: "the narrowest window",
    });
    await waitFor(async () => (await overlaySize(app)).maxPanel === 185, {
      what: "the reading limit to stop at 185",
    });
    await waitForHeight(app, id, "the narrowest fit");
    assert.ok(
      await gripInWindow(app, id),
      "the grip stays inside the window at the narrowest width",
    );
    await screenshot(app, "grip-narrowest");
  });
});

describe("preferences", () => {
  test("text size and opacity survive a restart", async () => {
    await click(app, button("Increase text size"));
    await click(app, button("Increase text size"));
    await waitForText(app, "120%");
    await click(app, button("Settings"));
    await click(
      app,
      '//button[@role="tab" and normalize-space()="Appearance"]',
    );
    await app.session.execute(`
      const slider = document.querySelector('input[aria-label="Window transparency"]');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(slider, '20');
      slider.dispatchEvent(new Event('input', { bubbles: true }));`);
    await waitForText(app, "20%");
    await screenshot(app, "settings-appearance");
    await app.stop();

    app = await startSignedIn(site, user, { env: homeEnv });
    id = await app.mainWindow();
    await waitForText(app, "120%");
    const look = await app.session.execute(
      'const s = document.documentElement; return { frost: s.getAttribute("data-frost"), dark: s.style.getPropertyValue("--shell-opacity-dark"), scale: document.querySelector("[data-view=main]").style.getPropertyValue("--overlay-scale") }',
    );
    assert.deepEqual(look, { frost: "on", dark: "0.8", scale: "1.2" });
  });
});
