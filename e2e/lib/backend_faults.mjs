// A pass-through proxy in front of the backend stand-in that can make the next writes to the
// table interview_sessions fail, so that tests can show the failed-save paths, or drop every
// connection for a while, as a network that is gone would. Every other request, and every
// write it does not fail, reaches the stand-in unchanged; the writes it saw are recorded with
// their query and Prefer header.
import http from 'node:http';

const tablePath = '/rest/v1/interview_sessions';

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

export async function startBackendFaults(backendUrl) {
  let failures = [];
  let unreachable = false;
  const writes = [];

  async function handle(req, res) {
    if (unreachable) {
      req.socket.destroy();
      return;
    }
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const body = req.method === 'GET' || req.method === 'HEAD' ? null : await readBody(req);
    if (url.pathname === tablePath && req.method === 'POST') {
      writes.push({ query: url.search, prefer: req.headers.prefer ?? '', record: JSON.parse(body.toString('utf8')) });
      const status = failures.shift();
      if (status) {
        const origin = req.headers.origin;
        res.writeHead(status, {
          'content-type': 'application/json',
          ...(origin ? { 'access-control-allow-origin': origin, vary: 'Origin' } : {}),
        });
        res.end(JSON.stringify({ message: 'injected failure' }));
        return;
      }
    }
    const target = new URL(url.pathname + url.search, backendUrl);
    const headers = { ...req.headers, host: target.host };
    const answer = await fetch(target, { method: req.method, headers, body, redirect: 'manual' });
    const out = {};
    answer.headers.forEach((value, key) => {
      if (key !== 'content-encoding' && key !== 'content-length' && key !== 'transfer-encoding') out[key] = value;
    });
    res.writeHead(answer.status, out);
    if (answer.body) {
      for await (const chunk of answer.body) res.write(chunk);
    }
    res.end();
  }

  const server = http.createServer((req, res) => {
    handle(req, res).catch((error) => {
      if (!res.headersSent) res.writeHead(502, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ message: `backend stand-in unreachable: ${error}` }));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    writes,
    /** The next writes to interview_sessions answer these statuses, one each. */
    failNext: (...statuses) => {
      failures = statuses;
    },
    /** While on, every request's connection is dropped unanswered. */
    setUnreachable: (on) => {
      unreachable = on;
      if (on) server.closeAllConnections?.();
    },
    stop: () =>
      new Promise((resolve) => {
        server.closeAllConnections?.();
        server.close(resolve);
      }),
  };
}

// The user's saved sessions as the stand-in's REST layer returns them to that user.
export async function savedSessions(backendUrl, anonKey, email, password) {
  const login = await fetch(`${backendUrl}/auth/v1/token?grant_type=password`, {
    method: 'POST',
    headers: { apikey: anonKey, 'content-type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  const { access_token: token } = await login.json();
  const r = await fetch(`${backendUrl}/rest/v1/interview_sessions?select=*&order=updated_at.desc`, {
    headers: { apikey: anonKey, authorization: `Bearer ${token}` },
  });
  if (!r.ok) throw new Error(`interview_sessions answered ${r.status}: ${await r.text()}`);
  return r.json();
}
