// The few W3C WebDriver calls the tests need, over plain HTTP.
import { spawn } from 'node:child_process';
import net from 'node:net';

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

async function waitForPort(port, deadlineMs) {
  const end = Date.now() + deadlineMs;
  while (Date.now() < end) {
    try {
      const r = await fetch(`http://127.0.0.1:${port}/status`);
      if (r.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`WebKitWebDriver did not listen on ${port}`);
}

// user: run the driver and the browser it starts as that user (a desktop session of its own).
export async function startDriver(env, { user } = {}) {
  const port = await freePort();
  // runuser resets HOME and PATH: they are given again explicitly.
  const [program, args] = user
    ? ['runuser', ['-u', user, '--', 'env', `HOME=${env.HOME}`, `PATH=${env.PATH}`, 'WebKitWebDriver', `--port=${port}`]]
    : ['WebKitWebDriver', [`--port=${port}`]];
  const driver = spawn(program, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  driver.stderr.on('data', (c) => (log += c));
  await waitForPort(port, 20000);
  return { port, process: driver, log: () => log };
}

export class SessionTimeout extends Error {}

export class Session {
  constructor(port, id) {
    this.base = `http://127.0.0.1:${port}/session/${id}`;
  }

  // The driver waits for the browser to connect without a limit of its own; now and then the
  // connection never comes, so the request is given one.
  static async create(port, capabilities, { timeoutMs = 60000 } = {}) {
    const r = await fetch(`http://127.0.0.1:${port}/session`, {
      method: 'POST',
      body: JSON.stringify({ capabilities: { alwaysMatch: capabilities } }),
      signal: AbortSignal.timeout(timeoutMs),
    }).catch((e) => {
      if (e.name !== 'TimeoutError') throw e;
      throw new SessionTimeout(`WebKitWebDriver started no session within ${timeoutMs} ms`);
    });
    const body = await r.json();
    if (!r.ok) throw new Error(`new session failed: ${JSON.stringify(body)}`);
    return new Session(port, body.value.sessionId);
  }

  async command(method, path, body) {
    const r = await fetch(this.base + path, { method, body: body === undefined ? undefined : JSON.stringify(body) });
    const json = await r.json();
    if (!r.ok) {
      const error = new Error(`${path}: ${json.value?.error} ${json.value?.message ?? ''}`);
      error.webdriver = json.value;
      throw error;
    }
    return json.value;
  }

  execute(script, args = []) {
    return this.command('POST', '/execute/sync', { script, args });
  }

  executeAsync(script, args = []) {
    return this.command('POST', '/execute/async', { script, args });
  }

  setScriptTimeout(ms) {
    return this.command('POST', '/timeouts', { script: ms });
  }

  url() {
    return this.command('GET', '/url');
  }
}
