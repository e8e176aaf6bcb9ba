// A headless Wayland desktop (sway with XWayland, PipeWire, the desktop portal with its wlroots
// backend) for one test file, run as an unprivileged user: sway refuses to run as root, and the
// portal only serves callers of its own user. See tools/wayland-desktop.sh.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

import { binary, waitFor } from './app.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const tools = path.join(here, '..', 'tools');
export const desktopUser = 'halcyra-desktop';

function ensureUser() {
  try {
    execFileSync('id', ['-u', desktopUser], { stdio: 'ignore' });
  } catch {
    execFileSync('useradd', ['--system', '--create-home', '--home-dir', `/var/lib/${desktopUser}`, '--shell', '/usr/sbin/nologin', desktopUser]);
  }
}

// A process of the desktop user on a D-Bus session bus of its own, in its own process group.
function spawnOnOwnBus(args, options = {}) {
  return spawn(
    'runuser',
    ['-u', desktopUser, '--', 'dbus-run-session', `--config-file=${path.join(tools, 'wayland-bus.conf')}`, '--', ...args],
    { detached: true, ...options },
  );
}

function endGroup(child) {
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    // already ended
  }
}

export async function startWaylandDesktop() {
  ensureUser();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'halcyra-wayland-'));
  fs.chmodSync(dir, 0o755);
  execFileSync('chown', [desktopUser, dir]);
  const ready = path.join(dir, 'ready');
  const session = spawnOnOwnBus(['bash', path.join(tools, 'wayland-desktop.sh'), ready], {
    stdio: ['ignore', 'ignore', fs.openSync(path.join(dir, 'session.log'), 'a')],
  });
  const started = await waitFor(() => fs.existsSync(ready) || session.exitCode !== null, {
    timeoutMs: 30000,
    what: 'the Wayland desktop',
  }).catch(() => false);
  if (!started || !fs.existsSync(ready)) {
    endGroup(session);
    throw new Error(`the Wayland desktop did not start; see ${dir}`);
  }
  const vars = Object.fromEntries(
    fs.readFileSync(ready, 'utf8').trim().split('\n').map((line) => [line.slice(0, line.indexOf('=')), line.slice(line.indexOf('=') + 1)]),
  );
  const env = {
    WAYLAND_DISPLAY: vars.WAYLAND_DISPLAY,
    DISPLAY: vars.DISPLAY,
    XDG_RUNTIME_DIR: vars.XDG_RUNTIME_DIR,
    XDG_SESSION_TYPE: 'wayland',
    XDG_CURRENT_DESKTOP: 'sway',
    DBUS_SESSION_BUS_ADDRESS: vars.DBUS_SESSION_BUS_ADDRESS,
  };
  const others = [];
  return {
    dir,
    env,
    user: desktopUser,
    // Hands a folder of the test (the shell's home) to the desktop's user.
    own(folder) {
      execFileSync('chown', ['-R', desktopUser, folder]);
    },
    // Runs a program of the desktop (swaymsg, grim) as its user; its standard output.
    run(args) {
      return execFileSync(
        'runuser',
        ['-u', desktopUser, '--', 'env', `SWAYSOCK=${vars.SWAYSOCK}`, `WAYLAND_DISPLAY=${vars.WAYLAND_DISPLAY}`, `XDG_RUNTIME_DIR=${vars.XDG_RUNTIME_DIR}`, ...args],
        { encoding: 'utf8' },
      );
    },
    // sway's view of its windows.
    tree() {
      return JSON.parse(this.run(['swaymsg', '-r', '-t', 'get_tree']));
    },
    // A GlobalShortcuts portal (the test double) on a private bus of its own; `triggers`
    // maps shortcut ids to the trigger "the user picked" in the desktop.
    async startShortcutsPortal({ triggers = {} } = {}) {
      const args = Object.entries(triggers).flatMap(([id, trigger]) => ['--trigger', `${id}=${trigger}`]);
      const child = spawnOnOwnBus([path.join(path.dirname(binary), 'portal-shortcuts-double'), ...args], {
        stdio: ['pipe', 'pipe', 'inherit'],
      });
      others.push(child);
      const lines = [];
      const waiting = [];
      readline.createInterface({ input: child.stdout }).on('line', (line) => {
        lines.push(line);
        for (const w of waiting.splice(0)) w();
      });
      const address = await waitFor(() => lines.find((l) => l.startsWith('ready '))?.slice(6), {
        timeoutMs: 15000,
        what: 'the GlobalShortcuts portal double',
      });
      return {
        address,
        // The shortcuts of the bind requests: [{id, preferred, description}].
        binds: () =>
          lines
            .filter((l) => l.startsWith('bind '))
            .map((l) => {
              const [id, preferred, description] = l.slice(5).split('\t');
              return { id, preferred, description };
            }),
        // The user presses and releases the shortcut's trigger.
        async press(id) {
          const before = lines.length;
          child.stdin.write(`press ${id}\n`);
          await waitFor(() => lines.slice(before).includes(`pressed ${id}`), { what: `the press of ${id}` });
        },
      };
    },
    stop() {
      // The double ends at the end of its input, and its bus with it.
      for (const child of others) {
        child.stdin.end();
        endGroup(child);
      }
      endGroup(session);
      // The desktop script runs in a session of its own: it and everything it started end
      // through its own process group.
      try {
        const [pid, group] = fs.readFileSync(path.join(dir, 'desktop.pid'), 'utf8').trim().split(' ').map(Number);
        for (const target of [-group, pid]) {
          try {
            process.kill(target, 'SIGTERM');
          } catch {
            // already ended
          }
        }
      } catch {
        // never started
      }
      // The document portal's mount in the runtime folder may outlive the session for a moment.
      try {
        fs.rmSync(dir, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
      } catch (error) {
        console.log(`left the desktop's folder ${dir} behind: ${error.message}`);
      }
    },
  };
}
