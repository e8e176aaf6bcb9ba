// Global shortcuts in the real shell: keys typed on the app's display through
// XTest (xdotool), as a user at the keyboard would, whichever window has focus.
// On Linux the shell grabs each row's Control+Alt form: Control alone belongs
// to the application that has focus.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { binary, startApp, waitFor } from "../lib/app.mjs";
import { startDisplay } from "../lib/display.mjs";

const tools = path.dirname(binary);
const grabKey = path.join(tools, "x11-grab-key");
const keyWindow = path.join(tools, "x11-key-window");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const asWritten = [
  ["assist", "Ctrl+Enter"],
  ["mic", "Ctrl+M"],
  ["screen", "Ctrl+S"],
  ["smart", "Ctrl+D"],
  ["invisible", "Ctrl+I"],
  ["invisible", "Ctrl+H"],
  ["mode", "Ctrl+T"],
  ["context", "Ctrl+O"],
  ["shortcuts", "Ctrl+/"],
  ["reset", "Ctrl+W"],
  ["reset", "Ctrl+R"],
  ["autofollow", "Ctrl+Shift+A"],
  ["logout", "Ctrl+Shift+L"],
  ["kill", "Ctrl+Q"],
  ["kill", "Ctrl+Shift+Q"],
  ["move-left", "Ctrl+Shift+Left"],
  ["move-up", "Ctrl+Shift+Up"],
  ["move-right", "Ctrl+Shift+Right"],
  ["move-down", "Ctrl+Shift+Down"],
  ["zoom-in", "Ctrl+="],
  ["zoom-out", "Ctrl+-"],
  ["zoom-reset", "Ctrl+0"],
  ["zoom-in", "Ctrl+Shift+="],
  ["zoom-in", "Ctrl+Num+"],
  ["zoom-out", "Ctrl+Num-"],
];
// Control+Alt on the keypad belongs to the X server (video-mode switching), so those rows keep Control alone.
const controlAlt = asWritten.map(([action, combo]) => [
  action,
  combo.startsWith("Ctrl+Num") ? combo : combo.replace(/^Ctrl\+/, "Ctrl+Alt+"),
]);

// Starts an X client and waits for the line that says it is ready.
async function startClient(program, args, display, readyText) {
  const child = spawn(program, args, {
    env: { ...process.env, DISPLAY: display },
    stdio: ["ignore", "pipe", "inherit"],
  });
  let output = "";
  await new Promise((resolve, reject) => {
    child.stdout.on("data", (chunk) => {
      output += chunk;
      if (output.includes(readyText)) resolve();
    });
    child.on("exit", (code) =>
      reject(new Error(`${path.basename(program)} exited with ${code}`)),
    );
  });
  return { child, lines: () => output.split("\n").filter(Boolean) };
}

describe("global shortcuts", () => {
  let app;
  let id;
  before(async () => {
    app = await startApp();
    id = await app.mainWindow();
    await app.recordEvents("halcyra-shortcut");
  });
  after(() => app?.stop());

  test("every row is registered in its Control+Alt form and reported in table order", async () => {
    const report = await app.invoke("get_hotkey_report");
    assert.equal(report.ok, true);
    assert.deepEqual(
      report.value.map((r) => [r.action, r.combo]),
      controlAlt,
    );
    for (const r of report.value)
      assert.deepEqual([r.registered, r.error_code], [true, 0], r.combo);
  });

  test("report entries keep the member order action, combo, registered, error_code, then what the desktop bound", async () => {
    const report = await app.invoke("get_hotkey_report");
    assert.deepEqual(Object.keys(report.value[0]), [
      "action",
      "combo",
      "registered",
      "error_code",
      "desktop_bound",
      "desktop_trigger",
    ]);
    // X11 grabs are the shell's own, not the desktop's.
    assert.ok(report.value.every((r) => r.desktop_bound === false && r.desktop_trigger === ""));
  });

  test('holding Control+Alt+Enter sends nothing; releasing it sends exactly one "assist"', async () => {
    app.x("xdotool", ["keydown", "ctrl+alt+Return"]);
    await sleep(1200); // past the server's auto-repeat delay, so the key repeats
    assert.deepEqual(
      await app.events("halcyra-shortcut"),
      [],
      "acted before release",
    );
    app.x("xdotool", ["keyup", "Return", "alt", "ctrl"]);
    await waitFor(
      async () => (await app.events("halcyra-shortcut")).length > 0,
      { what: "the shortcut event" },
    );
    await sleep(200);
    assert.deepEqual(await app.events("halcyra-shortcut"), ["assist"]);
  });

  test("Control+Alt+Shift+Up moves the overlay 45 pixels up and then tells the page", async () => {
    const start = app.geometry(id);
    const seen = (await app.events("halcyra-shortcut")).length;
    const fresh = async () =>
      (await app.events("halcyra-shortcut")).slice(seen);
    app.x("xdotool", ["key", "ctrl+alt+shift+Up"]);
    await waitFor(async () => (await fresh()).length > 0, {
      what: "the shortcut event",
    });
    await sleep(200);
    assert.deepEqual(await fresh(), ["move-up"]);
    // The move was made before the event went out; the X server may report it a moment later.
    await waitFor(() => app.geometry(id).y === start.y - 45, {
      timeoutMs: 2000,
      what: "the move",
    });
    assert.equal(app.geometry(id).x, start.x);
  });

  test("Control+Alt+Q ends the shell with status 0", async () => {
    app.x("xdotool", ["key", "ctrl+alt+q"]);
    assert.equal(await app.exitStatus(), 0);
  });
});

