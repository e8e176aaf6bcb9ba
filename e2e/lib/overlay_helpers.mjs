// Reading and driving the overlay from outside: element boxes on screen, the X pointer and
// keyboard, and the shell's own combinations turned into xdotool key names.
import { spawn } from 'node:child_process';

import { waitFor } from './app.mjs';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Where an element of the page is on the X screen.
export async function screenBox(app, selector) {
  const id = await app.mainWindow();
  const at = app.geometry(id);
  const box = await app.session.execute(
    'const e = document.querySelector(arguments[0]); if (!e) return null; const r = e.getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height };',
    [selector],
  );
  if (!box) throw new Error(`${selector} is not on the page`);
  return { x: at.x + box.x, y: at.y + box.y, width: box.width, height: box.height, cx: Math.round(at.x + box.x + box.width / 2), cy: Math.round(at.y + box.y + box.height / 2) };
}

// `pauseMs` between steps drags at a hand's pace, for drags the window must keep up with.
export function pointerDrag(app, from, to, steps = 8, pauseMs = 0) {
  // A pause after the press lets the page start what the press begins (a window move) first.
  app.x('xdotool', ['mousemove', '--sync', String(from.x), String(from.y), 'mousedown', '1', 'sleep', '0.2']);
  for (let i = 1; i <= steps; i += 1) {
    // The screen starts at 0; xdotool reads a negative number as an option.
    const x = Math.max(0, Math.round(from.x + ((to.x - from.x) * i) / steps));
    const y = Math.max(0, Math.round(from.y + ((to.y - from.y) * i) / steps));
    const pause = pauseMs > 0 ? ['sleep', String(pauseMs / 1000)] : [];
    app.x('xdotool', ['mousemove', '--sync', String(x), String(y), ...pause]);
  }
  app.x('xdotool', ['mouseup', '1']);
}

const keyNames = { enter: 'Return', up: 'Up', down: 'Down', left: 'Left', right: 'Right', '/': 'slash', '=': 'equal', '-': 'minus' };

// "Ctrl+Alt+Shift+Up" → "ctrl+alt+shift+Up"
export function xdotoolKeys(combo) {
  return combo
    .split('+')
    .map((part) => {
      const lower = part.toLowerCase();
      if (['ctrl', 'alt', 'shift'].includes(lower)) return lower;
      return keyNames[lower] ?? lower;
    })
    .join('+');
}

export async function comboFor(app, action) {
  const report = await app.invoke('get_hotkey_report');
  const entry = report.value.find((r) => r.action === action && r.registered);
  if (!entry) throw new Error(`no registered shortcut for ${action}: ${JSON.stringify(report.value)}`);
  return entry.combo;
}

export function acceptsFocus(app, id) {
  return /Client accepts input or input focus: True/.test(app.x('xprop', ['-id', id, 'WM_HINTS']));
}

// Counts the window's size changes as the X server reports them (ConfigureNotify).
export function watchConfigure(app, id) {
  const xev = spawn('xev', ['-id', id, '-event', 'structure'], { env: app.env, stdio: ['ignore', 'pipe', 'ignore'] });
  let text = '';
  xev.stdout.on('data', (chunk) => (text += chunk));
  return {
    async ready() {
      await sleep(300);
    },
    sizes() {
      return [...text.matchAll(/ConfigureNotify[\s\S]*?width (\d+), height (\d+)/g)].map((m) => `${m[1]}x${m[2]}`);
    },
    stop() {
      xev.kill();
    },
  };
}

export async function overlaySize(app) {
  return app.session.execute('return window.__halcyraTest__.overlay.size()');
}

export async function waitForHeight(app, id, what) {
  return waitFor(
    async () => {
      const size = await overlaySize(app);
      const height = app.geometry(id).height;
      // The shell never makes the window lower than 62 pixels.
      return size && Math.abs(height - Math.max(62, size.total)) <= 1 ? { size, height } : null;
    },
    { timeoutMs: 5000, what },
  );
}

export async function press(app, key) {
  await app.session.execute('window.dispatchEvent(new KeyboardEvent("keydown", { key: arguments[0], bubbles: true }))', [key]);
}
