// The Debian package: built from the test build tree, unpacked into a temporary root with
// dpkg-deb and started from there. The installed program must find its capture helper and
// audio service from its own location, not from the build tree.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";

import { startApp, readyAudioService, waitFor } from "../lib/app.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = process.env.HALCYRA_ROOT ?? path.resolve(here, "..", "..");
const buildDir = process.env.HALCYRA_BUILD_DIR ?? path.join(root, "build");
const output =
  process.env.HALCYRA_TEST_OUTPUT ?? path.join(root, "test-output");

describe("the Debian package", () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "halcyra-deb-"));
  const unpacked = path.join(work, "root");
  let deb;
  let app;

  before(() => {
    const printed = execFileSync(
      "bash",
      [path.join(root, "scripts", "package-deb.sh"), "--from-build", buildDir],
      {
        env: { ...process.env, HALCYRA_DEB_OUT_DIR: work },
        encoding: "utf8",
      },
    );
    deb = printed.trim().split("\n").pop();
    execFileSync("dpkg-deb", ["-x", deb, unpacked]);
  });
  after(async () => {
    await app?.stop();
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

  test("the unpacked program starts, shows the sign-in view and runs the audio service it ships", async () => {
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
    fs.mkdirSync(output, { recursive: true });
    const png = Buffer.from(
      await app.session.command("GET", "/screenshot"),
      "base64",
    );
    fs.writeFileSync(path.join(output, "package-installed-signin.png"), png);
  });
});
