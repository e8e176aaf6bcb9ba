// Two hours of interview at an accelerated clock, in Debian's Chromium against the built bundle:
// the page's own transcription pipeline takes every word from a socket that speaks the audio
// service's protocol (the network edge, faked here), and every question with its answer becomes
// a turn in the page's own turn store, autosaved to the backend stand-in as a live session does.
// Reported beside their references from the same run, as ratios: the renderer's memory (PSS)
// after two hours against after ten minutes, its growth against the text it holds, and the cost
// of adding one caption and one turn at the end against at the start.
import { readdirSync, readFileSync } from "node:fs";
import http from "node:http";
import { createRequire } from "node:module";
import { join } from "node:path";
import {
  buildBundle,
  launchBrowser,
  serveBundle,
  signIn,
  startBackend,
  uiDir,
} from "../tests/e2e/harness.mjs";

// The speech stand-in's WebSocket server package, the one this repository already locks.
const { WebSocketServer } = createRequire(join(uiDir, "..", "dev", "speech", "package.json"))("ws");

const minutes = 120;
const tenMinutes = 10;
const window = 10; // minutes of questions measured at the start and at the end
const anonKey = readFileSync(join(uiDir, "..", "dev", "backend", "src", "settings.ts"), "utf8").match(
  /DEV_ANON_KEY =\s*"([^"]+)"/,
)[1];

const words =
  "we moved the read path behind a cache and sharded the writes by tenant so each region kept its own quota".split(
    " ",
  );
const sentence = (minute, n, offset = 0) =>
  Array.from({ length: n }, (_, i) => words[(minute * 7 + i + offset) % words.length]).join(" ");

// A process's proportional set size, in bytes, from smaps_rollup.
function pss(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    return Number(/^Pss:\s+(\d+) kB/m.exec(text)?.[1] ?? 0) * 1024;
  } catch {
    return 0;
  }
}

function children(pid, all) {
  return all.filter((p) => p.ppid === pid).flatMap((p) => [p, ...children(p.pid, all)]);
}

// The renderer processes of the Chromium whose command line carries `marker`.
function rendererPss(marker) {
  const all = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const cmd = readFileSync(`/proc/${name}/cmdline`, "utf8").replaceAll("\0", " ");
      const ppid = Number(readFileSync(`/proc/${name}/stat`, "utf8").split(") ")[1].split(" ")[1]);
      all.push({ pid: Number(name), ppid, cmd });
    } catch {
      // gone meanwhile
    }
  }
  const browser = all.find((p) => p.cmd.includes(marker) && !p.cmd.includes("--type="));
  if (!browser) throw new Error("the benchmark's Chromium is not running");
  return children(browser.pid, all)
    .filter((p) => p.cmd.includes("--type=renderer"))
    .reduce((sum, p) => sum + pss(p.pid), 0);
}

// The audio service as the page meets it: HTTP answers for its requests, one WebSocket.
async function startFakeService() {
  const server = http.createServer((req, res) => {
    res.writeHead(200, {
      "content-type": "application/json",
      "access-control-allow-origin": req.headers.origin ?? "*",
      "access-control-allow-headers": "Content-Type, Cache-Control, Pragma",
    });
    res.end(req.url.startsWith("/levels") ? JSON.stringify({ sys_active: true, sys_speaking: true }) : "{}");
  });
  const sockets = new WebSocketServer({ server, path: "/ws" });
  let socket = null;
  const connected = new Promise((resolve) =>
    sockets.on("connection", (ws) => {
      socket = ws;
      resolve();
    }),
  );
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    port: server.address().port,
    connected,
    send: (message) => socket.send(JSON.stringify(message)),
    stop: () =>
      new Promise((resolve) => {
        for (const ws of sockets.clients) ws.terminate();
        server.close(resolve);
      }),
  };
}

