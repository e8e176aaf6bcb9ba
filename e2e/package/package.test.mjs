// The Debian package, built exactly as `make deb` builds it (scripts/package-deb.sh: the release
// build with -Werror, the bundle built for the backend it names), unpacked into a temporary root
// with dpkg-deb and started from there. The package's backend is the stand-in on a free port, so
// the installed program signs in. It must find its capture helper and audio service from its own
// location, not from a build tree.
import assert from "node:assert/strict";
import { execFile, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { after, before, describe, test } from "node:test";

import { startApp, readyAudioService, waitFor } from "../lib/app.mjs";
import { saveWindowPng } from "../lib/screenshot.mjs";
import { signInWithEmail } from "../lib/signed_in.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.HALCYRA_ROOT ?? path.resolve(here, "..", "..");
const output =
  process.env.HALCYRA_TEST_OUTPUT ?? path.join(root, "test-output");
const harness = path.join(root, "ui", "tests", "e2e", "harness.mjs");
const run = promisify(execFile);

describe("the Debian package", () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "halcyra-deb-"));
  const unpacked = path.join(work, "root");
  let backend;
  let anonKey;
  let deb;
  let app;

  before(async () => {
    const harnessModule = await import(harness);
    anonKey = harnessModule.anonKey;
    backend = await harnessModule.startBackend({ HALCYRA_DEV_AUTOCONFIRM: "1" });
    // The release build runs here; its output shows how far it got if it fails.
    const { stdout } = await run(
      "bash",
      [path.join(root, "scripts", "package-deb.sh")],
      {
        env: {
          ...process.env,
          VITE_HALCYRA_BACKEND_URL: backend.url,
          VITE_HALCYRA_BACKEND_KEY: anonKey,
          HALCYRA_DEB_OUT_DIR: work,
        },
        encoding: "utf8",
        maxBuffer: 256 * 1024 * 1024,
      },
    ).catch((error) => {
      throw new Error(`scripts/package-deb.sh failed:\n${error.stderr}`, {
        cause: error,
      });
    });
    deb = stdout.trim().split("\n").pop();
    execFileSync("dpkg-deb", ["-x", deb, unpacked]);
  });
  after(async () => {
    await app?.stop();
    await backend?.stop();
    fs.rmSync(work, { recursive: true, force: true });
  });

  test("names the package, its version and the libraries it needs", () => {
    const field = (name) =>
      execFileSync("dpkg-deb", ["-f", deb, name], { encoding: "utf8" }).trim();
    assert.equal(field("Package"), "halcyraglass");
    assert.match(field("Version"), /^\d+\.\d+\.\d+$/);
    for (const library of [
      "libwebkit2gtk-4.1-0",
      "libgtk-3-0",
      "libpulse0",
      "libsecret-1-0",
    ]) {
      assert.match(
        field("Depends"),
        new RegExp(library.replace(/[.+]/g, "\\$&")),
      );
    }
  });

  test("installs the programs together, a launcher on PATH, a valid desktop entry and its icon", () => {
    const app_dir = path.join(unpacked, "usr", "lib", "halcyraglass");
    for (const program of [
      "HalcyraGlass",
      "resources/macos/halcyra-capture",
      "resources/audio_service_glass_v6/audio_service",
    ]) {
      fs.accessSync(path.join(app_dir, program), fs.constants.X_OK);
    }
    assert.equal(
      fs.readlinkSync(path.join(unpacked, "usr", "bin", "halcyraglass")),
      "../lib/halcyraglass/HalcyraGlass",
    );
    const entry = path.join(
      unpacked,
      "usr",
      "share",
      "applications",
      "ai.halcyra.glass.desktop",
    );
    execFileSync("desktop-file-validate", [entry]);
    assert.match(fs.readFileSync(entry, "utf8"), /^Icon=ai\.halcyra\.glass$/m);
    fs.accessSync(
      path.join(
        unpacked,
        "usr",
        "share",
        "icons",
        "hicolor",
        "scalable",
        "apps",
        "ai.halcyra.glass.svg",
      ),
    );
  });

  test("the unpacked program starts, runs the audio service it ships and signs in to its backend", async () => {
    const user = { email: `package-${Date.now()}@example.com`, password: "secret-pass" };
    const signup = await fetch(`${backend.url}/auth/v1/signup`, {
      method: "POST",
      headers: {
        apikey: anonKey,
        authorization: `Bearer ${anonKey}`,
        "content-type": "application/json",
      },
      body: JSON.stringify(user),
    });
    assert.ok(signup.ok, `sign-up: ${signup.status} ${await signup.text()}`);

    const launcher = path.join(unpacked, "usr", "bin", "halcyraglass");
    app = await startApp({ env: { HALCYRA_E2E_BINARY: launcher } });
    await app.mainWindow();
    await waitFor(
      async () =>
        app.session.execute(
          'return document.body.innerText.includes("Continue with Google")',
        ),
      {
        what: "the sign-in view",
        timeoutMs: 15000,
      },
    );
    const info = await readyAudioService(app, { timeoutMs: 20000 });
    const exe = fs.readlinkSync(`/proc/${info.pid}/exe`);
    assert.equal(
      exe,
      path.join(
        unpacked,
        "usr",
        "lib",
        "halcyraglass",
        "resources",
        "audio_service_glass_v6",
        "audio_service",
      ),
    );
    await saveWindowPng(app, path.join(output, "package-installed-signin.png"));

    await signInWithEmail(app, user);
    // The sign-in view fades out over the main one; the picture waits until it is gone.
    await waitFor(
      async () =>
        app.session.execute(
          'return !document.querySelector("form input[type=email]")',
        ),
      { what: "the sign-in form to leave" },
    );
    await new Promise((r) => setTimeout(r, 500));
    await saveWindowPng(app, path.join(output, "package-installed-signed-in.png"));
  });
});
