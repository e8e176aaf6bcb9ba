import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { DEFAULT_SCRIPT, parseScript, ScriptError } from "../src/script.ts";
import { loadSettings, SettingsError } from "../src/settings.ts";
import { runSpeechProcess } from "./support/speech_process.ts";

test("scripts must be a JSON list of non-empty texts", () => {
  assert.deepEqual(parseScript('[" Hello there. ", "Next"]', "s.json"), ["Hello there.", "Next"]);
  for (const bad of ["[]", '["ok", ""]', '{"texts": ["a"]}', "[1, 2]", "not json"]) {
    assert.throws(() => parseScript(bad, "s.json"), ScriptError, bad);
  }
});

test("settings default to the local values and refuse nonsense", () => {
  const defaults = loadSettings({});
  assert.equal(defaults.port, 54322);
  assert.deepEqual(defaults.script, DEFAULT_SCRIPT);
  assert.throws(() => loadSettings({ PORT: "http" }), SettingsError);
  assert.throws(() => loadSettings({ HALCYRA_DEV_SPEECH_THRESHOLD: "2" }), SettingsError);
  assert.throws(() => loadSettings({ HALCYRA_DEV_SPEECH_SECRET: "short" }), SettingsError);
  assert.equal(defaults.pace, "utterance");
  assert.equal(loadSettings({ HALCYRA_DEV_SPEECH_PACE: "provider" }).pace, "provider");
  assert.throws(() => loadSettings({ HALCYRA_DEV_SPEECH_PACE: "fast" }), SettingsError);
});

test("a bad script file stops the start with a message that names it", async () => {
  const dir = mkdtempSync(join(tmpdir(), "halcyra-speech-script-"));
  try {
    const path = join(dir, "broken.json");
    writeFileSync(path, "[");
    const { child, stderr } = runSpeechProcess({ HALCYRA_DEV_SPEECH_SCRIPT: path });
    const code = await new Promise((resolve) => child.once("exit", resolve));
    assert.equal(code, 1);
    assert.match(stderr(), new RegExp(`cannot start: ${path.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")} is not valid JSON`));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
