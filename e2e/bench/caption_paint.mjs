// From a final transcript arriving on the UI's socket to its caption painted, in the real shell.
// A local stand-in for the audio service sends the transcripts; the page records each frame's
// arrival (a listener ahead of the app's own) and the first moment after the frame that
// showed it. Reference in the same run: the same path with a bare socket that sets a div's text.
import { createRequire } from 'node:module';
import http from 'node:http';
import path from 'node:path';

import { startApp } from '../lib/app.mjs';
import { root } from '../lib/live_audio.mjs';
import { serveTestBundle, signInThroughPage, signUp, startBackend } from '../lib/ui_site.mjs';

const count = Number(process.argv[2] ?? 200);
const spacingMs = 60;
const { WebSocketServer } = createRequire(path.join(root, 'dev', 'speech', 'package.json'))('ws');

// Answers the app's HTTP calls with {} and streams numbered finals on every socket.
async function startFakeService() {
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'application/json', 'access-control-allow-origin': '*' });
    res.end('{}');
  });
  const sockets = new WebSocketServer({ server });
  const clients = { app: null, reference: null };
  sockets.on('connection', (socket, request) => {
    const kind = request.url.startsWith('/ws') ? 'app' : 'reference';
    clients[kind] = socket;
    socket.on('message', () => {});
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    clients,
    stop: () => new Promise((done) => { sockets.close(); server.close(done); }),
  };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function stream(socket, kind) {
  for (let i = 0; i < count; i += 1) {
    if (kind === 'app') socket.send(JSON.stringify({ type: 'clear' }));
    await sleep(spacingMs / 2);
    const text = `Marker w${i} tell me about yourself.`;
    socket.send(kind === 'app' ? JSON.stringify({ type: 'transcript', speaker: 'interviewer', text, is_final: true, language: 'en' }) : text);
    await sleep(spacingMs / 2);
  }
}

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p95: at(0.95) };
}

const backend = await startBackend();
const site = await serveTestBundle({ VITE_HALCYRA_BACKEND_URL: backend.url });
const fake = await startFakeService();
await signUp(backend.url, 'bench@example.com', 'secret-pass');
const app = await startApp({ page: 'bundle', env: { HALCYRA_UI_DEV_URL: site.url } });
try {
  await signInThroughPage(app, 'bench@example.com', 'secret-pass');
  // Arrival listener ahead of the app's; paint = the first task after the next frame.
  await app.session.execute(`
    window.__arrive = {}; window.__painted = {};
    const Native = window.WebSocket;
    const paintedAfterFrame = (key) => requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => { window.__painted[key] = performance.now(); };
      channel.port2.postMessage(0);
    });
    window.WebSocket = class extends Native {
      constructor(...args) {
        super(...args);
        this.addEventListener('message', (event) => {
          const m = /w(\\d+)/.exec(String(event.data));
          if (m && String(event.data).includes('"transcript"')) window.__arrive['app' + m[1]] = performance.now();
        });
      }
    };
    new MutationObserver(() => {
      const text = document.querySelector('[aria-label="Interviewer caption"] p')?.textContent ?? '';
      const m = /w(\\d+)/.exec(text);
      if (m && !('app' + m[1] in window.__painted) && !window.__pending?.has('app' + m[1])) {
        (window.__pending ??= new Set()).add('app' + m[1]);
        paintedAfterFrame('app' + m[1]);
      }
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
    const reference = new Native(arguments[0]);
    const div = document.body.appendChild(document.createElement('div'));
    reference.onmessage = (event) => {
      const m = /w(\\d+)/.exec(event.data);
      window.__arrive['ref' + m[1]] = performance.now();
      div.textContent = event.data;
      paintedAfterFrame('ref' + m[1]);
    };
    return true;`, [`ws://127.0.0.1:${fake.port}/reference`]);
  // Listening starts against the shell's own service; the announcement of the stand-in then
  // moves the socket there, as after a restart on new ports.
  await app.session.execute('window.__halcyraTest__.startListening(); return true;');
  await sleep(1500);
  await app.session.execute(
    `window.__halcyraTest__.useServiceInfo({ state: 'ready', http_port: ${fake.port}, ws_port: ${fake.port}, token: 'bench' });
     return true;`,
  );
  for (let i = 0; i < 200 && !(fake.clients.app && fake.clients.reference); i += 1) await sleep(50);
  if (!fake.clients.app) throw new Error('the page did not connect to the stand-in service');
  await sleep(500);
  await stream(fake.clients.app, 'app');
  await stream(fake.clients.reference, 'reference');
  await sleep(500);
  // The page's frame interval in the same shell, to state the paint delay in frames.
  const frames = await app.session.executeAsync(`
    const done = arguments[0];
    const intervals = [];
    let last = null;
    const tick = (now) => {
      if (last !== null) intervals.push(now - last);
      last = now;
      if (intervals.length < 120) requestAnimationFrame(tick);
      else done(intervals);
    };
    requestAnimationFrame(tick);`);
  const { arrive, painted } = await app.session.execute('return { arrive: window.__arrive, painted: window.__painted }');
  const delays = (kind) =>
    Array.from({ length: count }, (_, i) => painted[kind + i] - arrive[kind + i]).filter((d) => Number.isFinite(d));
  const ours = summary(delays('app'));
  const bare = summary(delays('ref'));
  const frame = summary(frames);
  console.log(
    `final transcript on the UI socket to caption painted (shell, ${delays('app').length}/${count} finals): ` +
      `median ${ours.median.toFixed(1)} ms, p95 ${ours.p95.toFixed(1)} ms; ` +
      `bare socket to div text in the same page: median ${bare.median.toFixed(1)} ms, p95 ${bare.p95.toFixed(1)} ms; ` +
      `frame interval: median ${frame.median.toFixed(1)} ms; ` +
      `${(ours.median / frame.median).toFixed(2)} frames, ${(ours.median / bare.median).toFixed(2)}× the bare socket (median)`,
  );
  if (delays('app').length < count / 2) throw new Error(`only ${delays('app').length} of ${count} captions were painted`);
  // The figure for scripts/bench/report.mjs.
  const references = [
    { id: 'frame', what: "the shell page's frame interval", value: frame.median, ratio_unit: 'frames' },
    { id: 'bare_socket', what: "a bare socket setting a div's text in the same page", value: bare.median },
  ];
  console.log(`BENCH ${JSON.stringify({ id: 'caption.paint', value: ours.median, unit: 'ms', p95: ours.p95, references })}`);
} finally {
  await app.stop();
  await fake.stop();
  await site.stop();
  await backend.stop();
}
