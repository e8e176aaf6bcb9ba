// Starts the real HalcyraGlass on a private display, driven through WebKitWebDriver.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { startDisplay } from './display.mjs';
import { startPageServer } from './page_server.mjs';
import { Session, SessionTimeout, startDriver } from './webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.HALCYRA_ROOT ?? path.resolve(here, '..', '..');
const buildDir = process.env.HALCYRA_BUILD_DIR ?? path.join(root, 'build');
export const binary = path.join(buildDir, 'stage', 'HalcyraGlass');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(check, { timeoutMs = 10000, intervalMs = 50, what = 'condition' } = {}) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(intervalMs);
  }
}

// page: 'bundle' loads the embedded UI; 'plain' a blank page from a loopback
// server chosen through HALCYRA_UI_DEV_URL, for tests of the shell alone.
// onDisplay(name) runs on the fresh display before the shell starts (a keyboard layout, say).
// home: the folder of an earlier run, kept by stop({ keepHome: true }), for a restart that
// finds the page storage and files the shell left there.
// The shell's audio service as it reports itself once ready (its ports, token and pid).
export async function readyAudioService(app, { timeoutMs = 30000 } = {}) {
  return waitFor(
    async () => {
      const reply = await app.invoke('audio_service_info');
      return reply.ok && reply.value.state === 'ready' ? reply.value : null;
    },
    { timeoutMs, what: 'the audio service to report ready' },
  );
}

// desktop: a desktop session to run in instead of a private display (a Wayland session from
// wayland_desktop.mjs): its environment, and the user the shell runs as there.
export async function startApp(options = {}, attempt = 1) {
  const { env = {}, args = [], page = 'bundle', onDisplay, home, desktop } = options;
  if (!fs.existsSync(binary)) throw new Error(`HalcyraGlass is not built: ${binary}`);
  const dir = home ?? fs.mkdtempSync(path.join(os.tmpdir(), 'halcyra-e2e-'));
  const bin = path.join(dir, 'bin');
  fs.mkdirSync(bin, { recursive: true });
  for (const name of ['xdg-open', 'gnome-control-center']) {
    const link = path.join(bin, name);
    if (!fs.existsSync(link)) fs.symlinkSync(path.join(here, '..', 'tools', 'fake-opener.sh'), link);
  }
  for (const stale of ['exit-status', 'exit-status.pid']) fs.rmSync(path.join(dir, stale), { force: true });
  const display = desktop ? { display: desktop.env.DISPLAY, stop() {} } : await startDisplay();
  if (onDisplay) await onDisplay(display.display);
  const pageServer = page === 'plain' ? await startPageServer() : null;
  const files = {
    status: path.join(dir, 'exit-status'),
    opened: path.join(dir, 'opened.tsv'),
  };
  const appEnv = {
    ...process.env,
    DISPLAY: display.display,
    PATH: `${bin}:${process.env.PATH}`,
    HOME: dir,
    XDG_DATA_HOME: path.join(dir, 'data'),
    XDG_STATE_HOME: path.join(dir, 'state'),
    XDG_RUNTIME_DIR: dir,
    ASAN_OPTIONS: 'detect_leaks=0',
    NO_AT_BRIDGE: '1',
    HALCYRA_E2E_BINARY: binary,
    HALCYRA_E2E_STATUS_FILE: files.status,
    HALCYRA_E2E_OPENED_FILE: files.opened,
    ...(pageServer ? { HALCYRA_UI_DEV_URL: pageServer.url } : {}),
    ...(desktop ? desktop.env : {}),
    ...env,
  };
  if (desktop) desktop.own(dir);
  const driver = await startDriver(appEnv, { user: desktop?.user });
  let session;
  try {
    session = await Session.create(driver.port, {
      'webkitgtk:browserOptions': {
        binary: path.join(here, '..', 'tools', 'record-exit.sh'),
        args: ['--automation', ...args],
      },
    });
  } catch (e) {
    driver.process.kill();
    display.stop();
    pageServer?.stop();
    // A browser that never connected is started once more, in a new display, with the same home.
    if (e instanceof SessionTimeout && attempt === 1) {
      console.warn(`${e.message}; starting the shell again`);
      return startApp({ ...options, home: dir }, 2);
    }
    throw new Error(`${e.message}\n${driver.log()}`);
  }
  const app = new App({ dir, display, driver, session, files, env: appEnv, pageServer });
  await waitFor(async () => (await session.execute('return document.readyState === "complete" && !!window.__HALCYRA__')), {
    what: 'the page and its bridge',
  });
  return app;
}

