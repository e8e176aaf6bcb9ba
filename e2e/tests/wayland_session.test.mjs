// HalcyraGlass in a Wayland session: headless sway with XWayland, Debian's desktop portal with
// its wlroots backend (a real Screenshot portal), and a GlobalShortcuts portal that Debian's
// portal frontend does not offer yet, played by a test double on a bus of its own.
// One desktop for the whole file; the shell starts twice in it, once on each bus.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { binary, waitFor } from "../lib/app.mjs";
import { dismissOnboarding } from "../lib/ui_site.mjs";
import { button, click, row, startSignedIn, startSite, tab, waitForText } from "../lib/signed_in.mjs";
import { startWaylandDesktop } from "../lib/wayland_desktop.mjs";

const kWaylandStatus = 2 ** 32 - 9891;
const keyWindow = path.join(path.dirname(binary), "x11-key-window");
const desktopColour = [0x20, 0x50, 0x80];

let desktop;
let site;
before(async () => {
  desktop = await startWaylandDesktop();
  site = await startSite({ backendEnv: { HALCYRA_DEV_ANSWER_TOKEN_MS: "40" } });
});
after(async () => {
  await site?.stop();
  desktop?.stop();
});

// A window as sway manages it.
function findNode(match) {
  const found = [];
  const walk = (node) => {
    if (node.window && match(node)) found.push(node);
    for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) walk(child);
  };
  walk(desktop.tree());
  return found[0] ?? null;
}
const overlayNode = () => findNode((n) => n.name === "HalcyraAI");

async function signedIn(env) {
  const app = await startSignedIn(site, await site.createUser("wayland"), { desktop, env });
  await dismissOnboarding(app);
  await waitFor(() => app.session.execute("return !!window.__halcyraCueTest__"), { what: "the cue hooks" });
  await app.session.execute("window.__halcyraCueTest__.setSessionLive(true);");
  return app;
}

const errorPanel = (app) =>
  app.session.execute('return document.querySelector("[data-testid=error-panel]")?.innerText ?? ""');
const answerTexts = (app) =>
  app.session.execute('return Array.from(document.querySelectorAll("[data-testid=cue-answer]")).map((e) => e.innerText)');

async function openSystemCheck(app) {
  await click(app, button("Settings"));
  await click(app, tab("Help"));
  await click(app, row("System check"));
  await waitForText(app, "Is this laptop ready?");
  return waitFor(
    async () => {
      const lines = await app.session.execute(
        'return [...document.querySelectorAll("[data-check-id]")].map((e) => ({ id: e.dataset.checkId, status: e.dataset.status, text: e.innerText }))',
      );
      return lines.find((l) => l.id === "hotkeys") ?? null;
    },
    { timeoutMs: 20000, what: "the shortcut line of the system check" },
  );
}