const marker = `--halcyra-long-session-bench=${process.pid}`;
const backend = await startBackend({ HALCYRA_DEV_AUTOCONFIRM: "1" });
const bundle = await buildBundle(backend.url);
const site = await serveBundle(bundle);
const service = await startFakeService();
const browser = await launchBrowser([marker, "--js-flags=--expose-gc"]);
try {
  const email = `bench-long-${Date.now()}@example.com`;
  await fetch(`${backend.url}/auth/v1/signup`, {
    method: "POST",
    headers: { apikey: anonKey, authorization: `Bearer ${anonKey}`, "content-type": "application/json" },
    body: JSON.stringify({ email, password: "secret-pass" }),
  });
  const context = await browser.newContext({ reducedMotion: "reduce" });
  // Every message the page's socket takes is stamped on arrival, before the page handles it.
  await context.addInitScript(() => {
    const Native = window.WebSocket;
    window.__arrivals = new Map();
    window.WebSocket = class extends Native {
      constructor(...args) {
        super(...args);
        this.addEventListener("message", (event) => {
          const mark = /\[m(\d+)\]/.exec(String(event.data));
          if (mark) window.__arrivals.set(mark[1], performance.now());
        });
      }
    };
  });
  const page = await context.newPage();
  page.on("pageerror", (error) => console.error(`page error: ${error.message}`));
  await page.goto(`${site.url}/`);
  await signIn(page, email);
  await page.waitForFunction(() => window.__halcyraTest__ !== undefined);
  await page.evaluate(
    (port) =>
      window.__halcyraTest__.useServiceInfo({
        state: "ready",
        http_port: port,
        ws_port: port,
        token: "bench",
      }),
    service.port,
  );
  await page.evaluate(() => window.__halcyraTest__.startListening());
  await service.connected;

  // The time from a caption's final arriving on the socket to the caption showing it.
  const captionCost = async (mark, text) => {
    // The watch is in place before the words are sent.
    await page.evaluate((m) => {
      window.__captionShown = new Promise((resolve, reject) => {
        const seen = () =>
          document.querySelector("[data-testid=live-captions]")?.textContent?.includes(`[m${m}]`);
        const timer = setTimeout(() => {
          observer.disconnect();
          reject(new Error(`caption ${m} was not shown within 5 s`));
        }, 5000);
        const observer = new MutationObserver(() => {
          if (!seen()) return;
          observer.disconnect();
          clearTimeout(timer);
          resolve(performance.now() - window.__arrivals.get(String(m)));
        });
        observer.observe(document.body, { childList: true, subtree: true, characterData: true });
      });
    }, mark);
    service.send({
      type: "transcript",
      speaker: "interviewer",
      text,
      is_final: true,
      language: "en",
      timestamp: Date.now() / 1000,
    });
    return page.evaluate(() => window.__captionShown);
  };

  // The time from adding one turn to the store to the turn being on the page.
  const turnCost = (minute, question, answer) =>
    page.evaluate(
      ({ minute, question, answer }) =>
        new Promise((resolve) => {
          const before = document.querySelectorAll("[data-testid=cue-turn]").length;
          const started = performance.now();
          const observer = new MutationObserver(() => {
            if (document.querySelectorAll("[data-testid=cue-turn]").length <= before) return;
            observer.disconnect();
            resolve(performance.now() - started);
          });
          observer.observe(document.body, { childList: true, subtree: true });
          const turns = window.__halcyraTest__.turns();
          window.__halcyraTest__.setTurns([
            ...turns,
            {
              id: `turn-${minute}`,
              speaker: "interviewer",
              timestamp: new Date().toISOString(),
              transcript: question,
              interviewerText: question,
              candidateText: "",
              source: "mic",
              audioDuration: "",
              waveform: [],
              response: answer,
              aiAnswer: answer,
              ai_answer: answer,
              blocks: [],
              latency: "0.2s · 0.5s",
            },
          ]);
        }),
      { minute, question, answer },
    );

  const cdp = await context.newCDPSession(page);
  const pageFigures = async () => {
    const heap = await cdp.send("Runtime.getHeapUsage");
    const dom = await cdp.send("Memory.getDOMCounters");
    return { heap: heap.usedSize, nodes: dom.nodes };
  };
  const heldText = () => page.evaluate(() => JSON.stringify(window.__halcyraTest__.turns()).length);
  const settle = async () => {
    await page.evaluate(() => window.gc?.());
    await new Promise((resolve) => setTimeout(resolve, 1500));
  };

  const captionTimes = [];
  const turnTimes = [];
  let atTen = null;
  for (let minute = 0; minute < minutes; minute += 1) {
    // The interviewer's question, word by word as partials, then final; the user's answer as finals.
    const question = `${sentence(minute, 18)}? [m${minute}]`;
    const partialWords = question.split(" ");
    for (let n = 1; n < partialWords.length; n += 3) {
      service.send({
        type: "transcript",
        speaker: "interviewer",
        text: partialWords.slice(0, n).join(" "),
        is_final: false,
        language: "en",
      });
    }
    captionTimes.push(await captionCost(minute, question));
    for (let chunk = 0; chunk < 10; chunk += 1) {
      service.send({
        type: "transcript",
        speaker: "candidate",
        text: sentence(minute, 12, chunk * 12),
        is_final: true,
        language: "en",
      });
    }
    const answer = `${sentence(minute, 60, 3)}. ${sentence(minute, 60, 5)}.`;
    turnTimes.push(await turnCost(minute, question, answer));
    // Autosave runs 400 ms after the last change, as it does between real questions.
    await new Promise((resolve) => setTimeout(resolve, 450));
    // The cue clears the captions, so each question starts from empty ones.
    await page.evaluate(() => window.__halcyraTest__.setCaptions("", ""));
    if (minute + 1 === tenMinutes) {
      await settle();
      atTen = { pss: rendererPss(marker), text: await heldText(), ...(await pageFigures()) };
    }
  }
  await settle();
  const atEnd = { pss: rendererPss(marker), text: await heldText(), ...(await pageFigures()) };

  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const mib = (bytes) => bytes / (1024 * 1024);
  // Text held as the page holds it: UTF-16, two bytes a character.
  const grownText = (atEnd.text - atTen.text) * 2;
  const grown = atEnd.pss - atTen.pss;
  const figures = [
    {
      // The renderer's growth from ten minutes to two hours, beside the text it took on meanwhile.
      id: "session.memory",
      value: mib(grown),
      unit: "MiB",
      notes: [
        `PSS ${mib(atTen.pss).toFixed(1)} MiB after ten minutes, ${mib(atEnd.pss).toFixed(1)} MiB after two hours`,
        `JavaScript heap ${mib(atTen.heap).toFixed(1)} → ${mib(atEnd.heap).toFixed(1)} MiB`,
        `DOM nodes ${atTen.nodes} → ${atEnd.nodes}`,
      ],
      references: [
        { id: "text_held", what: "the text it took on since (UTF-16)", value: mib(grownText) },
        { id: "ten_minutes", what: "the page's PSS after ten minutes", value: mib(atTen.pss) },
      ],
    },
    {
      id: "session.add_caption",
      value: median(captionTimes.slice(-window)),
      unit: "ms",
      references: [
        { id: "start", what: "the same, first ten minutes", value: median(captionTimes.slice(0, window)) },
      ],
    },
    {
      id: "session.add_turn",
      value: median(turnTimes.slice(-window)),
      unit: "ms",
      references: [
        { id: "start", what: "the same, first ten minutes", value: median(turnTimes.slice(0, window)) },
      ],
    },
  ];
  for (const figure of figures) console.log(`BENCH ${JSON.stringify(figure)}`);
} finally {
  await browser.close();
  await service.stop();
  await site.stop?.();
  await backend.stop();
}
