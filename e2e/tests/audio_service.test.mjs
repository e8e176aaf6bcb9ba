// The audio service as the shell runs it: started with its token and ready
// report, restarted on request, and gone, never restarted, on every way out.
import assert from "node:assert/strict";
import fs from "node:fs";
import { after, before, describe, test } from "node:test";

import { startApp, readyAudioService, waitFor } from "../lib/app.mjs";

function environOf(pid) {
  try {
    const entries = fs
      .readFileSync(`/proc/${pid}/environ`, "utf8")
      .split("\0")
      .filter(Boolean);
    return Object.fromEntries(
      entries.map((e) => [
        e.slice(0, e.indexOf("=")),
        e.slice(e.indexOf("=") + 1),
      ]),
    );
  } catch {
    return null;
  }
}

function alive(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    return (
      stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z"
    );
  } catch {
    return false;
  }
}

// Every running process that was started for this shell, the service and
// anything it started in turn.
function processesOfShell(shellPid) {
  return fs
    .readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .map(Number)
    .filter(
      (pid) =>
        alive(pid) && environOf(pid)?.HALCYRA_PARENT_PID === String(shellPid),
    );
}


describe("the audio service", () => {
  let app;
  before(async () => {
    app = await startApp({ page: "plain" });
  });
  after(() => app?.stop());

  test("is started with its token, ready file and the shell as parent, and reports its ports", async () => {
    const info = await readyAudioService(app);
    assert.deepEqual(Object.keys(info), [
      "state",
      "http_port",
      "ws_port",
      "token",
      "version",
      "protocol",
      "mode",
      "build",
      "executable",
      "log_path",
      "restarts",
      "pid",
      "last_error",
      "started_ms",
      "ready_ms",
    ]);
    assert.equal(info.mode, "frozen");
    assert.match(info.executable, /\/audio_service_glass_v6\/audio_service$/);
    assert.match(info.token, /^[0-9a-f]{48}$/);
    assert.ok(info.http_port > 0 && info.ws_port > 0);
    assert.equal(info.protocol, 2);
    assert.equal(info.last_error, "");

    const env = environOf(info.pid);
    assert.ok(env, "the service process is running");
    assert.equal(env.HALCYRA_SERVICE_TOKEN, info.token);
    assert.equal(env.HALCYRA_PARENT_PID, String(app.pid()));
    assert.equal(env.HALCYRA_MANAGED, "1");
    assert.equal(env.HALCYRA_HTTP_PORT, "0");
    assert.match(
      env.HALCYRA_READY_FILE,
      new RegExp(`/run/audio-ready-${app.pid()}\\.json$`),
    );
    assert.match(env.HALCYRA_MAC_CAPTURE_HELPER, /\/macos\/halcyra-capture$/);
    assert.match(info.log_path, /\/audio-service\.log$/);
  });

  test("restart_audio_service answers the state before the restart, then a new run reports ready", async () => {
    const before = await readyAudioService(app);
    await app.recordEvents("halcyra:audio-service");
    const r = await app.invoke("restart_audio_service");
    assert.equal(r.ok, true);
    assert.equal(r.value.state, "ready");
    assert.equal(r.value.pid, before.pid);

    const events = await waitFor(
      async () => {
        const seen = await app.events("halcyra:audio-service");
        return seen.some((e) => e.state === "ready" && e.pid !== before.pid)
          ? seen
          : null;
      },
      { timeoutMs: 30000, what: "the restarted service to report ready" },
    );
    assert.equal(events[0].state, "restarting");
    assert.match(events[0].last_error, /^restart requested/);
    const ready = events.find((e) => e.state === "ready");
    assert.equal(ready.restarts, 1);
    assert.notEqual(ready.token, before.token);
    assert.equal(alive(before.pid), false);
  });
});

// Every way out of the process stops the service first.
const waysOut = {
  close_app: (app) =>
    app.session.execute("window.__HALCYRA__.invoke('close_app'); return true"),
  kill_app: (app) =>
    app.session.execute("window.__HALCYRA__.invoke('kill_app'); return true"),
  "the kill shortcut": (app) => app.x("xdotool", ["key", "ctrl+alt+q"]),
  "destruction of the window": async (app) =>
    app.x("xdotool", ["windowclose", await app.mainWindow()]),
  "the loop ending": (app) => process.kill(app.pid(), "SIGTERM"),
};

for (const [way, leave] of Object.entries(waysOut)) {
  describe(`leaving by ${way}`, () => {
    let app;
    let shellPid = 0;
    before(async () => {
      app = await startApp({ page: "plain" });
      shellPid = app.pid();
    });
    after(() => {
      // Leave nothing behind even when the check failed.
      for (const pid of shellPid ? processesOfShell(shellPid) : [])
        process.kill(pid, "SIGKILL");
      app?.stop();
    });

    test("leaves no audio service running and starts none", async () => {
      const info = await readyAudioService(app);
      assert.ok(alive(info.pid));
      await leave(app).catch?.(() => {});
      assert.equal(await app.exitStatus(), 0);
      assert.equal(alive(info.pid), false);
      // Nothing started afterwards either.
      await new Promise((r) => setTimeout(r, 500));
      assert.deepEqual(processesOfShell(shellPid), []);
    });
  });
}
