// One user's way through the real HalcyraGlass, as a user meets it: sign-up with the mailed
// confirmation link, the questionnaire, a résumé, a live session whose meeting audio (espeak-ng
// into PulseAudio) becomes the interviewer caption, a cue by the global shortcut typed on the X
// server, a screen cue, Regenerate, End & save, the history after quitting and starting the app
// again, the PDF export, a support ticket answered by the support desk, sign-out, and a second
// account on the same app that sees none of it. The real audio service and capture helper run
// under the shell; the backend and speech service are the stand-ins.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { after, before, describe, test } from "node:test";

import { startApp, readyAudioService, waitFor } from "../lib/app.mjs";
import { finishedTurns, turns } from "../lib/cue_turns.mjs";
import {
  missingLiveAudio,
  onPath,
  playIntoSpeakers,
  root,
  speak,
  startPulse,
  startSpeechStandIn,
} from "../lib/live_audio.mjs";
import { comboFor, xdotoolKeys } from "../lib/overlay_helpers.mjs";
import { downloadedPdf, makePdf, pdfText } from "../lib/pdf_files.mjs";
import {
  button,
  click,
  fill,
  find,
  hook,
  pageText,
  row,
  screenshot,
  signInWithEmail,
  signUpThroughPage,
  startSite,
  tab,
  type,
  waitForText,
} from "../lib/signed_in.mjs";
import { dismissOnboarding, missingUiSite } from "../lib/ui_site.mjs";

const run = promisify(execFile);
const missing =
  [
    missingLiveAudio(),
    missingUiSite(),
    ...["xdotool", "pdftotext"].map((tool) =>
      onPath(tool) ? null : `${tool} not found`,
    ),
  ]
    .filter(Boolean)
    .join("; ") || null;
const required = process.env.HALCYRA_REQUIRE_SERVICES === "1";
const suite = { skip: missing && !required ? `skipped: ${missing}` : false };
const output = path.join(
  process.env.HALCYRA_TEST_OUTPUT ?? path.join(root, "test-output"),
  "journey",
);

const spoken = "Walk me through your last project";
const heard = `${spoken}.`;
const resume = [
  "Jordan Rivera, staff engineer on the payments platform",
  "Kafka pipelines at two thousand events per second",
  "Led the move to idempotent retries across twelve services",
];
const stamp = Date.now();
const first = {
  name: "Jordan",
  email: `journey-${stamp}@example.com`,
  password: "secret-pass-1",
};
const second = {
  name: "Sam",
  email: `journey-other-${stamp}@example.com`,
  password: "secret-pass-2",
};
const reply = "Thanks Jordan, we found the cause and a fix ships today.";