describe("with the desktop's GlobalShortcuts portal", () => {
  let portal;
  let app;
  before(async () => {
    // The user picked another trigger for Get Cue in the desktop's dialog.
    portal = await desktop.startShortcutsPortal({ triggers: { assist: "Super+G" } });
    app = await signedIn({ DBUS_SESSION_BUS_ADDRESS: portal.address });
  });
  after(async () => {
    await app?.stop().catch((error) => console.log(`shell teardown: ${error.message}`));
  });

  // sway, a tiling compositor, centres every floating X11 window itself and ignores the position
  // it asks for, and keeps the window state (_NET_WM_STATE) to itself; GNOME's and KDE's
  // compositors honour both. Here the overlay floats, and sway draws floating windows above the
  // tiled ones: over another application that has the whole screen and the focus, the overlay
  // is what the desktop shows where it stands.
  test("the overlay is an XWayland window floating above other applications; the log says so once", async () => {
    const other = spawn(keyWindow, [], { env: { ...process.env, DISPLAY: desktop.env.DISPLAY }, stdio: ["ignore", "pipe", "inherit"] });
    try {
      await waitFor(() => desktop.tree() && findNode((n) => n.name === "x11-key-window" && n.focused), {
        what: "another application with the focus",
      });
      const node = await waitFor(() => overlayNode(), { what: "the overlay in sway's tree" });
      assert.equal(node.shell, "xwayland");
      assert.equal(node.type, "floating_con");
      const { x, y, width, height } = node.rect;
      assert.ok(Math.abs(x + width / 2 - 960) <= 2, JSON.stringify(node.rect));
      const under = findNode((n) => n.name === "x11-key-window");
      assert.equal(under.type, "con", "the other application is tiled");
      // The white window fills the screen; where the overlay stands the desktop shows the
      // overlay's dark panel (once the compositor has drawn the new window over it).
      const file = path.join(desktop.dir, "above.png");
      const whiteness = () => {
        desktop.run(["grim", "-g", `${x},${y} ${width}x${height}`, file]);
        return Number(execFileSync("convert", [file, "-colorspace", "gray", "-format", "%[fx:mean]", "info:"], { encoding: "utf8" }));
      };
      await waitFor(() => whiteness() < 0.9, { what: "the overlay drawn over the other application" }).finally(() => {
        const output = path.join(process.env.HALCYRA_TEST_OUTPUT ?? path.join(desktop.dir, ".."), "wayland");
        fs.mkdirSync(output, { recursive: true });
        desktop.run(["grim", path.join(desktop.dir, "desktop.png")]);
        fs.copyFileSync(path.join(desktop.dir, "desktop.png"), path.join(output, "overlay-above-another-application.png"));
      });
    } finally {
      other.kill();
    }
    const said = app.driver.log().split("\n").filter((l) => l.includes("the overlay runs through XWayland"));
    assert.equal(said.length, 1, app.driver.log());
  });

  test("every row is bound by the desktop, and the report shows the trigger the user sees", async () => {
    const report = await waitFor(async () => {
      const r = await app.invoke("get_hotkey_report");
      return r.value.length ? r.value : null;
    }, { what: "the hotkey report" });
    assert.equal(report.length, 25);
    assert.deepEqual(Object.keys(report[0]), ["action", "combo", "registered", "error_code", "desktop_bound", "desktop_trigger"]);
    for (const r of report) assert.deepEqual([r.registered, r.error_code, r.desktop_bound], [true, 0, true], r.combo);
    assert.deepEqual(report[0], {
      action: "assist",
      combo: "Ctrl+Alt+Enter",
      registered: true,
      error_code: 0,
      desktop_bound: true,
      desktop_trigger: "Super+G",
    });
    assert.equal(report[1].desktop_trigger, "Ctrl+Alt+m");
    const binds = portal.binds();
    assert.equal(binds.length, 25);
    assert.deepEqual(binds[0], { id: "assist", preferred: "CTRL+ALT+Return", description: "Get Cue" });
    assert.deepEqual(binds[23], { id: "zoom-in-3", preferred: "CTRL+KP_Add", description: "Larger text (Ctrl+Num+)" });
  });

  test("Get Cue from the desktop's shortcut streams a cue", async () => {
    await app.session.execute("window.__halcyraCueTest__.setInterviewerCaption(arguments[0])", [
      "How would you shard a write-heavy table?",
    ]);
    await portal.press("assist");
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
    assert.ok((await answerTexts(app)).some((t) => t.includes("shard a write-heavy table")));
  });

  test("without a Screenshot portal on its bus, the screen cue fails and says why", async () => {
    await waitFor(() => app.session.execute('return !document.querySelector(".composer button.primary").disabled'), {
      what: "the last cue to end",
    });
    await app.session.execute("void window.__halcyraCueTest__.screenAction()");
    const text = await waitFor(() => errorPanel(app), { what: "the error panel", timeoutMs: 30000 });
    assert.match(text, /Screenshot portal, and this desktop offers none/);
    // The overlay came back after the attempt.
    assert.ok(app.windowIds().length > 0);
  });
});

describe("with Debian's desktop portal: a real Screenshot portal, no GlobalShortcuts", () => {
  let app;
  before(async () => {
    app = await signedIn({ DBUS_SESSION_BUS_ADDRESS: desktop.env.DBUS_SESSION_BUS_ADDRESS });
  });
  after(async () => {
    await app?.stop().catch((error) => console.log(`shell teardown: ${error.message}`));
  });

  test("the rows report unregistered, and the system check says what to do", async () => {
    const report = await waitFor(async () => {
      const r = await app.invoke("get_hotkey_report");
      return r.value.length ? r.value : null;
    }, { what: "the hotkey report" });
    assert.equal(report.length, 25);
    for (const r of report) {
      assert.deepEqual([r.registered, r.error_code, r.desktop_bound], [false, kWaylandStatus, false], r.combo);
    }
    const line = await openSystemCheck(app);
    assert.equal(line.status, "error");
    assert.match(line.text, /GlobalShortcuts portal/);
    assert.match(line.text, /Get Cue button/);
    await app.session.execute('document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))');
  });

  test("a screen cue gets the desktop's screenshot without the overlay in it", async () => {
    const id = (await app.mainWindow()).trim();
    const box = app.geometry(id);
    const shot = await app.invoke("capture_desktop_png");
    assert.ok(shot.ok, JSON.stringify(shot.value));
    const file = path.join(app.dir, "desktop.png");
    fs.writeFileSync(file, Buffer.from(shot.value, "base64"));
    const size = execFileSync("identify", ["-format", "%w %h", file], { encoding: "utf8" });
    assert.equal(size, "1920 1080");
    // Where the overlay stands, the screenshot shows the desktop behind it.
    const probe = `${box.x + Math.floor(box.width / 2)},${box.y + Math.floor(box.height / 2)}`;
    const pixel = execFileSync("convert", [file, "-format", `%[fx:int(255*p{${probe}}.r)] %[fx:int(255*p{${probe}}.g)] %[fx:int(255*p{${probe}}.b)]`, "info:"], { encoding: "utf8" });
    assert.deepEqual(pixel.split(" ").map(Number), desktopColour, `at ${probe} of ${JSON.stringify(box)}`);
    // The overlay is back, and the portal's file is gone.
    await waitFor(() => overlayNode()?.visible, { what: "the overlay shown again" });
    assert.equal(fs.existsSync("/tmp/out.png"), false);

    await app.session.execute("void window.__halcyraCueTest__.screenAction()");
    await waitFor(
      async () => (await answerTexts(app)).some((t) => /captured screen \(1920×1080\)/.test(t)) || (await errorPanel(app)),
      { what: "the screen cue", timeoutMs: 30000 },
    );
    assert.equal(await errorPanel(app), "");
  });
});
