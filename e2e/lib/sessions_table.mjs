// The table interview_sessions in the hosted REST dialect, in front of a backend stand-in that
// does not serve it: requests for the table are answered here (upsert with on_conflict and
// merge-duplicates, eq filters, ordering, delete), everything else is passed to the stand-in.
// The caller's token is checked with the stand-in's auth/v1/user, and a caller sees and writes
// only rows with its own user_id, as the hosted row-level security does. Tests can make the
// next writes fail.
import http from 'node:http';

const tablePath = '/rest/v1/interview_sessions';

function send(res, status, body, headers = {}) {
  const text = body === undefined ? '' : JSON.stringify(body);
  res.writeHead(status, { 'content-type': 'application/json', ...headers });
  res.end(text);
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

function eqFilters(params) {
  const filters = {};
  for (const [key, value] of params) {
    if (value.startsWith('eq.')) filters[key] = value.slice(3);
  }
  return filters;
}

export async function startSessionsTable(backendUrl) {
  const rows = new Map();
  const users = new Map();
  let failures = [];
  const writes = [];

  async function userOf(req) {
    const auth = req.headers.authorization ?? '';
    const token = auth.startsWith('Bearer ') ? auth.slice(7) : '';
    if (!token) return null;
    if (users.has(token)) return users.get(token);
    const r = await fetch(`${backendUrl}/auth/v1/user`, {
      headers: { authorization: auth, apikey: req.headers.apikey ?? '' },
    });
    const id = r.ok ? (await r.json()).id ?? null : null;
    if (id) users.set(token, id);
    return id;
  }

  async function table(req, res, url) {
    const origin = req.headers.origin;
    const cors = origin ? { 'access-control-allow-origin': origin, vary: 'Origin' } : {};
    const user = await userOf(req);
    if (!user) return send(res, 401, { message: 'JWT invalid' }, cors);
    const filters = eqFilters(url.searchParams);
    if (req.method === 'GET') {
      let list = [...rows.values()].filter((row) => row.user_id === user);
      list = list.filter((row) => Object.entries(filters).every(([key, value]) => String(row[key]) === value));
      const order = url.searchParams.get('order');
      if (order) {
        const [column, direction] = order.split('.');
        list.sort((a, b) => String(a[column]).localeCompare(String(b[column])) * (direction === 'desc' ? -1 : 1));
      }
      return send(res, 200, list, cors);
    }
    if (req.method === 'POST') {
      const record = JSON.parse((await readBody(req)).toString('utf8'));
      writes.push({ record, prefer: req.headers.prefer ?? '', query: url.search });
      const failure = failures.shift();
      if (failure) return send(res, failure, { message: 'injected failure' }, cors);
      if (record.user_id !== user) return send(res, 403, { code: '42501', message: 'row-level security' }, cors);
      const merge = url.searchParams.get('on_conflict') === 'id' && /resolution=merge-duplicates/.test(req.headers.prefer ?? '');
      const old = rows.get(record.id);
      if (old && !merge) return send(res, 409, { code: '23505', message: 'duplicate key' }, cors);
      if (old && old.user_id !== user) return send(res, 403, { code: '42501', message: 'row-level security' }, cors);
      const now = new Date().toISOString();
      rows.set(record.id, { title: null, created_at: old?.created_at ?? now, ...old, ...record });
      return send(res, 201, undefined, cors);
    }
    if (req.method === 'DELETE') {
      for (const [id, row] of rows) {
        if (row.user_id === user && Object.entries(filters).every(([key, value]) => String(row[key]) === value)) rows.delete(id);
      }
      return send(res, 204, undefined, cors);
    }
    return send(res, 405, { message: 'method not allowed' }, cors);
  }

  function forward(req, res, url) {
    const target = new URL(url.pathname + url.search, backendUrl);
    const upstream = http.request(
      target,
      { method: req.method, headers: { ...req.headers, host: target.host } },
      (answer) => {
        res.writeHead(answer.statusCode ?? 502, answer.headers);
        answer.pipe(res);
      },
    );
    upstream.on('error', () => send(res, 502, { message: 'backend stand-in unreachable' }));
    req.pipe(upstream);
  }

  const server = http.createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    if (url.pathname === tablePath && req.method !== 'OPTIONS') {
      table(req, res, url).catch((error) => send(res, 500, { message: String(error) }));
    } else {
      forward(req, res, url);
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    rows: () => [...rows.values()],
    writes,
    /** The next writes answer these statuses, one each. */
    failNext: (...statuses) => {
      failures = statuses;
    },
    stop: () => new Promise((resolve) => server.close(resolve)),
  };
}
