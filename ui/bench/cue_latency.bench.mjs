// Cue latency in Debian's Chromium against the built bundle and the backend stand-in: the
// client's own time from the hotkey to the request on the wire, from a token arriving to it being
// painted, and from the hotkey to the first token painted with the stand-in's local answerer.
// Each figure is printed beside its reference measured in the same run, as a "BENCH {json}" line
// for scripts/bench/report.mjs.
import { readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import {
  buildBundle,
  launchBrowser,
  serveBundle,
  signIn,
  startBackend,
  uiDir,
} from "../tests/e2e/harness.mjs";

const anonKey = readFileSync(join(uiDir, "..", "dev", "backend", "src", "settings.ts"), "utf8").match(
  /DEV_ANON_KEY =\s*"([^"]+)"/,
)[1];

function stats(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p95: at(0.95) };
}

const backend = await startBackend({ HALCYRA_DEV_AUTOCONFIRM: "1", HALCYRA_DEV_ANSWER_TOKEN_MS: "15" });
const bundle = await buildBundle(backend.url);
const site = await serveBundle(bundle);
const browser = await launchBrowser();
try {
  const email = `bench-${Date.now()}@example.com`;
  await fetch(`${backend.url}/auth/v1/signup`, {
    method: "POST",
    headers: { apikey: anonKey, authorization: `Bearer ${anonKey}`, "content-type": "application/json" },
    body: JSON.stringify({ email, password: "secret-pass" }),
  });
  const page = await (await browser.newContext({ reducedMotion: "reduce" })).newPage();
  page.on("pageerror", (error) => console.error(`page error: ${error.message}`));
  await page.goto(`${site.url}/`);
  await signIn(page, email);
  await page.waitForFunction(() => window.__halcyraCueTest__ !== undefined);
  // The cue views show turns in a live session; the live session controller is not measured here.
  await page.evaluate(() => window.__halcyraCueTest__.setSessionLive(true));

  // 1 and 2: a scripted answer stream inside the page, so that only the client is measured.
  const scripted = await page.evaluate(async () => {
    const realFetch = window.fetch;
    const encoder = new TextEncoder();
    const sent = [];
    const paints = [];
    let controller = null;
    window.fetch = (input, init) => {
      const url = typeof input === "string" ? input : input.url;
      // Only the cue request is scripted; speech credentials, telemetry and the rest go to the
      // stand-in.
      const action = new Headers(init?.headers).get("x-app-action");
      if (!url.includes("/functions/v1/interview-proxy") || action !== "interview")
        return realFetch(input, init);
      sent.push(performance.now());
      const body = new ReadableStream({ start: (c) => (controller = c) });
      return Promise.resolve(new Response(body, { headers: { "content-type": "text/event-stream" } }));
    };
    const answerText = () =>
      document.querySelector('[data-pending="true"] [data-testid="cue-answer"]')?.textContent ?? "";
    // A bench that waits for ever helps nobody: every wait has a limit and says what it missed.
    const waitForText = (marker) =>
      new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          observer.disconnect();
          reject(
            new Error(
              `the token ${marker} was not painted within 5 s; the answer shows: ${answerText().slice(-300)}`,
            ),
          );
        }, 5000);
        const check = () => {
          if (!answerText().includes(marker)) return false;
          observer.disconnect();
          clearTimeout(timer);
          requestAnimationFrame(() => resolve(performance.now()));
          return true;
        };
        const observer = new MutationObserver(check);
        observer.observe(document.body, { subtree: true, childList: true, characterData: true });
        check();
      });
    const send = (event) => controller.enqueue(encoder.encode(`data: ${JSON.stringify(event)}\n\n`));
    const wire = [];
    for (let round = 0; round < 30; round += 1) {
      const hotkey = performance.now();
      const run = window.__halcyraCueTest__.runCue({
        interviewerText: `Question ${round}?`,
        source: "typed",
        audioWav: null,
        hotkeyAt: Date.now(),
      });
      const sentBy = performance.now() + 5000;
      while (sent.length <= round) {
        if (performance.now() > sentBy) throw new Error(`cue ${round} sent no request within 5 s`);
        await new Promise((r) => setTimeout(r, 0));
      }
      wire.push(sent[round] - hotkey);
      for (let token = 0; token < (round < 3 ? 40 : 4); token += 1) {
        const marker = `w${round}x${token}`;
        const arrived = performance.now();
        send({ token: `${marker} ` });
        paints.push((await waitForText(marker)) - arrived);
      }
      controller.enqueue(encoder.encode("data: [DONE]\n\n"));
      controller.close();
      await run;
    }
    window.fetch = realFetch;
    // Reference: the page's own frame interval.
    const frames = [];
    let last = performance.now();
    await new Promise((resolve) => {
      const tick = (now) => {
        frames.push(now - last);
        last = now;
        if (frames.length < 121) requestAnimationFrame(tick);
        else resolve();
      };
      requestAnimationFrame(tick);
    });
    // Reference for the wire time: one bare fetch call of a same-origin file.
    const bare = [];
    for (let i = 0; i < 30; i += 1) {
      const start = performance.now();
      const pending = realFetch("/brand-mark.svg");
      bare.push(performance.now() - start);
      await pending;
    }
    return { wire, paints, frames: frames.slice(1), bare };
  });

  // 3: the real request to the stand-in's local answerer.
  const real = await page.evaluate(async () => {
    const firstText = () =>
      new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          observer.disconnect();
          reject(new Error("no answer text was painted within 10 s"));
        }, 10000);
        const check = () => {
          const text =
            document.querySelector('[data-pending="true"] [data-testid="cue-answer"] .cue-text')
              ?.textContent ?? "";
          if (text === "") return;
          observer.disconnect();
          clearTimeout(timer);
          requestAnimationFrame(() => resolve(performance.now()));
        };
        const observer = new MutationObserver(check);
        observer.observe(document.body, { subtree: true, childList: true, characterData: true });
      });
    const cue = [];
    for (let round = 0; round < 8; round += 1) {
      const painted = firstText();
      const hotkey = performance.now();
      const run = window.__halcyraCueTest__.runCue({
        interviewerText: `Why Redis ${round}?`,
        source: "typed",
        audioWav: null,
        hotkeyAt: Date.now(),
      });
      cue.push((await painted) - hotkey);
      await run;
    }
    return { cue };
  });

  // Reference for 3 from Node: the stand-in's own time to the first token of the same request.
  const signin = await fetch(`${backend.url}/auth/v1/token?grant_type=password`, {
    method: "POST",
    headers: { apikey: anonKey, "content-type": "application/json" },
    body: JSON.stringify({ email, password: "secret-pass" }),
  }).then((r) => r.json());
  const bareFirst = [];
  for (let round = 0; round < 8; round += 1) {
    const form = new FormData();
    form.append("question_text", `Why Redis ${round}?`);
    form.append("mode_prompt", "P");
    const start = performance.now();
    const response = await fetch(`${backend.url}/functions/v1/interview-proxy`, {
      method: "POST",
      headers: {
        apikey: anonKey,
        authorization: `Bearer ${signin.access_token}`,
        "x-app-action": "interview",
        accept: "text/event-stream",
      },
      body: form,
    });
    const reader = response.body.getReader();
    const decoder = new TextDecoder();
    let text = "";
    while (!text.includes('"token"')) {
      const { value, done } = await reader.read();
      if (done) break;
      text += decoder.decode(value, { stream: true });
    }
    bareFirst.push(performance.now() - start);
    await reader.cancel();
  }

  const wire = stats(scripted.wire);
  const bare = stats(scripted.bare);
  const paint = stats(scripted.paints);
  const frame = stats(scripted.frames);
  const cue = stats(real.cue);
  const first = stats(bareFirst);
  const ms = (v) => `${v.toFixed(2)} ms`;
  console.log(
    `hotkey to request on the wire (client only, n=${scripted.wire.length}): median ${ms(wire.median)}, p95 ${ms(wire.p95)} (target ≤ 5 ms); reference bare fetch() call ${ms(bare.median)} → ${(wire.median / Math.max(bare.median, 0.001)).toFixed(1)}×`,
  );
  console.log(
    `token arriving to painted (n=${scripted.paints.length}): median ${ms(paint.median)}, p95 ${ms(paint.p95)} (target one frame); reference frame interval ${ms(frame.median)} → ${(paint.median / frame.median).toFixed(2)} frames`,
  );
  console.log(
    `hotkey to first token painted, local answerer (n=${real.cue.length}): median ${ms(cue.median)}, p95 ${ms(cue.p95)}; reference stand-in's first token to a bare client ${ms(first.median)} → ${(cue.median / first.median).toFixed(2)}×`,
  );
  const figure = (id, { median, p95 }, references) =>
    console.log(`BENCH ${JSON.stringify({ id, value: median, unit: "ms", p95, references })}`);
  figure("cue.wire", wire, [{ id: "bare_fetch", what: "a bare `fetch()` call", value: bare.median }]);
  figure("cue.token_paint", paint, [
    { id: "frame", what: "the page's frame interval", value: frame.median, ratio_unit: "frames" },
  ]);
  figure("cue.first_token", cue, [
    { id: "bare_client", what: "the stand-in's first token to a bare client", value: first.median },
  ]);
} finally {
  await browser.close().catch(() => undefined);
  await site.stop();
  await backend.stop();
  rmSync(bundle, { recursive: true, force: true });
}
