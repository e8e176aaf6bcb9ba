// The overlay at the sizes users set and where they put it, in the real shell with the settings
// users get: dragged to the bottom of a 1920×1080 screen, at 480 and 860 pixels and at 100, 140
// and 160 % text size, with a long live caption, the composer and a dialog, every control stays
// inside the window and the screen and takes a real pointer click. Invisible mode says what is
// true in every stage, the system check's settings buttons start the desktop's settings, and the
// guide names the shortcut the shell registered and its meters move.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { waitFor } from "../lib/app.mjs";
import { startPulse } from "../lib/live_audio.mjs";
import { pointerDrag, screenBox, sleep } from "../lib/overlay_helpers.mjs";
import { button, click, hook, hookAsync, screenshot, startSignedIn, startSite, waitForText } from "../lib/signed_in.mjs";

const screen = { width: 1920, height: 1080 };
const longCaption =
  "So to start, could you walk me through a system you designed end to end, how you decided on the data model, " +
  "what happened when the traffic grew by an order of magnitude, which parts you had to rebuild, how you kept the " +
  "old and new paths consistent during the migration, and what you would do differently if you were starting " +
  "again today with what you know now about the load, the team and the deadlines you were working under?";

let pulse;
let site;
let app;
let id;

// The window as the X server places it, once it and the page's own size record hold still.
async function settled(what) {
  let last = "";
  let quiet = 0;
  return waitFor(
    async () => {
      await sleep(120);
      const g = app.geometry(id);
      const size = await hook(app, (t) => JSON.stringify(t.overlay.size()));
      const now = JSON.stringify(g) + size;
      quiet = now === last ? quiet + 1 : 0;
      last = now;
      return quiet >= 3 ? g : null;
    },
    { timeoutMs: 15000, what },
  );
}

// Screenshots from the X server, cropped to the window: what a person sees.
const shot = (name) => screenshot(app, name, { folder: "overlay-fit" });

// Every shown control of the page (or of one part of it): its box, and whether the page's own hit
// test at its centre finds it, as a pointer there would.
async function controls(scope = "[data-view=main]", skip = null) {
  return app.session.execute(
    `const scope = document.querySelector(arguments[0]);
     const skip = arguments[1];
     // A control inside a region that scrolls is reached by scrolling that region to it.
     const scrolls = (e) => {
       for (let a = e.parentElement; a && a !== document.body; a = a.parentElement) {
         if (/auto|scroll/.test(getComputedStyle(a).overflowY)) return true;
       }
       return false;
     };
     return [...scope.querySelectorAll("button, textarea, input, [role=meter]")]
       .filter((e) => e.offsetParent !== null && getComputedStyle(e).visibility !== "hidden")
       .filter((e) => !(skip && e.closest(skip)))
       .filter((e) => !e.closest(".screen-reader, .narrow-hidden"))
       .map((e) => {
         if (scrolls(e)) e.scrollIntoView({ block: "nearest", inline: "nearest" });
         const r = e.getBoundingClientRect();
         const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
         return {
           name: e.getAttribute("aria-label") || e.textContent.trim().slice(0, 40) || e.tagName,
           left: r.left, top: r.top, right: r.right, bottom: r.bottom,
           reachable: !!hit && (hit === e || e.contains(hit)),
         };
       });`,
    [scope, skip],
  );
}

function assertAllReachable(list, g, where) {
  assert.ok(list.length > 0, `controls in ${where}`);
  for (const c of list) {
    const inWindow = c.left >= 0 && c.top >= 0 && c.right <= g.width + 0.5 && c.bottom <= g.height + 0.5;
    const onScreen = g.y + c.top >= 0 && g.y + c.bottom <= screen.height && g.x + c.left >= 0 && g.x + c.right <= screen.width;
    assert.ok(inWindow, `${where}: ${c.name} inside the ${g.width}×${g.height} window: ${JSON.stringify(c)}`);
    assert.ok(onScreen, `${where}: ${c.name} on the screen (window at ${g.x},${g.y}): ${JSON.stringify(c)}`);
    assert.ok(c.reachable, `${where}: ${c.name} is under the pointer at its centre`);
  }
}

function assertWindowOnScreen(g, where) {
  assert.ok(g.y >= 0 && g.y + g.height <= screen.height, `${where}: window ${JSON.stringify(g)} inside the screen's height`);
  assert.ok(g.x >= 0 && g.x + g.width <= screen.width, `${where}: window ${JSON.stringify(g)} inside the screen's width`);
}

