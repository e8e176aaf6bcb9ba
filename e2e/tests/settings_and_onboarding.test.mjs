// The settings menu, the system check against the real audio service and shell reports, and
// the onboarding a new account meets, in the real shell.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { binary, readyAudioService, waitFor } from "../lib/app.mjs";
import { startDisplay } from "../lib/display.mjs";
import {
  comboFor,
  press,
  screenBox,
  sleep,
  xdotoolKeys,
} from "../lib/overlay_helpers.mjs";
import {
  button,
  click,
  hook,
  pageText,
  row,
  screenshot,
  startSignedIn,
  startSite,
  tab,
  waitForText,
} from "../lib/signed_in.mjs";

const grabKey = path.join(path.dirname(binary), "x11-grab-key");

let site;
before(async () => {
  site = await startSite();
});
after(async () => {
  await site?.stop();
});


async function pastOnboarding(app) {
  await click(app, button("Skip for now"));
  await waitForText(app, "Step 1 of 3");
  await press(app, "Escape");
}

async function openSystemCheck(app) {
  await click(app, button("Settings"));
  await click(app, tab("Help"));
  await click(app, row("System check"));
  await waitForText(app, "Is this laptop ready?");
}

// The lines the dialog shows, once it has checked.
async function checkLines(app, until = () => true) {
  return waitFor(
    async () => {
      const lines = await app.session.execute(
        'return [...document.querySelectorAll("[data-check-id]")].map((e) => ({ id: e.dataset.checkId, status: e.dataset.status, title: e.querySelector("strong").textContent, detail: e.querySelector("p").textContent }))',
      );
      return lines.length > 0 && until(lines) ? lines : null;
    },
    { timeoutMs: 20000, what: "the system check" },
  );
}

