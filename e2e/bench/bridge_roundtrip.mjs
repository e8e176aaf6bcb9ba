// Round trip of a sync command from the page to the shell and back, measured in the page.
import { startApp } from '../lib/app.mjs';

const calls = Number(process.argv[2] ?? 2000);
const app = await startApp();
try {
  await app.mainWindow();
  const times = await app.session.executeAsync(
    `const [n, done] = arguments;
     (async () => {
       const bridge = window.__HALCYRA__;
       for (let i = 0; i < 100; i++) await bridge.invoke('window_scale_factor');
       // The page's clock is coarse (about 1 ms), so time batches and take
       // each batch's mean as one sample.
       const batch = 50;
       const out = [];
       for (let b = 0; b < n / batch; b++) {
         const t = performance.now();
         for (let i = 0; i < batch; i++) await bridge.invoke('window_scale_factor');
         out.push((performance.now() - t) / batch);
       }
       done(out);
     })();`,
    [calls],
  );
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  console.log(
    `bridge round trip (sync command, page to shell and back): median ${at(0.5).toFixed(3)} ms, ` +
      `p95 ${at(0.95).toFixed(3)} ms (means of batches of 50) over ${calls} calls`,
  );
  // The figure for scripts/bench/report.mjs.
  console.log(`BENCH ${JSON.stringify({ id: 'bridge.round_trip', value: at(0.5), unit: 'ms', p95: at(0.95) })}`);
} finally {
  await app.stop();
}
