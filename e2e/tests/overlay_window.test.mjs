// The overlay as the desktop sees it, and the command bridge as the page sees it.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { after, before, describe, test } from "node:test";

import { binary, startApp, waitFor } from "../lib/app.mjs";

const closeRequest = path.join(path.dirname(binary), "x11-close-request");

describe("the overlay window", () => {
  let app;
  let id;
  before(async () => {
    app = await startApp({ page: "plain" });
    id = await app.mainWindow();
  });
  after(() => app?.stop());

  test("is one undecorated, always-on-top, sticky, taskbar-free window that does not take focus", () => {
    assert.equal(app.windowIds().length, 1);
    const props = app.x("xprop", ["-id", id]);
    assert.match(props, /_NET_WM_NAME\(UTF8_STRING\) = "HalcyraAI"/);
    assert.match(props, /_NET_WM_STATE\(ATOM\) = .*_NET_WM_STATE_ABOVE/);
    assert.match(props, /_NET_WM_STATE\(ATOM\) = .*_NET_WM_STATE_STICKY/);
    assert.match(props, /_NET_WM_STATE\(ATOM\) = .*_NET_WM_STATE_SKIP_TASKBAR/);
    // Motif hints: flags 0x2 (decorations) with decorations 0.
    assert.match(props, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0/);
    assert.match(props, /Client accepts input or input focus: False/);
  });

  test("is 860 x 610 at the top centre of the 1920-pixel display, 24 pixels down", () => {
    assert.deepEqual(app.geometry(id), {
      x: (1920 - 860) / 2,
      y: 24,
      width: 860,
      height: 610,
    });
  });

  test("a window-manager close request leaves it open and reaches the page once per request", async () => {
    await app.recordEvents("halcyra-close-requested");
    execFileSync(closeRequest, [id], { env: app.env });
    execFileSync(closeRequest, [id], { env: app.env });
    await waitFor(
      async () => (await app.events("halcyra-close-requested")).length === 2,
      {
        what: "two close events",
      },
    );
    assert.deepEqual(await app.events("halcyra-close-requested"), [null, null]);
    assert.equal(app.windowIds().length, 1);
  });

  test("a command call round-trips", async () => {
    assert.deepEqual(await app.invoke("window_inner_size"), {
      ok: true,
      value: { width: 860, height: 610 },
    });
    assert.deepEqual(await app.invoke("window_scale_factor"), {
      ok: true,
      value: 1,
    });
  });

  test("unknown commands and bad arguments fail with texts that name them", async () => {
    const unknown = await app.invoke("no_such_command", {});
    assert.equal(unknown.ok, false);
    assert.match(unknown.value, /no_such_command/);

    const missing = await app.invoke("move_window", { dx: 1 });
    assert.equal(missing.ok, false);
    assert.match(missing.value, /move_window/);
    assert.match(missing.value, /dy/);

    const illTyped = await app.invoke("set_typing_focus", { enabled: "yes" });
    assert.equal(illTyped.ok, false);
    assert.match(illTyped.value, /set_typing_focus/);
    assert.match(illTyped.value, /enabled/);
    assert.deepEqual(
      app.geometry(id),
      { x: 530, y: 24, width: 860, height: 610 },
      "nothing moved",
    );
  });

  test("move_window by (0, 0) keeps the place and an offset moves it", async () => {
    assert.deepEqual(await app.invoke("move_window", { dx: 0, dy: 0 }), {
      ok: true,
      value: null,
    });
    await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(app.geometry(id), {
      x: 530,
      y: 24,
      width: 860,
      height: 610,
    });
    assert.deepEqual(await app.invoke("move_window", { dx: -30, dy: 45 }), {
      ok: true,
      value: null,
    });
    await waitFor(() => app.geometry(id).x === 500, { what: "the move" });
    assert.deepEqual(app.geometry(id), {
      x: 500,
      y: 69,
      width: 860,
      height: 610,
    });
    await app.invoke("move_window", { dx: 30, dy: -45 });
  });

  test("web addresses open only when allowed, and the opener really runs", async () => {
    const cases = [
      ["https://accounts.example.com/auth?x=1", true],
      ["http://127.0.0.1:5555/callback", true],
      ["http://localhost:3000/", true],
      ["http://127.0.0.1.example.net/", false],
      ["http://localhost.example.net/", false],
      ["http://example.com/", false],
      ["file:///etc/passwd", false],
      ["javascript:alert(1)", false],
      ["", false],
    ];
    for (const [url, allowed] of cases) {
      const r = await app.invoke("open_external_url", { url });
      assert.deepEqual(
        r,
        allowed
          ? { ok: true, value: null }
          : { ok: false, value: "That sign-in address is not allowed." },
        url,
      );
    }
    const expected = cases
      .filter(([, ok]) => ok)
      .map(([url]) => ({ program: "xdg-open", args: url }));
    await waitFor(() => app.opened().length >= expected.length, {
      what: "the openers",
    });
    // Each opener runs detached, so they may finish in any order.
    const byArgs = (a, b) => a.args.localeCompare(b.args);
    assert.deepEqual(app.opened().sort(byArgs), expected.sort(byArgs));
  });

  test("the camera page is the one non-web address; settings pages follow their list", async () => {
    const before = app.opened().length;
    assert.deepEqual(
      await app.invoke("open_external_url", { url: "ms-settings:camera" }),
      { ok: true, value: null },
    );
    assert.deepEqual(
      await app.invoke("open_settings_page", { page: "camera" }),
      {
        ok: false,
        value: "That settings page is not allowed.",
      },
    );
    assert.deepEqual(
      await app.invoke("open_settings_page", { page: "ms-settings:sound" }),
      { ok: true, value: null },
    );
    await waitFor(() => app.opened().length === before + 2, {
      what: "the settings openers",
    });
    assert.deepEqual(
      app
        .opened()
        .slice(before)
        .sort((a, b) => a.args.localeCompare(b.args)),
      [
        { program: "gnome-control-center", args: "camera" },
        { program: "gnome-control-center", args: "sound" },
      ],
    );
    assert.equal(app.windowIds().length, 1, "the overlay stays shown");
  });

  test("open_log_folder creates the folder and opens it", async () => {
    const r = await app.invoke("open_log_folder");
    assert.equal(r.ok, true);
    assert.equal(
      r.value,
      path.join(app.dir, "state", "ai.halcyra.glass", "logs"),
    );
    await waitFor(() => app.opened().some((o) => o.args === r.value), {
      what: "the folder opener",
    });
  });
});

for (const command of ["close_app", "kill_app"]) {
  describe(command, () => {
    let app;
    before(async () => {
      app = await startApp({ page: "plain" });
      await app.mainWindow();
    });
    after(() => app?.stop());

    test("ends the process with status 0 and never replies", async () => {
      // The page goes away with the process, so the driver's own call may fail too.
      const reply = app.invoke(command).then(
        (r) => ({ replied: r }),
        () => "no reply",
      );
      assert.equal(await app.exitStatus(), 0);
      assert.equal(await reply, "no reply");
    });
  });
}
