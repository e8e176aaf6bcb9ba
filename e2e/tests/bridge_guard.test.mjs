// Malformed calls and foreign pages never reach or break the shell.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { startApp } from "../lib/app.mjs";

describe("the command bridge", () => {
  let app;
  before(async () => {
    app = await startApp({ page: "plain" });
    await app.mainWindow();
  });
  after(() => app?.stop());

  test("malformed messages straight to the handler are dropped and the shell keeps answering", async () => {
    await app.session.execute(`
      const h = window.webkit.messageHandlers.halcyra;
      const calls = [{ id: 'x', cmd: 'close_app' }, { id: 7 }, { id: 8, cmd: 5 },
                     { id: 9, cmd: 'move_window', args: 'not an object' }, { id: 10, cmd: 'x'.repeat(100000) }];
      for (const m of ['junk', '{"id":', 42, null, [], {}, { id: 11, cmd: 'close_app' }, ...calls,
                       ...calls.map((c) => JSON.stringify(c))]) {
        try { h.postMessage(m); } catch (e) {}
      }`);
    const unserialisable = await app.session.executeAsync(`
      const done = arguments[0];
      window.__HALCYRA__.invoke('move_window', { dx: () => 1 }).then(() => done('resolved'), (e) => done(String(e)));`);
    assert.match(
      unserialisable,
      /move_window.*dx|dx.*move_window/,
      "a function is no argument",
    );
    const bigint = await app.session.executeAsync(`
      const done = arguments[0];
      window.__HALCYRA__.invoke('move_window', { dx: 1n, dy: 0 }).then(() => done('resolved'), (e) => done(String(e)));`);
    assert.notEqual(bigint, "resolved");
    assert.deepEqual(await app.invoke("window_scale_factor"), {
      ok: true,
      value: 1,
    });
    assert.equal(app.windowIds().length, 1, "the window is still there");
  });

  test("a call the shell cannot read as JSON is still answered, with an error", async () => {
    // JSON.stringify writes a lone surrogate as an escape the shell's parser refuses.
    const answer = await app.session.executeAsync(`
      const done = arguments[0];
      const timer = setTimeout(() => done('never settled'), 5000);
      window.__HALCYRA__.invoke('open_external_url', { url: '\\ud800' }).then(
        () => { clearTimeout(timer); done('resolved'); },
        (e) => { clearTimeout(timer); done(String(e)); });`);
    assert.equal(answer, "invalid call: the message is not valid JSON");
    assert.deepEqual(
      await app.invoke("get_hotkey_report").then((r) => r.ok),
      true,
    );
  });

  test("the bridge object cannot be replaced by the page", async () => {
    const result = await app.session.execute(`
      try { window.__HALCYRA__ = { invoke() {} }; } catch (e) {}
      try { window.__HALCYRA__.invoke = null; } catch (e) {}
      return typeof window.__HALCYRA__.invoke;`);
    assert.equal(result, "function");
  });

  test("navigating away from the app is refused", async () => {
    await app.session.execute(
      `location.href = 'https://example.com/'; return null;`,
    );
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await app.session.url(), app.pageServer.url);
    assert.deepEqual(await app.invoke("window_scale_factor"), {
      ok: true,
      value: 1,
    });
  });
});