describe("the settings menu and the system check", () => {
  let app;
  let assistCombo;
  before(async () => {
    app = await startSignedIn(site, await site.createUser("check"));
    await readyAudioService(app);
    await pastOnboarding(app);
    const report = await app.invoke("get_hotkey_report");
    assistCombo = report.value.find((r) => r.action === "assist").combo;
  });
  after(() => app?.stop());

  test("every tab of the menu shows its rows", async () => {
    await click(app, button("Settings"));
    for (const name of [
      "Audio",
      "Answers",
      "Window",
      "Appearance",
      "Account",
      "Help",
    ]) {
      await click(app, tab(name));
      await sleep(150);
      await screenshot(app, `settings-menu-${name.toLowerCase()}`);
    }
    await click(app, tab("Audio"));
    await waitForText(
      app,
      "Audio source: Interviewer + your mic. Your mic may slow answers.",
    );
    await press(app, "Escape");
    await waitFor(
      async () =>
        !(await app.session.execute(
          'return !!document.querySelector("[data-settings-menu]")',
        )),
      { what: "the menu to close" },
    );
  });

  test("on a healthy machine the check shows no error", async () => {
    await openSystemCheck(app);
    const lines = await checkLines(app, (l) =>
      l.some((x) => x.id === "service" && x.status === "ok"),
    );
    assert.deepEqual(
      lines.filter((l) => l.status === "error"),
      [],
    );
    const byId = Object.fromEntries(lines.map((l) => [l.id, l]));
    assert.equal(byId.service.title, "Audio engine running");
    assert.equal(byId.hotkeys.detail, "25 shortcuts registered.");
    assert.equal(byId.invisible.title, "macOS screen-sharing limitation");
    await screenshot(app, "system-check-healthy");
  });

  test("a stopped audio service shows the engine not answering, and recovers", async () => {
    const info = await readyAudioService(app);
    process.kill(info.pid, "SIGSTOP");
    try {
      const lines = await checkLines(app, (l) =>
        l.some((x) => x.id === "service" && x.status === "error"),
      );
      const service = lines.find((l) => l.id === "service");
      assert.equal(service.title, "Audio engine is not answering");
      assert.equal(
        service.detail,
        "The app could not reach its built-in audio engine.",
      );
      await waitForText(app, "problem to fix");
      await screenshot(app, "system-check-engine-stopped");
    } finally {
      process.kill(info.pid, "SIGCONT");
    }
    await checkLines(app, (l) =>
      l.some((x) => x.id === "service" && x.status === "ok"),
    );
    await press(app, "Escape");
  });

  test("Terms & Privacy opens from its row", async () => {
    await click(app, button("Settings"));
    await click(app, tab("Help"));
    await click(app, row("Terms & Privacy"));
    await waitForText(app, "What leaves this device");
    await screenshot(app, "settings-terms");
    await press(app, "Escape");
    await waitFor(
      async () =>
        !(await app.session.execute('return !!document.querySelector("[role=dialog][aria-label=\'Terms & Privacy\']")')),
      { what: "the terms to close" },
    );
  });

  test("Error codes & fixes and Session History open from their rows", async () => {
    const menuOpen = () =>
      app.session.execute('return !!document.querySelector("[data-settings-menu]")');
    await click(app, button("Settings"));
    await click(app, tab("Help"));
    await click(app, row("Error codes & fixes"));
    await waitForText(app, "The code in an error banner points to one of these.");
    assert.equal(await menuOpen(), false);
    const codes = await app.session.execute(
      'return [...document.querySelectorAll("[data-code]")].map((e) => e.dataset.code)',
    );
    assert.equal(codes.length, 24);
    assert.equal(codes[0], "HY-CUE-004");
    assert.equal(codes.at(-1), "HY-UNK-000");
    await screenshot(app, "settings-error-codes");
    await press(app, "Escape");
    await waitFor(
      async () =>
        !(await app.session.execute(
          'return !!document.querySelector("[role=dialog][aria-label=\'Error codes & fixes\']")',
        )),
      { what: "the error codes dialog to close" },
    );

    // A session kept on Reset is what the history lists.
    await hook(app, (t) =>
      t.setTurns([
        {
          id: "t1",
          timestamp: "10:00",
          source: "typed",
          transcript: "What does the shell own?",
          interviewerText: "What does the shell own?",
          aiAnswer: "The window and the process lifecycle.",
        },
      ]),
    );
    await click(app, button("Settings"));
    await click(app, tab("Account"));
    await click(app, row("Reset"));
    await click(app, button("Save & continue"));
    await waitFor(
      async () => !(await app.session.execute('return !!document.querySelector("[role=dialog], [data-dialog-backdrop]")')),
      { what: "the confirmation to close" },
    ).catch(async (error) => {
      // Whether the save is still running or the click never reached the button.
      const dialog = await app.session.execute('return document.querySelector("[role=dialog]")?.innerText ?? ""');
      throw new Error(`${error.message}; the dialog shows: ${dialog}`, { cause: error });
    });
    await click(app, button("Settings"));
    await click(app, tab("Account"));
    await click(app, row("Session History"));
    await waitForText(app, "Past interview sessions and saved transcriptions");
    assert.equal(await menuOpen(), false);
    await waitForText(app, "1 Cue");
    await screenshot(app, "settings-session-history");
    // The entry's Export writes the stored session into the desktop's download folder.
    await app.session.execute(
      '[...document.querySelectorAll("[role=dialog].history-view button")].find((b) => b.textContent.trim() === "Export").click()',
    );
    const downloads = path.join(app.dir, "Downloads");
    const pdf = await waitFor(
      () => {
        const names = fs.existsSync(downloads) ? fs.readdirSync(downloads) : [];
        const name = names.find((n) => /^halcyra-session-\d{4}-\d{2}-\d{2}\.pdf$/.test(n));
        const file = name && path.join(downloads, name);
        return file && fs.readFileSync(file).subarray(-6).toString().includes("EOF") ? file : null;
      },
      { what: "the exported session", timeoutMs: 15000 },
    );
    assert.match(execFileSync("pdftotext", [pdf, "-"]).toString(), /The window and the process lifecycle\./);
    await app.session.execute(
      '[...document.querySelectorAll("[role=dialog].history-view button")].find((b) => b.textContent.trim() === "Close").click()',
    );
    await waitFor(
      async () => !(await app.session.execute('return !!document.querySelector("[role=dialog].history-view")')),
      { what: "Session History to close" },
    );
  });

  describe("with the Get Cue shortcut held by another X client", () => {
    let display;
    let holder;
    let held;
    before(async () => {
      display = await startDisplay();
      const [key, ...mods] = xdotoolKeys(assistCombo).split("+").reverse();
      holder = spawn(grabKey, [key, ...mods.reverse()], {
        env: { ...process.env, DISPLAY: display.display },
        stdio: ["ignore", "pipe", "inherit"],
      });
      await new Promise((resolve, reject) => {
        holder.stdout.on(
          "data",
          (chunk) => String(chunk).includes("grabbed") && resolve(),
        );
        holder.on("exit", (code) =>
          reject(new Error(`x11-grab-key exited with ${code}`)),
        );
      });
      held = await startSignedIn(site, await site.createUser("taken"), {
        env: { DISPLAY: display.display },
      });
      await pastOnboarding(held);
    });
    after(async () => {
      await held?.stop();
      holder?.kill();
      display?.stop();
    });

    test("the check names the taken combination as an error", async () => {
      await openSystemCheck(held);
      const lines = await checkLines(held, (l) =>
        l.some((x) => x.id === "hotkeys"),
      );
      const hotkeys = lines.find((l) => l.id === "hotkeys");
      assert.equal(hotkeys.title, "Get Cue shortcuts are taken by another app");
      assert.equal(hotkeys.status, "error");
      assert.equal(hotkeys.detail, `Could not register: ${assistCombo}.`);
      await screenshot(held, "system-check-shortcut-taken");
    });

    test("Start Session starts the session and warns with the check's problem", async () => {
      await press(held, "Escape");
      await waitFor(
        async () => !(await pageText(held)).includes("Is this laptop ready?"),
        { what: "the system check to close" },
      );
      await click(held, button("Start Session"));
      await waitForText(
        held,
        "Get Cue shortcuts are taken by another app. Open Help → System check for recovery steps.",
      );
      assert.equal(
        await held.session.execute(
          'return document.querySelector("[data-testid=session-state]").textContent',
        ),
        "Listening",
      );
      assert.ok((await pageText(held)).includes("End Session"));
      // The header's status has the room for the problem's title at the default width, with
      // the title as its tooltip too.
      const status = await held.session.execute(`
        const status = document.querySelector("[data-overlay-header] [role=status]");
        const context = document.createElement("canvas").getContext("2d");
        context.font = getComputedStyle(status).font;
        return { width: innerWidth, text: status.textContent, overflow: status.scrollWidth - status.clientWidth, shown: status.getBoundingClientRect().width, needed: context.measureText(status.textContent).width, tooltip: status.title };`,
      );
      assert.equal(status.width, 860);
      assert.equal(status.text, "Get Cue shortcuts are taken by another app");
      assert.ok(status.overflow <= 0 && status.shown >= status.needed - 0.5, JSON.stringify(status));
      assert.equal(status.tooltip, "Get Cue shortcuts are taken by another app");
      await screenshot(held, "start-warns-shortcut-taken");
    });
  });
});