// A real pointer click at an element's centre (a CSS selector, or an XPath), through the X server.
async function pointerClick(locator) {
  const g = app.geometry(id);
  const box = await app.session.execute(
    `const l = arguments[0];
     const e = /^[/(]/.test(l) ? document.evaluate(l, document, null, 9, null).singleNodeValue : document.querySelector(l);
     if (!e) return null;
     const r = e.getBoundingClientRect();
     return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
    [locator],
  );
  assert.ok(box, `${locator} is on the page`);
  app.x("xdotool", ["mousemove", "--sync", String(Math.round(g.x + box.x)), String(Math.round(g.y + box.y)), "click", "1"]);
}

async function setWidth(width) {
  await app.session.execute(
    'window.dispatchEvent(new CustomEvent("halcyra:overlay-resize", { detail: { width: arguments[0] } }))',
    [width],
  );
  await waitFor(() => app.geometry(id).width === width, { what: `a ${width}-pixel window` });
}

const setState = (patch) => hook(app, (t, p) => t.overlay.setState(p), [patch]);

before(async () => {
  pulse = await startPulse();
  site = await startSite();
  const user = await site.createUser("fit");
  app = await startSignedIn(site, user, { env: pulse.env });
  id = await app.mainWindow();
  await click(app, button("Skip for now"));
  await waitForText(app, "Step 1 of 3");
  await click(app, button("Skip"));
  await settled("the pill");
  // A person drags the overlay by its header to the bottom of the screen.
  const brand = await screenBox(app, "[data-drag-region]");
  pointerDrag(app, { x: brand.cx, y: brand.cy }, { x: brand.cx, y: screen.height - 30 }, 10, 30);
  await waitFor(() => app.geometry(id).y > screen.height - 200, { what: "the overlay at the bottom of the screen" });
});

after(async () => {
  await app?.stop();
  await site?.stop();
  await pulse?.stop();
});

describe("at every width and text size, dragged to the bottom of the screen", () => {
  after(async () => {
    await setState({ zoom: 100, languagesOpen: false });
    await hook(app, (t) => t.overlay.setLiveQuestion(""));
    await setWidth(860);
  });

  for (const width of [480, 860]) {
    for (const zoom of [100, 140, 160]) {
      test(`${width} pixels at ${zoom} %: a long caption, the composer and a dialog, all within reach`, async () => {
        await setWidth(width);
        await setState({ zoom });
        await hook(app, (t, text) => t.overlay.setLiveQuestion(text), [longCaption]);
        await waitFor(async () => (await hook(app, (t) => t.overlay.stage())) === "question", { what: "the question stage" });
        const g = await settled(`the question at ${width}/${zoom}`);
        assertWindowOnScreen(g, "question");
        assertAllReachable(await controls(), g, `question ${width}/${zoom}`);
        // The typing box takes a real click: the press lands on it.
        await app.session.execute(
          'window.__pressed = null; window.addEventListener("pointerdown", (e) => { window.__pressed = e.target.outerHTML.slice(0, 60); }, { capture: true, once: true })',
        );
        await pointerClick(".composer textarea");
        const pressed = await waitFor(() => app.session.execute("return window.__pressed"), { what: "the press" });
        assert.match(pressed, /^<textarea/, "the click landed on the typing box");
        await shot(`question-${width}-${zoom}`);

        // The language dialog: a fixed-height list inside, taller than the panel.
        await setState({ languagesOpen: true });
        await waitForText(app, "Language Settings");
        const d = await settled(`the dialog at ${width}/${zoom}`);
        assertWindowOnScreen(d, "dialog");
        const dialogHeight = await app.session.execute('return document.querySelector("[role=dialog]").scrollHeight');
        // The window takes the dialog's own height, not the rows its list scrolls past.
        assert.ok(d.height <= Math.max(dialogHeight + 48 + 2, (await hook(app, (t) => t.overlay.size())).total + 2), `window ${d.height} for a ${dialogHeight}-pixel dialog`);
        assertAllReachable(await controls("[role=dialog]", ".language-grid"), d, `dialog ${width}/${zoom}`);
        await shot(`dialog-${width}-${zoom}`);
        await pointerClick(`//section[@role="dialog"]//button[normalize-space()="Done"]`);
        await waitFor(async () => !(await app.session.execute('return !!document.querySelector("[role=dialog]")')), {
          what: "Done to close the dialog",
        });
        const back = await settled("the panel again");
        assertWindowOnScreen(back, "after the dialog");
      });
    }
  }
});

describe("what the panel measures", () => {
  test("an answer that fits is shown whole, without a scrollbar", async () => {
    await hook(app, (t) => t.overlay.setLiveQuestion(""));
    await hookAsync(app, (t) => t.overlay.streamAnswer(["A token bucket per client. ", "Refill at the rate limit; ", "reject when empty."], 30));
    await settled("the answer");
    const stream = await app.session.execute(
      'const s = document.querySelector("[data-answer-stream]"); return { scroll: s.scrollHeight, client: s.clientHeight }',
    );
    assert.ok(stream.scroll <= stream.client + 1, `the answer scrolls: ${JSON.stringify(stream)}`);
    await hook(app, (t) => t.overlay.clearTurns());
  });
});

