// Global shortcuts in the real shell: keys typed on the app's display through
// XTest (xdotool), as a user at the keyboard would, whichever window has focus.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { binary, startApp, waitFor } from '../lib/app.mjs';
import { startDisplay } from '../lib/display.mjs';

const grabKey = path.join(path.dirname(binary), 'x11-grab-key');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const combos = [
  ['assist', 'Ctrl+Enter'], ['mic', 'Ctrl+M'], ['screen', 'Ctrl+S'], ['smart', 'Ctrl+D'],
  ['invisible', 'Ctrl+I'], ['invisible', 'Ctrl+H'], ['mode', 'Ctrl+T'], ['context', 'Ctrl+O'],
  ['shortcuts', 'Ctrl+/'], ['reset', 'Ctrl+W'], ['reset', 'Ctrl+R'], ['autofollow', 'Ctrl+Shift+A'],
  ['logout', 'Ctrl+Shift+L'], ['kill', 'Ctrl+Q'], ['kill', 'Ctrl+Shift+Q'], ['move-left', 'Ctrl+Shift+Left'],
  ['move-up', 'Ctrl+Shift+Up'], ['move-right', 'Ctrl+Shift+Right'], ['move-down', 'Ctrl+Shift+Down'],
  ['zoom-in', 'Ctrl+='], ['zoom-out', 'Ctrl+-'], ['zoom-reset', 'Ctrl+0'], ['zoom-in', 'Ctrl+Shift+='],
  ['zoom-in', 'Ctrl+Num+'], ['zoom-out', 'Ctrl+Num-'],
];

describe('global shortcuts', () => {
  let app;
  let id;
  before(async () => {
    app = await startApp();
    id = await app.mainWindow();
    await app.recordEvents('halcyra-shortcut');
  });
  after(() => app?.stop());

  test('every row is registered and reported in table order', async () => {
    const report = await app.invoke('get_hotkey_report');
    assert.equal(report.ok, true);
    assert.deepEqual(
      report.value.map((r) => [r.action, r.combo]),
      combos,
    );
    for (const r of report.value) assert.deepEqual([r.registered, r.error_code], [true, 0], r.combo);
  });

  test('report entries keep the member order action, combo, registered, error_code', async () => {
    const report = await app.invoke('get_hotkey_report');
    assert.deepEqual(Object.keys(report.value[0]), ['action', 'combo', 'registered', 'error_code']);
  });

  test('holding Control+Enter sends nothing; releasing it sends exactly one "assist"', async () => {
    app.x('xdotool', ['keydown', 'ctrl+Return']);
    await sleep(1200); // past the server's auto-repeat delay, so the key repeats
    assert.deepEqual(await app.events('halcyra-shortcut'), [], 'acted before release');
    app.x('xdotool', ['keyup', 'Return', 'ctrl']);
    await waitFor(async () => (await app.events('halcyra-shortcut')).length > 0, { what: 'the shortcut event' });
    await sleep(200);
    assert.deepEqual(await app.events('halcyra-shortcut'), ['assist']);
  });

  test('Control+Shift+Up moves the overlay 45 pixels up and then tells the page', async () => {
    const start = app.geometry(id);
    const seen = (await app.events('halcyra-shortcut')).length;
    const fresh = async () => (await app.events('halcyra-shortcut')).slice(seen);
    app.x('xdotool', ['key', 'ctrl+shift+Up']);
    await waitFor(async () => (await fresh()).length > 0, { what: 'the shortcut event' });
    await sleep(200);
    assert.deepEqual(await fresh(), ['move-up']);
    // The move was made before the event went out; the X server may report it a moment later.
    await waitFor(() => app.geometry(id).y === start.y - 45, { timeoutMs: 2000, what: 'the move' });
    assert.equal(app.geometry(id).x, start.x);
  });

  test('Control+Q ends the shell with status 0', async () => {
    app.x('xdotool', ['key', 'ctrl+q']);
    assert.equal(await app.exitStatus(), 0);
  });
});

describe('a combination another application already holds', () => {
  let display;
  let holder;
  let app;
  before(async () => {
    display = await startDisplay();
    holder = spawn(grabKey, ['s', 'ctrl'], {
      env: { ...process.env, DISPLAY: display.display },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    await new Promise((resolve, reject) => {
      holder.stdout.on('data', (chunk) => String(chunk).includes('grabbed') && resolve());
      holder.on('exit', (code) => reject(new Error(`x11-grab-key exited with ${code}`)));
    });
    app = await startApp({ env: { DISPLAY: display.display } });
  });
  after(() => {
    app?.stop();
    holder?.kill();
    display?.stop();
  });

  test('shows up unregistered with a non-zero code while the other rows work', async () => {
    const report = await app.invoke('get_hotkey_report');
    assert.equal(report.ok, true);
    assert.equal(report.value.length, 25);
    const taken = report.value.find((r) => r.combo === 'Ctrl+S');
    assert.equal(taken.registered, false);
    assert.notEqual(taken.error_code, 0);
    assert.ok(report.value.filter((r) => r.combo !== 'Ctrl+S').every((r) => r.registered && r.error_code === 0));
  });
});