describe("another application with the keyboard focus", () => {
  let app;
  let id;
  let typist;
  before(async () => {
    app = await startApp();
    id = await app.mainWindow();
    await app.recordEvents("halcyra-shortcut");
    typist = await startClient(keyWindow, [], app.display.display, "focused");
  });
  after(() => {
    typist?.child.kill();
    app?.stop();
  });

  test("gets plain Control+S and Control+Q while Control+Alt+Shift+Right moves the overlay and Control+Alt+Q ends it", async () => {
    app.x("xdotool", ["key", "ctrl+s"]);
    app.x("xdotool", ["key", "ctrl+q"]);
    await waitFor(() => typist.lines().includes("press q ctrl"), {
      what: "the typed keys in the other window",
    });
    assert.ok(
      typist.lines().includes("press s ctrl"),
      typist.lines().join("\n"),
    );

    const start = app.geometry(id);
    app.x("xdotool", ["key", "ctrl+alt+shift+Right"]);
    await waitFor(() => app.geometry(id).x === start.x + 45, {
      timeoutMs: 3000,
      what: "the move",
    });
    assert.deepEqual(await app.events("halcyra-shortcut"), ["move-right"]);
    assert.ok(
      !typist.lines().some((l) => l.startsWith("press Right")),
      "the grabbed combination reached the other window",
    );

    app.x("xdotool", ["key", "ctrl+alt+q"]);
    assert.equal(await app.exitStatus(), 0);
  });
});

describe("a German keyboard layout", () => {
  let app;
  before(async () => {
    app = await startApp({
      onDisplay: (display) =>
        execFileSync("setxkbmap", ["-layout", "de"], {
          env: { ...process.env, DISPLAY: display },
        }),
    });
  });
  after(() => app?.stop());

  test("every row registers: the keys are positions, not the characters printed on them", async () => {
    const report = await app.invoke("get_hotkey_report");
    assert.equal(report.ok, true);
    assert.deepEqual(
      report.value.map((r) => [r.action, r.combo]),
      controlAlt,
    );
    for (const r of report.value)
      assert.deepEqual([r.registered, r.error_code], [true, 0], r.combo);
  });
});

describe("the table as written (HALCYRA_SHORTCUTS=as-written)", () => {
  let app;
  before(async () => {
    app = await startApp({ env: { HALCYRA_SHORTCUTS: "as-written" } });
    await app.recordEvents("halcyra-shortcut");
  });
  after(() => app?.stop());

  test("grabs Control alone", async () => {
    const report = await app.invoke("get_hotkey_report");
    assert.deepEqual(
      report.value.map((r) => [r.action, r.combo]),
      asWritten,
    );
    app.x("xdotool", ["key", "ctrl+m"]);
    await waitFor(
      async () => (await app.events("halcyra-shortcut")).length > 0,
      { what: "the shortcut event" },
    );
    assert.deepEqual(await app.events("halcyra-shortcut"), ["mic"]);
  });
});

describe("a combination another application already holds", () => {
  let display;
  let holder;
  let app;
  before(async () => {
    display = await startDisplay();
    holder = await startClient(
      grabKey,
      ["s", "ctrl", "alt"],
      display.display,
      "grabbed",
    );
    app = await startApp({ env: { DISPLAY: display.display } });
  });
  after(() => {
    app?.stop();
    holder?.child.kill();
    display?.stop();
  });

  test("shows up unregistered with a non-zero code while the other rows work", async () => {
    const report = await app.invoke("get_hotkey_report");
    assert.equal(report.ok, true);
    assert.equal(report.value.length, 25);
    const taken = report.value.find((r) => r.combo === "Ctrl+Alt+S");
    assert.equal(taken.registered, false);
    assert.notEqual(taken.error_code, 0);
    assert.ok(
      report.value
        .filter((r) => r.combo !== "Ctrl+Alt+S")
        .every((r) => r.registered && r.error_code === 0),
    );
  });
});