describe("invisible mode where the platform cannot hide the window", () => {
  test("the header, the pill and a warning say it is not active, in every stage", async () => {
    await settled("the pill");
    await pointerClick("[data-overlay-header] [data-invisible]");
    await waitFor(() => app.session.execute('return !!document.querySelector(".invisible-banner")'), { what: "the warning" }).catch(
      async (error) => {
        const status = await app.invoke("get_capture_status");
        const header = await app.session.execute('return document.querySelector("[data-overlay-header]").outerHTML');
        throw new Error(`${error.message}: ${JSON.stringify(status)} ${header}`);
      },
    );
    const stages = [
      ["pill", async () => {}],
      ["question", () => hook(app, (t, text) => t.overlay.setLiveQuestion(text), [longCaption])],
      ["answer", () => hookAsync(app, (t) => t.overlay.streamAnswer(["Shard by tenant."], 20))],
      ["compact", () => setState({ compact: true })],
    ];
    for (const [stage, enter] of stages) {
      await enter();
      const g = await settled(`the ${stage} stage`);
      const seen = await app.session.execute(`
        const banner = document.querySelector(".invisible-banner");
        const r = banner?.getBoundingClientRect();
        const toggle = document.querySelector("[data-overlay-header] [data-invisible]");
        const pill = document.querySelector(".session-pill [data-invisible]");
        return {
          banner: banner ? banner.textContent : null,
          bannerBottom: r ? r.bottom : null,
          toggle: toggle.textContent.trim(),
          pill: pill.textContent.replace(/\\s+/g, " ").trim(),
        };`);
      assert.match(seen.banner ?? "", /Invisible mode is NOT active/, `${stage}: the warning is shown`);
      assert.ok(seen.bannerBottom <= g.height, `${stage}: the warning is inside the window`);
      assert.equal(seen.toggle, "Invisible: Not active", `${stage}: the header`);
      assert.match(seen.pill, /^Invisible Mode \(not active\)/, `${stage}: the pill`);
      await shot(`invisible-${stage}`);
    }
    await setState({ compact: false });
    await hook(app, (t) => t.overlay.clearTurns());
    await hook(app, (t) => t.overlay.setLiveQuestion(""));
    await settled("the pill again");
    await pointerClick("[data-overlay-header] [data-invisible]");
    await waitFor(async () => !(await app.session.execute('return !!document.querySelector(".invisible-banner")')), {
      what: "the warning gone once visible again",
    });
  });
});

// The audio service's diagnostics as a machine with these problems reports them: answered in
// the page at the network edge (its fetch of GET /diagnostics), so that every settings button of
// the check is shown.
const problemReport = {
  protocol: 2,
  version: "2.0.0",
  frozen: true,
  platform: "linux",
  mic_privacy: { global: "deny", user: "allow", desktop_apps: "allow" },
  audio: {
    backend: "halcyra-capture",
    loopback_supported: true,
    loopback_count: 0,
    inputs: [],
    open_errors: [{ message: "device busy", speaker: "candidate" }],
  },
};

function answerDiagnostics(report) {
  return app.session.execute(
    `const report = arguments[0];
     window.__realFetch = window.__realFetch || window.fetch;
     window.fetch = (url, init) =>
       report && String(url).includes("/diagnostics?")
         ? Promise.resolve(new Response(JSON.stringify(report), { status: 200, headers: { "Content-Type": "application/json" } }))
         : window.__realFetch(url, init);`,
    [report],
  );
}

