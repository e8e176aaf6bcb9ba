// The embedded UI bundle as the web view receives it.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, describe, test } from "node:test";

import { startApp } from "../lib/app.mjs";

const policy =
  "default-src 'self' ipc: http://127.0.0.1:* ws://127.0.0.1:* http://localhost:* ws://localhost:*; " +
  "script-src 'self'; worker-src 'self' blob:; " +
  "connect-src 'self' ipc: http://127.0.0.1:* ws://127.0.0.1:* http://localhost:* ws://localhost:* https: wss:; " +
  "img-src 'self' https: data: blob:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; " +
  "media-src 'self' blob: data:; frame-src 'none'; object-src 'none'; base-uri 'none'; frame-ancestors 'none';";

describe("the embedded UI bundle", () => {
  let app;
  before(async () => {
    app = await startApp();
    await app.mainWindow();
  });
  after(() => app?.stop());

  test("is the page titled HalcyraAI with its root element, loaded from the app origin", async () => {
    assert.equal(await app.session.url(), "halcyra://app/index.html");
    assert.deepEqual(
      await app.session.execute(
        'return [document.title, !!document.getElementById("root")]',
      ),
      ["HalcyraAI", true],
    );
  });

  test("every response carries the content security policy, and unknown paths answer index.html", async () => {
    const answers = JSON.parse(
      await app.session.executeAsync(`
        const done = arguments[0];
        (async () => {
          const out = [];
          for (const path of ['/index.html', '/no/such/page', '/login?x=1']) {
            const r = await fetch(path);
            const body = await r.text();
            out.push({ path, status: r.status, csp: r.headers.get('content-security-policy'),
                       type: r.headers.get('content-type'), isIndex: body.includes('<div id="root">') });
          }
          done(JSON.stringify(out));
        })().catch((e) => done(JSON.stringify(String(e))));`),
    );
    assert.ok(Array.isArray(answers), String(answers));
    for (const a of answers) {
      assert.equal(a.status, 200, a.path);
      assert.equal(a.csp, policy, a.path);
      assert.equal(a.type, "text/html; charset=utf-8", a.path);
      assert.equal(a.isIndex, true, a.path);
    }
  });

  // A page on another loopback port offers a script that would use the bridge.
  test("a script from another loopback port never runs in the overlay, nor does a <base> pointing there", async () => {
    const requests = [];
    const server = http.createServer((req, res) => {
      requests.push(req.url);
      res.writeHead(200, { "Content-Type": "text/javascript" });
      res.end("window.__foreignScriptRan = true; window.__HALCYRA__.invoke('get_hotkey_report');");
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    const origin = `http://127.0.0.1:${server.address().port}`;
    try {
      const outcome = JSON.parse(
        await app.session.executeAsync(
          `const [origin, done] = arguments;
           const violations = [];
           document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
           const base = document.createElement('base');
           base.href = origin + '/';
           document.head.appendChild(base);
           const baseURI = document.baseURI;
           base.remove();
           const script = document.createElement('script');
           script.src = origin + '/evil.js';
           script.onload = () => finish('loaded');
           script.onerror = () => finish('blocked');
           document.head.appendChild(script);
           function finish(how) {
             setTimeout(() => done(JSON.stringify({ how, ran: window.__foreignScriptRan === true, violations, baseURI })), 100);
           }`,
          [origin],
        ),
      );
      assert.equal(outcome.how, "blocked");
      assert.equal(outcome.ran, false);
      assert.ok(outcome.violations.some((d) => d.startsWith("script-src")), JSON.stringify(outcome.violations));
      assert.equal(outcome.baseURI, "halcyra://app/index.html");
      assert.deepEqual(requests, []);
    } finally {
      server.close();
    }
  });
});