export class App {
  constructor({ dir, display, driver, session, files, env, pageServer }) {
    Object.assign(this, { dir, display, driver, session, files, env, pageServer });
  }

  // Calls a shell command from the page: {ok, value}.
  // The value crosses as JSON text: the driver's own encoding does not keep member order.
  async invoke(cmd, args) {
    const text = await this.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       window.__HALCYRA__.invoke(arguments[0], arguments[1]).then(
         (value) => done(JSON.stringify({ ok: true, value: value === undefined ? null : value })),
         (value) => done(JSON.stringify({ ok: false, value })));`,
      [cmd, args ?? {}],
    );
    return JSON.parse(text);
  }

  // Starts recording a shell event in the page; read it back with events().
  async recordEvents(name) {
    await this.session.execute(
      `window.__recorded = window.__recorded || {};
       const name = arguments[0];
       if (!window.__recorded[name]) {
         window.__HALCYRA__.listen(name, (payload) => window.__recorded[name].push(payload));
       }
       window.__recorded[name] = [];`,
      [name],
    );
  }

  async events(name) {
    return JSON.parse(await this.session.execute('return JSON.stringify((window.__recorded || {})[arguments[0]] || [])', [name]));
  }

  // Runs an X client (xprop, xwininfo, xdotool) against the app's display.
  x(program, args) {
    return execFileSync(program, args, { env: this.env, encoding: 'utf8' });
  }

  windowIds() {
    try {
      return this.x('xdotool', ['search', '--onlyvisible', '--name', '^HalcyraAI$']).trim().split('\n').filter(Boolean);
    } catch {
      return [];
    }
  }

  async mainWindow() {
    const ids = await waitFor(() => {
      const found = this.windowIds();
      return found.length ? found : null;
    }, { what: 'the overlay window' });
    return ids[0];
  }

  geometry(id) {
    const info = this.x('xwininfo', ['-id', id]);
    const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
    return { x: num('Absolute upper-left X'), y: num('Absolute upper-left Y'), width: num('Width'), height: num('Height') };
  }

  opened() {
    if (!fs.existsSync(this.files.opened)) return [];
    return fs
      .readFileSync(this.files.opened, 'utf8')
      .split('\n')
      .filter(Boolean)
      .map((line) => {
        const [program, args] = line.split('\t');
        return { program, args };
      });
  }

  pid() {
    const file = `${this.files.status}.pid`;
    return fs.existsSync(file) ? Number(fs.readFileSync(file, 'utf8').trim()) : 0;
  }

  // The shell's exit status, once it has ended.
  async exitStatus(timeoutMs = 10000) {
    const text = await waitFor(() => fs.existsSync(this.files.status) && fs.readFileSync(this.files.status, 'utf8'), {
      timeoutMs,
      what: 'the shell to exit',
    });
    return Number(text.trim());
  }

  // keepHome leaves the folder (page storage, downloads) for a later startApp({ home }).
  async stop({ keepHome = false } = {}) {
    try {
      this.driver.process.kill('SIGTERM');
    } catch {
      // already gone
    }
    const pid = this.pid();
    if (pid) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // already ended
      }
    }
    this.display.stop();
    this.pageServer?.stop();
    if (keepHome) return;
    // The shell's children may still be writing their logs there for a moment; a folder left
    // behind in the temporary directory is not the test's failure, so it is only reported.
    try {
      fs.rmSync(this.dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    } catch (error) {
      console.log(`left the test folder ${this.dir} behind: ${error.message}`);
    }
  }
}