describe("the system check's settings buttons", () => {
  test("each opens its GNOME Settings panel, or says plainly why it cannot", async () => {
    try {
      await answerDiagnostics(problemReport);
      await setState({ diagnosticsOpen: true });
      const buttons = [
        ["Open recording permissions", "privacy"],
        ["Open microphone settings", "microphone"],
        ["Open sound settings", "sound"],
        ["Open sound devices", "sound"],
      ];
      for (const [label] of buttons) await waitForText(app, label);
      await settled("the system check");
      for (const [label, panel] of buttons) {
        const xpath = `(//section[@role="dialog"]//button[normalize-space()=${JSON.stringify(label)}])[1]`;
        await app.session.execute(
          'document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.scrollIntoView({ block: "nearest" })',
          [xpath],
        );
        const before = app.opened().length;
        await pointerClick(xpath);
        const opened = await waitFor(() => app.opened().slice(before)[0], { what: `${label} to start its opener` });
        assert.deepEqual(opened, { program: "gnome-control-center", args: panel }, label);
      }
      await shot("system-check-buttons");

      // Without GNOME Settings the button says why nothing opened.
      const tool = path.join(app.dir, "bin", "gnome-control-center");
      const target = fs.readlinkSync(tool);
      fs.rmSync(tool);
      try {
        const devices = `(//section[@role="dialog"]//button[normalize-space()="Open sound devices"])[1]`;
        await app.session.execute(
          'document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.scrollIntoView({ block: "center" })',
          [devices],
        );
        await settled("the system check scrolled");
        await pointerClick(devices);
        await waitForText(app, "GNOME Settings (gnome-control-center) is not installed").catch(async (error) => {
          await shot("system-check-missing-tool");
          throw error;
        });
      } finally {
        fs.symlinkSync(target, tool);
      }
      await setState({ diagnosticsOpen: false });
    } finally {
      await answerDiagnostics(null);
    }
  });

  test("system updates open GNOME Software, or say it is not installed", async () => {
    const missing = await app.invoke("open_settings_page", { page: "ms-settings:windowsupdate" });
    if (!fs.existsSync("/usr/bin/gnome-software")) {
      assert.equal(missing.ok, false);
      assert.match(missing.value, /^GNOME Software is not installed/);
    }
    const tool = path.join(app.dir, "bin", "gnome-software");
    fs.symlinkSync(fs.readlinkSync(path.join(app.dir, "bin", "xdg-open")), tool);
    const before = app.opened().length;
    assert.deepEqual(await app.invoke("open_settings_page", { page: "ms-settings:windowsupdate" }), { ok: true, value: null });
    const opened = await waitFor(() => app.opened().slice(before)[0], { what: "GNOME Software" });
    assert.deepEqual(opened, { program: "gnome-software", args: "--mode=updates" });
  });
});

// Writes a tone into the test microphone's FIFO at about real time (s16le, 44.1 kHz, mono).
async function toneIntoMicrophone(seconds) {
  const raw = execFileSync("sox", ["-n", "-t", "raw", "-r", "44100", "-e", "signed-integer", "-b", "16", "-c", "1", "-", "synth", String(seconds), "sine", "440", "vol", "0.5"]);
  const fd = fs.openSync(pulse.micFifo, fs.constants.O_WRONLY | fs.constants.O_NONBLOCK);
  try {
    const step = 4410 * 2;
    for (let at = 0; at < raw.length; at += step) {
      try {
        fs.writeSync(fd, raw, at, Math.min(step, raw.length - at));
      } catch (error) {
        if (error.code !== "EAGAIN") throw error;
      }
      await sleep(100);
    }
  } finally {
    fs.closeSync(fd);
  }
}

describe("the guide", () => {
  test("names the Get Cue shortcut the shell registered, and its Mic bar moves outside a session", async () => {
    const report = (await app.invoke("get_hotkey_report")).value;
    const assist = report.find((r) => r.action === "assist" && r.registered);
    assert.ok(assist, "the shell registered Get Cue");
    const spaced = assist.combo.split("+").join(" + ");
    await hook(app, (t) => t.overlay.setLiveQuestion(""));
    await setState({ guideOpen: true, guideQuick: false, guideStep: 1 });
    await waitForText(app, "Can it hear both sides?");
    const mic = '[data-testid=guide-meters] [role=meter][data-kind=local]';
    await waitFor(() => app.session.execute("return !!document.querySelector(arguments[0])", [mic]), { what: "the guide's Mic meter" });
    const tone = toneIntoMicrophone(4);
    const lit = await waitFor(
      async () => {
        const bars = Number(await app.session.execute("return document.querySelector(arguments[0]).getAttribute('aria-valuenow')", [mic]));
        return bars > 0 ? bars : null;
      },
      { timeoutMs: 15000, what: "the Mic bar to move" },
    );
    assert.ok(lit > 0);
    await shot("guide-meters");
    await tone;
    assert.equal(await app.session.execute("return window.__halcyraTest__.transcript().sessionLive"), false, "no session was started");

    await setState({ guideStep: 4 });
    await waitForText(app, `${spaced} — and only when you want`);
    await setState({ guideStep: 5 });
    await waitForText(app, "Hands on the keyboard");
    const keys = await app.session.execute('return [...document.querySelectorAll(".guide-keys kbd")].map((k) => k.textContent)');
    assert.equal(keys[0], spaced, "the list starts with the registered Get Cue combination");
    for (const k of keys) assert.doesNotMatch(k, /^Ctrl \+ Enter$/, "no unregistered plain form");
    await shot("guide-keys");
    await press("Escape");
  });
});

async function press(key) {
  await app.session.execute('window.dispatchEvent(new KeyboardEvent("keydown", { key: arguments[0], bubbles: true }))', [key]);
}