describe("onboarding of a new account", () => {
  let app;
  before(async () => {
    app = await startSignedIn(site, await site.createUser("welcome"));
  });
  after(() => app?.stop());

  test("the questionnaire comes first, four steps, and saving the profile closes it", async () => {
    await waitForText(app, "Welcome to HalcyraAI");
    await screenshot(app, "questionnaire-1");
    await click(app, button("Continue"));
    await click(
      app,
      '//button[@role="radio" and contains(., "Technical & coding interviews")]',
    );
    await screenshot(app, "questionnaire-2");
    await click(app, button("Continue"));
    await waitForText(app, "What role are you working toward?");
    await screenshot(app, "questionnaire-3");
    await click(app, button("Continue"));
    await waitForText(app, "Help shape what comes next.");
    await screenshot(app, "questionnaire-4");
    await click(app, button("Make yourself at home"));
    // The stand-in stores the profile: the questionnaire closes and the quick guide follows.
    await waitFor(
      async () =>
        app.session.execute('return !document.querySelector("[aria-label=\\"Welcome to HalcyraAI\\"]")'),
      { what: "the questionnaire to close after saving", timeoutMs: 15000 },
    );
  });

  test("the quick guide follows the questionnaire; finishing it marks it done", async () => {
    // The one-shortcut step names the Get Cue combination the shell registered.
    const assist = (await comboFor(app, "assist")).split("+").join(" + ");
    for (const [n, title] of [
      [1, "Press Start Session before the call"],
      [2, `${assist} — and only when you want`],
      [3, "Hands on the keyboard"],
    ]) {
      await waitForText(app, `Step ${n} of 3`);
      await waitForText(app, title);
      await screenshot(app, `guide-quick-${n}`);
      if (n < 3) await click(app, button("Next"));
    }
    await click(app, button("Start using HalcyraAI"));
    const uid = await app.session.execute(
      'return JSON.parse(localStorage.getItem("halcyraai.user")).id',
    );
    assert.equal(
      await app.session.execute("return localStorage.getItem(arguments[0])", [
        `halcyraai.guide.v3.${uid}`,
      ]),
      "1",
    );
  });

  test("the full guide: seven steps, and the video says where it plays", async () => {
    await click(app, button("Settings"));
    await click(app, tab("Help"));
    await click(app, row("Guide & tutorial"));
    await waitForText(app, "Your quiet second mind in interviews");
    await waitForText(app, "This window does not play videos from the web.");
    const kickers = [
      "Welcome",
      "Step 1 · Permissions & audio",
      "Step 2 · Invisibility",
      "Step 3 · Start a session",
      "Step 4 · The one shortcut",
      "Step 5 · Other shortcuts",
      "Step 6 · Tips",
    ];
    for (const [i, kicker] of kickers.entries()) {
      await waitForText(app, kicker);
      await sleep(200);
      await screenshot(app, `guide-full-${i + 1}`);
      if (i === 0) await click(app, button("Check this laptop"));
      else if (i < kickers.length - 1) await press(app, "ArrowRight");
    }
    await click(app, button("Show me around"));
    await waitForText(app, "Step 1 of 10");
  });

  test("the buttons tour spotlights a button, and clicking it advances", async () => {
    // The hole is the step's target grown by 8 pixels on each side.
    const holeMatches = async (id) => {
      const boxes = await app.session.execute(
        `const box = (e) => { if (!e) return null; const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, width: r.width, height: r.height }; };
         return { hole: box(document.querySelector("[data-testid=tour-hole]")), target: box(document.querySelector('[data-tutorial="${id}"]')) };`,
      );
      const { hole, target } = boxes;
      return (
        hole !== null &&
        target !== null &&
        hole.left === target.left - 8 &&
        hole.top === target.top - 8 &&
        hole.width === target.width + 16 &&
        hole.height === target.height + 16
      );
    };
    await waitFor(() => holeMatches("assist"), { what: "the hole around Get Cue" });
    await screenshot(app, "tour-1");
    for (let step = 1; step < 8; step += 1) await click(app, button("Next"));
    await waitForText(app, "8. Minimize Overlay");
    await waitFor(() => holeMatches("compact"), { what: "the hole around the minimize button" });
    await screenshot(app, "tour-8");
    const on = await screenBox(app, "[data-tutorial=compact]");
    app.x("xdotool", [
      "mousemove",
      "--sync",
      String(on.cx),
      String(on.cy),
      "click",
      "1",
    ]);
    await waitForText(app, "9. More Options & Transcripts");
    await screenshot(app, "tour-9");
    await press(app, "Escape");
    await waitFor(
      async () =>
        !(await app.session.execute(
          'return !!document.querySelector("[data-tour-card]")',
        )),
      { what: "the tour to close" },
    );
    const uid = await app.session.execute(
      'return JSON.parse(localStorage.getItem("halcyraai.user")).id',
    );
    assert.equal(
      await app.session.execute("return localStorage.getItem(arguments[0])", [
        `halcyraai.tutorial.done.${uid}`,
      ]),
      null,
    );
  });
});