describe("a user's journey through the shell", suite, () => {
  const running = [];
  let site;
  let pulse;
  let speech;
  let work;
  let downloads;
  let app;
  let broken = null;

  // The steps build on each other: after a failed one the rest say so instead of timing out.
  const step = (name, body) =>
    test(name, async (t) => {
      if (broken) {
        t.skip(`an earlier step failed: ${broken}`);
        return;
      }
      try {
        await body();
      } catch (error) {
        broken = name;
        await shot(`failed-${name.split(".")[0]}`).catch(() => undefined);
        // The shell's own log (through the driver) says what the page could not.
        const log = app?.driver.log().split("\n").slice(-40).join("\n");
        throw new Error(`${error.message}\nthe shell's log ends:\n${log}`, {
          cause: error,
        });
      }
    });
  const shot = (name) => screenshot(app, name, { folder: "journey" });
  // Cue requests the page has sent. The interview proxy also carries the speech session's
  // heartbeats and grants, and the backend logs a request only once its stream has ended, so
  // neither its request log nor a count of proxy calls says how many cues were asked for.
  const cueRequests = () =>
    app.session.execute(
      `if (window.__cueRequests === undefined) {
         window.__cueRequests = 0;
         const send = window.fetch;
         window.fetch = function (input, init) {
           const headers = new Headers(init?.headers ?? (input instanceof Request ? input.headers : undefined));
           if (headers.get("X-App-Action") === "interview") window.__cueRequests += 1;
           return send.apply(this, arguments);
         };
       }
       return window.__cueRequests;`,
    );

  const messageFetches = () =>
    (site.backend.stderr().match(/GET \/rest\/v1\/ticket_messages /g) ?? [])
      .length;

  // No session bus: a fresh keyring would put up its password prompt over the screen that
  // the screen cue captures, so each start of the shell signs in again.
  const appEnv = () => ({
    ...pulse.env,
    HALCYRA_UI_DEV_URL: site.url,
    HALCYRA_SPEECH_WS_URL: speech.url,
    DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/halcyra-journey-bus",
    // The desktop's own download folder setting (XDG user dirs), read by the shell.
    XDG_CONFIG_HOME: path.join(work, "config"),
  });

  before(async () => {
    if (suite.skip) return;
    if (missing)
      throw new Error(`the journey in the shell cannot run: ${missing}`);
    [pulse, speech] = await Promise.all([
      startPulse(),
      startSpeechStandIn([heard]),
    ]);
    running.push(pulse, speech);
    // A pace at which the answer is seen to grow, and a sign-up that needs its mailed link.
    site = await startSite({
      autoconfirm: false,
      backendEnv: { HALCYRA_DEV_ANSWER_TOKEN_MS: "40" },
      bundleEnv: { VITE_HALCYRA_SPEECH_URL: speech.url },
    });
    running.push(site);
    work = fs.mkdtempSync(path.join(os.tmpdir(), "halcyra-journey-"));
    downloads = path.join(work, "Saved files");
    fs.mkdirSync(path.join(work, "config"));
    fs.writeFileSync(
      path.join(work, "config", "user-dirs.dirs"),
      `XDG_DOWNLOAD_DIR="${downloads}"\n`,
    );
    fs.mkdirSync(output, { recursive: true });
    app = await startApp({ env: appEnv() });
    await app.mainWindow();
  });

  after(async () => {
    await app
      ?.stop()
      .catch((error) => console.log(`shell teardown: ${error.message}`));
    for (const thing of running.reverse())
      await thing.stop().catch(() => undefined);
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  step(
    "1. signs up through the page, confirms the mailed link and signs in",
    async () => {
      await waitForText(app, "Create an account", 20000);
      await shot("01-welcome");
      await signUpThroughPage(app, site, first);
      await shot("01-signed-in");
    },
  );

  step(
    "2. fills the questionnaire's four steps and saves the profile",
    async () => {
      await waitForText(app, "Welcome to HalcyraAI");
      await fill(app, '//input[@placeholder="Your name"]', "Jordan Rivera");
      await shot("02-questionnaire-1");
      await click(app, button("Continue"));
      await click(
        app,
        '//button[@role="radio" and contains(., "System design & architecture")]',
      );
      await shot("02-questionnaire-2");
      await click(app, button("Continue"));
      await type(
        app,
        '//input[@placeholder="e.g. Product designer, Software engineer"]',
        "Staff engineer",
      );
      await click(
        app,
        '//select[preceding-sibling::span[.="Your experience"]]/option[.="Senior Engineer (5-8 yrs)"]',
      );
      await click(app, '//select/option[.="In 2–4 weeks"]');
      await shot("02-questionnaire-3");
      await click(app, button("Continue"));
      await click(app, '//select/option[.="A friend or colleague"]');
      await click(app, '//select/option[.="Explaining my thinking"]');
      await shot("02-questionnaire-4");
      await click(app, button("Make yourself at home"));
      // The quick guide follows the saved questionnaire; the user reads it through.
      for (const n of [1, 2, 3]) {
        await waitForText(app, `Step ${n} of 3`);
        if (n < 3) await click(app, button("Next"));
      }
      await click(app, button("Start using HalcyraAI"));
      await waitFor(
        async () =>
          !(await app.session.execute(
            'return !!document.querySelector("[role=dialog]")',
          )),
        { what: "the guide to close" },
      );
      const rows = await site.rows(
        "user_profiles",
        "select=full_name,primary_goal,target_role,experience_level,onboarding_completed",
      );
      assert.deepEqual(rows, [
        {
          full_name: "Jordan Rivera",
          primary_goal: "system_design",
          target_role: "Staff engineer",
          experience_level: "Senior Engineer (5-8 yrs)",
          onboarding_completed: true,
        },
      ]);
      await shot("02-profile-saved");
    },
  );

  step("3. attaches a résumé, which shows as attached", async () => {
    const file = path.join(work, "resume.pdf");
    fs.writeFileSync(file, makePdf(resume));
    // WebDriver chooses the file for the page's file picker, as the system's chooser would.
    const input = await find(app, '//input[@data-testid="context-file-input"]');
    await app.session.command("POST", `/element/${input}/value`, {
      text: file,
    });
    await waitForText(app, "resume.pdf attached");
    await waitForText(app, "Context attached");
    await shot("03-resume-attached");
  });

  step(
    '4. "Start Session" goes live and links the speech service; invisible mode is asked of the shell',
    async () => {
      await readyAudioService(app);
      await click(app, button("Start Session"));
      await waitForText(app, "End Session");
      await waitFor(
        async () =>
          (await hook(app, (t) => t.transcript().sttStatus)) === "connected",
        { what: "the speech link", timeoutMs: 30000 },
      );
      await shot("04-live");

      // Invisible mode from the pill, and back with its global shortcut: both ask the shell,
      // which keeps the request and says plainly that it cannot hide the window here; the pill
      // and the header say so too.
      const requested = async () =>
        (await app.invoke("get_capture_status")).value.requested;
      await click(app, button("Visible Mode (Ctrl+Alt+I)"));
      // The pill says what is in force: asked for, not active.
      await waitForText(app, "Invisible Mode (not active) (Ctrl+Alt+I)");
      assert.equal(await requested(), true);
      await waitForText(
        app,
        "Invisible mode is NOT active — you may be visible in screen shares.",
      );
      await shot("04-invisible-requested");
      app.x("xdotool", [
        "key",
        "--clearmodifiers",
        xdotoolKeys(await comboFor(app, "invisible")),
      ]);
      await waitForText(app, "Visible Mode (Ctrl+Alt+I)");
      assert.equal(await requested(), false);
    },
  );

  step("5. the meeting's speech shows as the interviewer caption", async () => {
    await playIntoSpeakers(await speak(spoken), pulse.env);
    const caption = await waitFor(
      async () => {
        const text = await app.session.execute(
          'return document.querySelector(\'[aria-label="Interviewer caption"] p\')?.textContent ?? ""',
        );
        return text.includes("last project") ? text : null;
      },
      { what: "the interviewer caption", timeoutMs: 30000 },
    );
    assert.equal(caption, heard);
    await shot("05-caption");
  });

  step(
    "6. the global assist shortcut streams a cue about the caption, with the résumé",
    async () => {
      const combo = await comboFor(app, "assist");
      const asked = await cueRequests();
      app.x("xdotool", ["key", "--clearmodifiers", xdotoolKeys(combo)]);
      // The answer grows in the overlay before the turn is stored.
      await waitFor(
        async () => {
          const [turn] = await turns(app);
          return (
            turn &&
            / · /.test(turn.latency) === false &&
            turn.answer.includes("To answer")
          );
        },
        { what: "the answer streaming in", timeoutMs: 20000, intervalMs: 20 },
      );
      const [turn] = await finishedTurns(app, 1, "the finished cue");
      assert.equal(turn.question, heard);
      assert.match(turn.answer, new RegExp(`To answer "${heard}"`));
      // The stand-in's answerer speaks from the candidate profile it was sent: the résumé's text.
      assert.match(
        turn.answer,
        new RegExp(`From my background: ${resume[0]}\\.`),
      );
      assert.equal(await cueRequests(), asked + 1);
      await shot("06-cue");
    },
  );

  step("7. a screen cue attaches the capture helper's screenshot", async () => {
    await click(app, button("Screenshot Cue (Ctrl+Alt+S)"));
    const [, screen] = await finishedTurns(app, 2, "the screen cue");
    const size = app.x("xdpyinfo", []).match(/dimensions:\s+(\d+)x(\d+)/);
    assert.match(
      screen.answer,
      new RegExp(`captured screen \\(${size[1]}×${size[2]}\\)`),
    );
    // The turn shows the capture itself, at the screen's size.
    const shown = await waitFor(
      () =>
        app.session.execute(
          "return [...document.querySelectorAll(\"[data-testid=cue-turn] img[alt='Captured screen']\")].map((i) => i.naturalWidth).find((w) => w > 0)",
        ),
      { what: "the captured screen in the turn" },
    );
    assert.equal(shown, Number(size[1]));
    await shot("07-screen-cue");
  });

  step(
    "8. Regenerate answers the first question again in its place",
    async () => {
      const [old] = await turns(app);
      // What the first turn's answer shows on the way: emptied, then streamed anew.
      await app.session.execute(
        `window.__firstAnswers = [];
       const record = () => {
         const a = document.querySelector("[data-testid=cue-turn] [data-testid=cue-answer]");
         if (a) window.__firstAnswers.push(a.innerText);
       };
       new MutationObserver(record).observe(document.body, { subtree: true, childList: true, characterData: true });`,
      );
      const asked = await cueRequests();
      await click(
        app,
        `(//*[@data-testid="cue-turn"])[1]${button("Regenerate")}`,
      );
      await waitFor(async () => (await turns(app))[0].latency !== old.latency, {
        what: "the regenerated answer to start",
        timeoutMs: 20000,
      });
      const now = await finishedTurns(app, 2, "the regenerated cue");
      const seen = await app.session.execute("return window.__firstAnswers");
      assert.ok(
        seen.some((text) => text.includes("Whispering your Cue")),
        "the old answer was cleared",
      );
      assert.equal(now[0].question, heard);
      assert.match(now[0].answer, new RegExp(`To answer "${heard}"`));
      assert.match(now[1].answer, /captured screen/);
      assert.equal(await cueRequests(), asked + 1);
      await shot("08-regenerated");
    },
  );

  step('9. "End Session" then "End & save" stores the session', async () => {
    await click(app, button("End Session"));
    await waitForText(app, "End this session?");
    await shot("09-end-dialog");
    await click(app, button("End & save"));
    await waitForText(
      app,
      "Interview session ended and saved to history.",
      20000,
    );
    await waitForText(app, "How was your session?");
    await shot("09-feedback");
    await click(app, button("Skip"));
    const saved = await site.rows("interview_sessions", "select=status,turns");
    assert.equal(saved.length, 1);
    assert.equal(saved[0].status, "completed");
    assert.equal(saved[0].turns.length, 2);
    assert.equal(saved[0].turns[0].interviewerText, heard);
  });

  step(
    "10. after quitting and starting the app again, history lists the session with its turns",
    async () => {
      await click(app, button("Settings"));
      await click(app, tab("Account"));
      await click(app, row("Close window"));
      // The ended session's turns are still on screen, so closing asks to save them first;
      // they are saved into the same session, not as a second one.
      await waitForText(app, "Save and close?");
      await shot("10-close");
      await click(app, button("Save & continue"));
      assert.equal(await app.exitStatus(15000), 0);
      await app.stop({ keepHome: true });
      app = await startApp({ env: appEnv(), home: app.dir });
      await app.mainWindow();
      await signInWithEmail(app, first);
      await click(app, button("Session History"));
      await waitForText(app, "2 Cues");
      const listed = await app.session.execute(
        'return document.querySelectorAll(".history-entry").length',
      );
      assert.equal(listed, 1, "one saved session");
      await click(app, button("Interview Session"));
      await waitForText(app, heard);
      await waitForText(app, `From my background: ${resume[0]}.`);
      await shot("10-history-after-restart");
    },
  );

  step(
    "11. exports the saved session as a PDF into the download folder",
    async () => {
      await click(app, button("Export"));
      const file = await downloadedPdf(
        downloads,
        /^halcyra-session-\d{4}-\d{2}-\d{2}\.pdf$/,
      );
      fs.copyFileSync(file, path.join(output, "session.pdf"));
      const text = pdfText(file);
      for (const expected of [
        "HalcyraAI",
        "Session transcript",
        "Turn 1",
        "Turn 2",
        "INTERVIEWER",
        heard,
        "YOUR CUE",
        resume[0],
        "Generated by HalcyraAI",
      ])
        assert.ok(
          text.includes(expected),
          `the PDF has "${expected}":\n${text}`,
        );
      await click(app, button("Close"));
      await shot("11-exported");
    },
  );

  step("12. a support ticket gets the support desk's reply live", async () => {
    await click(app, button("Settings"));
    await click(app, tab("Account"));
    await click(app, row("Support & Helpdesk Tickets"));
    await waitForText(app, "No Tickets Opened");
    await click(app, button("Raise a Ticket Now"));
    await type(
      app,
      '//input[@placeholder="e.g. Audio latency during system design, Billing query..."]',
      "Captions lag behind the interviewer",
    );
    await type(
      app,
      "//textarea",
      "About a second behind during my last session.",
    );
    await click(app, button("Submit Ticket"));
    const number = await waitFor(
      async () => (await pageText(app)).match(/Ticket #(\d+)/)?.[1],
      { what: "the new ticket" },
    );
    // The thread has loaded once (the user's own message); the reply must come without another.
    await waitForText(app, "About a second behind during my last session.");
    let fetches = 0;
    await waitFor(
      async () => {
        const before = messageFetches();
        await new Promise((r) => setTimeout(r, 300));
        fetches = messageFetches();
        return fetches > 0 && fetches === before;
      },
      { what: "the thread's load in the backend's log" },
    );
    await run(
      "npm",
      [
        "--prefix",
        path.join(root, "dev", "backend"),
        "run",
        "--silent",
        "admin",
        "--",
        "reply",
        number,
        reply,
      ],
      { env: { ...process.env, HALCYRA_DEV_BACKEND_URL: site.backend.url } },
    );
    await waitForText(app, reply);
    await waitForText(app, "Halcyra Support");
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(
      messageFetches(),
      fetches,
      "the reply came over the realtime channel, not a reload",
    );
    // The image picker behind "Add Image" stays hidden; only the button shows.
    const pickers = await app.session.execute(
      'return [...document.querySelectorAll("[data-testid=support-image-input]")].map((i) => getComputedStyle(i).display)',
    );
    assert.ok(
      pickers.length > 0 && pickers.every((d) => d === "none"),
      JSON.stringify(pickers),
    );
    await shot("12-support-reply");
    await click(app, button("Close"));
  });

  step(
    "13. signs out, and the device keeps nothing of the account",
    async () => {
      const uid = await app.session.execute(
        'return JSON.parse(localStorage.getItem("halcyraai.user")).id',
      );
      await click(app, button("Sign out"));
      await waitForText(app, "Sign in with email");
      // The account's turns, profile and sign-in leave the page storage (the device's own
      // questionnaire answers and guide marks stay, keyed to the account).
      const left = await app.session.execute(
        `return [...arguments[0].map((k) => localStorage.getItem(k) === null ? null : k), sessionStorage.getItem("halcyraai.active_session_id")].filter(Boolean)`,
        [
          [
            `halcyraai.interview.turns.${uid}`,
            "halcyraai.interview.turns.v2",
            `halcyraai.user_profile.${uid}`,
            "halcyraai.user_profile",
            "halcyraai.user",
            "halcyraai.access_token",
            "halcyraai.refresh_token",
          ],
        ],
      );
      assert.deepEqual(
        left,
        [],
        "nothing of the signed-out account's session stays",
      );
      await shot("13-signed-out");
    },
  );

  step(
    "14. a second account on the same app sees no history, documents or tickets",
    async () => {
      await signUpThroughPage(app, site, second);
      await dismissOnboarding(app);
      const page = await pageText(app);
      assert.ok(!page.includes("Context attached"), "no attached document");
      assert.equal((await turns(app)).length, 0, "no turns");
      await click(app, button("Session History"));
      await waitForText(app, "No saved sessions yet");
      await shot("14-second-history");
      await click(app, button("Close"));
      await click(app, button("Settings"));
      await click(app, tab("Account"));
      await click(app, row("Support & Helpdesk Tickets"));
      await waitForText(app, "No Tickets Opened");
      assert.ok(!(await pageText(app)).includes("Captions lag behind"));
      await shot("14-second-tickets");
    },
  );
});
