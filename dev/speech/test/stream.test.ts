import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { DEV_SPEECH_KEY, DEV_SPEECH_SECRET } from "../src/settings.ts";
import { signTemporaryKey } from "../src/temporary_key.ts";
import {
  connect,
  hasFinalText,
  sendAudio,
  startRequest,
  startSpeechProcess,
  textOf,
  tone,
  type SpeechProcess,
} from "./support/speech_process.ts";

// Real speech from espeak-ng, at 16 kHz mono s16le, for the detector's thresholds.
function spokenAudio(text: string): Buffer {
  const wav = execFileSync("espeak-ng", ["--stdout", text]);
  return execFileSync("sox", ["-t", "wav", "-", "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", "-"], {
    input: wav,
  });
}

function speechSynthesisMissing(): string | false {
  const missing = ["espeak-ng", "sox"].filter((tool) => spawnSync(tool, ["--version"]).error !== undefined);
  if (missing.length === 0) return false;
  if (process.env.HALCYRA_REQUIRE_SERVICES === "1") throw new Error(`${missing.join(" and ")} missing (scripts/deps/standins.apt)`);
  return `${missing.join(" and ")} not installed`;
}

const SCRIPT = ["Tell me about yourself.", "What is sharding and why?", "Thanks."];
const BAD_KEY = "Incorrect API key provided. You can get an API key at https://console.soniox.com";

describe("speech stand-in streams", () => {
  let speech: SpeechProcess;
  let dir: string;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "halcyra-speech-test-"));
    const script = join(dir, "script.json");
    writeFileSync(script, JSON.stringify(SCRIPT));
    speech = await startSpeechProcess({ HALCYRA_DEV_SPEECH_SCRIPT: script, HALCYRA_DEV_SPEECH_IDLE_TIMEOUT_MS: "1000" });
  });
  after(async () => {
    await speech.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  test("keys: the test key and the backend's temporary keys are accepted, anything else refused", async () => {
    const now = Math.floor(Date.now() / 1000);
    const cases: { name: string; key?: string; header?: string; accepted: boolean }[] = [
      { name: "test key", key: DEV_SPEECH_KEY, accepted: true },
      { name: "temporary key", key: signTemporaryKey("user-1", 600, DEV_SPEECH_SECRET), accepted: true },
      { name: "key on the connection", header: DEV_SPEECH_KEY, accepted: true },
      { name: "no key", accepted: false },
      { name: "wrong key", key: "not-the-key", accepted: false },
      { name: "expired temporary key", key: signTemporaryKey("user-1", 60, DEV_SPEECH_SECRET, now - 120), accepted: false },
      { name: "temporary key of another secret", key: signTemporaryKey("user-1", 600, `${DEV_SPEECH_SECRET}-other`), accepted: false },
    ];
    for (const c of cases) {
      const client = await connect(speech.ws_url, c.header ? { authorization: `Bearer ${c.header}` } : {});
      client.ws.send(startRequest(c.key));
      if (c.accepted) {
        client.ws.send(JSON.stringify({ type: "finalize" }));
        const fin = await client.waitFor((m) => textOf(m) === "<fin>");
        assert.equal(fin.error_code, undefined, c.name);
        client.ws.close();
      } else {
        const error = await client.waitFor((m) => m.error_code !== undefined);
        assert.deepEqual([error.error_code, error.error_message], [401, BAD_KEY], c.name);
        assert.equal(await client.closed, 1000, c.name);
      }
    }
  });

  test("the temporary-key API mints keys for the long-lived key only, and they open a stream", async () => {
    const mint = (authorization: string | undefined, body: unknown) =>
      fetch(`${speech.url}/v1/auth/temporary-api-key`, {
        method: "POST",
        headers: { "content-type": "application/json", ...(authorization ? { authorization } : {}) },
        body: typeof body === "string" ? body : JSON.stringify(body),
      }).then(async (response) => ({ status: response.status, body: (await response.json()) as any }));
    const good = { usage_type: "transcribe_websocket", expires_in_seconds: 60 };
    const refusals: { name: string; authorization?: string; body: unknown; status: number; field?: string }[] = [
      { name: "no key", body: good, status: 401 },
      { name: "wrong key", authorization: "Bearer not-the-key", body: good, status: 401 },
      { name: "a temporary key", authorization: `Bearer ${signTemporaryKey("u", 60, DEV_SPEECH_SECRET)}`, body: good, status: 401 },
      { name: "other usage", authorization: `Bearer ${DEV_SPEECH_KEY}`, body: { ...good, usage_type: "transcribe_async" }, status: 400, field: "usage_type" },
      { name: "lifetime too long", authorization: `Bearer ${DEV_SPEECH_KEY}`, body: { ...good, expires_in_seconds: 3601 }, status: 400, field: "expires_in_seconds" },
      { name: "not JSON", authorization: `Bearer ${DEV_SPEECH_KEY}`, body: "{", status: 400 },
    ];
    for (const c of refusals) {
      const answer = await mint(c.authorization, c.body);
      assert.deepEqual([answer.status, answer.body.status_code], [c.status, c.status], c.name);
      assert.equal(typeof answer.body.message, "string", c.name);
      if (c.field) assert.deepEqual(answer.body.validation_errors.map((e: any) => e.loc.at(-1)), [c.field], c.name);
    }

    const minted = await mint(`Bearer ${DEV_SPEECH_KEY}`, good);
    assert.equal(minted.status, 201);
    assert.match(minted.body.api_key, /^temp:/);
    const lifetime = Date.parse(minted.body.expires_at) - Date.now();
    assert.ok(lifetime > 55_000 && lifetime <= 60_000, minted.body.expires_at);
    const client = await connect(speech.ws_url);
    client.ws.send(startRequest(minted.body.api_key));
    client.ws.send(JSON.stringify({ type: "finalize" }));
    const fin = await client.waitFor((m) => textOf(m) === "<fin>" || m.error_code !== undefined);
    assert.equal(fin.error_code, undefined);
    client.ws.close();
  });

  test("start requests the stand-in cannot serve are refused with the reason", async () => {
    const cases: { name: string; first: string | Buffer; code: number; message: RegExp }[] = [
      { name: "unknown model", first: startRequest(DEV_SPEECH_KEY, { model: "whisper" }), code: 400, message: /Invalid model/ },
      { name: "auto format", first: startRequest(DEV_SPEECH_KEY, { audio_format: "auto" }), code: 400, message: /pcm_s16le only/ },
      { name: "no sample rate", first: startRequest(DEV_SPEECH_KEY, { sample_rate: undefined }), code: 400, message: /sample_rate/ },
      { name: "three channels", first: startRequest(DEV_SPEECH_KEY, { num_channels: 3 }), code: 400, message: /num_channels/ },
      { name: "hints not a list", first: startRequest(DEV_SPEECH_KEY, { language_hints: "en" }), code: 400, message: /language_hints/ },
      { name: "not JSON", first: "{model:", code: 400, message: /not valid JSON/ },
      { name: "audio before the start request", first: tone(100), code: 400, message: /first message/ },
    ];
    for (const c of cases) {
      const client = await connect(speech.ws_url);
      client.ws.send(c.first);
      const error = await client.waitFor((m) => m.error_code !== undefined);
      assert.equal(error.error_code, c.code, c.name);
      assert.match(error.error_message, c.message, c.name);
      await client.closed;
    }
  });

  test("each tone burst is answered with the next scripted text: partial, then final, then <end>", async () => {
    const client = await connect(speech.ws_url);
    client.ws.send(startRequest(DEV_SPEECH_KEY));
    sendAudio(client, Buffer.concat([tone(200, 0), tone(900), tone(800, 0), tone(600), tone(800, 0)]));
    await client.waitFor((m) => textOf(m).includes("What is sharding and why?"));

    const responses = client.messages.filter((m) => m.tokens?.length);
    const first_final = responses.findIndex(hasFinalText);
    assert.ok(first_final > 0, "partials come before the first final");
    for (const partial of responses.slice(0, first_final)) {
      assert.ok(partial.tokens.every((t: any) => !t.is_final));
      assert.ok(SCRIPT[0]!.startsWith(textOf(partial)), textOf(partial));
    }
    const final = responses[first_final];
    assert.equal(textOf(final), `${SCRIPT[0]}<end>`);
    const last_token = final.tokens.at(-1);
    assert.deepEqual([last_token.text, last_token.is_final], ["<end>", true]);
    const words = final.tokens.slice(0, -1);
    assert.ok(words.every((t: any) => t.is_final && t.language === "en" && t.start_ms < t.end_ms));
    // The burst ran from 200 to 1100 ms of stream time.
    assert.ok(Math.abs(words[0].start_ms - 200) <= 40 && Math.abs(words.at(-1).end_ms - 1100) <= 40, JSON.stringify(words));
    assert.ok(final.final_audio_proc_ms >= 1100 && final.total_audio_proc_ms >= final.final_audio_proc_ms);

    const finals = client.messages.filter(hasFinalText).map(textOf);
    assert.deepEqual(finals, [`${SCRIPT[0]}<end>`, `${SCRIPT[1]}<end>`]);
    client.ws.close();
  });

  test("a spoken sentence with pauses between words is one utterance", { skip: speechSynthesisMissing() }, async () => {
    const client = await connect(speech.ws_url);
    client.ws.send(startRequest(DEV_SPEECH_KEY));
    sendAudio(client, Buffer.concat([spokenAudio("Tell me about a time you disagreed with your manager."), tone(800, 0)]));
    client.ws.send(JSON.stringify({ type: "finalize" }));
    await client.waitFor((m) => textOf(m) === "<fin>");
    assert.deepEqual(client.messages.filter(hasFinalText).map(textOf), [`${SCRIPT[0]}<end>`]);
    client.ws.close();
  });

  test("without endpoint detection the final text comes without <end>", async () => {
    const client = await connect(speech.ws_url);
    client.ws.send(startRequest(DEV_SPEECH_KEY, { enable_endpoint_detection: false }));
    sendAudio(client, Buffer.concat([tone(600), tone(700, 0)]));
    const final = await client.waitFor(hasFinalText);
    assert.equal(textOf(final), SCRIPT[0]);
    client.ws.close();
  });

  test("a short click is not an utterance", async () => {
    const client = await connect(speech.ws_url);
    client.ws.send(startRequest(DEV_SPEECH_KEY));
    sendAudio(client, Buffer.concat([tone(20), tone(800, 0)]));
    client.ws.send(JSON.stringify({ type: "finalize" }));
    const fin = await client.waitFor((m) => textOf(m) === "<fin>");
    assert.equal(client.messages.filter(hasFinalText).length, 0);
    assert.ok(fin.final_audio_proc_ms >= 800);
    client.ws.close();
  });

  test("finalize answers the utterance in progress at once, then <fin>; its tail is not answered again", async () => {
    const client = await connect(speech.ws_url);
    client.ws.send(startRequest(DEV_SPEECH_KEY));
    sendAudio(client, tone(500));
    client.ws.send(JSON.stringify({ type: "finalize" }));
    await client.waitFor((m) => textOf(m) === "<fin>");
    const finals = client.messages.filter(hasFinalText).map(textOf);
    assert.deepEqual(finals, [SCRIPT[0]], "finals without <end>, before <fin>");

    // The same sound goes on, then silence, then a new burst: only that one is new text.
    sendAudio(client, Buffer.concat([tone(300), tone(700, 0), tone(500), tone(700, 0)]));
    await client.waitFor((m) => textOf(m).startsWith(SCRIPT[1]!));
    assert.deepEqual(client.messages.filter(hasFinalText).map(textOf), [SCRIPT[0], `${SCRIPT[1]}<end>`]);
    client.ws.close();
  });

  test("keepalive holds an idle stream open; silence from the client ends it", async () => {
    const client = await connect(speech.ws_url);
    client.ws.send(startRequest(DEV_SPEECH_KEY));
    for (let i = 0; i < 8; i += 1) {
      await sleep(250);
      client.ws.send(JSON.stringify({ type: "keepalive" }));
    }
    assert.equal(client.messages.length, 0, "keepalive is not answered");
    assert.equal(client.ws.readyState, client.ws.OPEN, "open after 2 s with a 1 s idle limit");
    const error = await client.waitFor((m) => m.error_code !== undefined, 4000);
    assert.equal(error.error_code, 408);
    await client.closed;
  });

  test("an empty frame finalizes what is pending, reports finished and closes", async () => {
    const client = await connect(speech.ws_url);
    client.ws.send(startRequest(DEV_SPEECH_KEY));
    sendAudio(client, tone(500));
    client.ws.send(Buffer.alloc(0));
    const finished = await client.waitFor((m) => m.finished === true);
    assert.deepEqual(finished.tokens, []);
    assert.equal(finished.final_audio_proc_ms, 500);
    assert.deepEqual(client.messages.filter(hasFinalText).map(textOf), [SCRIPT[0]]);
    assert.equal(await client.closed, 1000);
  });

  test("unknown control messages are refused", async () => {
    const client = await connect(speech.ws_url);
    client.ws.send(startRequest(DEV_SPEECH_KEY));
    client.ws.send(JSON.stringify({ type: "rewind" }));
    const error = await client.waitFor((m) => m.error_code !== undefined);
    assert.match(error.error_message, /Unknown control message type "rewind"/);
    await client.closed;
  });
});

describe("speech stand-in at the provider's pace", () => {
  const TEXT = "Tell me about a time you led a team.";
  let speech: SpeechProcess;
  let dir: string;
  before(async () => {
    dir = mkdtempSync(join(tmpdir(), "halcyra-speech-test-"));
    const script = join(dir, "script.json");
    writeFileSync(script, JSON.stringify([TEXT]));
    speech = await startSpeechProcess({ HALCYRA_DEV_SPEECH_SCRIPT: script, HALCYRA_DEV_SPEECH_PACE: "provider" });
  });
  after(async () => {
    await speech.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  test("finals arrive word by word and once each, non-final words are revised, then <end>", async () => {
    const client = await connect(speech.ws_url);
    client.ws.send(startRequest(DEV_SPEECH_KEY));
    sendAudio(client, Buffer.concat([tone(200, 0), tone(2400), tone(800, 0)]));
    const endpoint = await client.waitFor((m) => textOf(m).endsWith("<end>"));
    const responses = client.messages.filter((m) => m.tokens?.length);

    for (const response of responses) {
      const kinds = response.tokens.map((t: any) => t.is_final);
      assert.deepEqual(kinds, [...kinds].sort((a: boolean, b: boolean) => Number(b) - Number(a)), "finals come before non-finals");
    }
    const finalText = (m: any) => m.tokens.filter((t: any) => t.is_final).map((t: any) => t.text).join("");
    assert.equal(responses.map(finalText).join(""), `${TEXT}<end>`, "every word final exactly once");
    const withFinals = responses.filter((m) => finalText(m) !== "");
    assert.ok(withFinals.length > 2, `finals spread over ${withFinals.length} responses`);
    assert.ok(withFinals.indexOf(endpoint) === withFinals.length - 1 && finalText(endpoint) !== "<end>", "the endpoint response carries the last words");

    // A word first heard as a fragment is shown whole in a later response.
    const words = TEXT.split(" ");
    const nonFinals = responses.flatMap((m) => m.tokens.filter((t: any) => !t.is_final).map((t: any) => t.text.trim()));
    const fragment = nonFinals.find((text) => !words.includes(text));
    assert.ok(fragment, JSON.stringify(nonFinals));
    assert.ok(nonFinals.some((text) => text !== fragment && text.startsWith(fragment)), `${fragment} is revised`);
    client.ws.close();
  });

  test("finalize gives the words still owed as finals, then <fin>", async () => {
    const client = await connect(speech.ws_url);
    client.ws.send(startRequest(DEV_SPEECH_KEY));
    sendAudio(client, tone(1500));
    await client.waitFor(hasFinalText);
    client.ws.send(JSON.stringify({ type: "finalize" }));
    await client.waitFor((m) => textOf(m) === "<fin>");
    const finals = client.messages.flatMap((m) => (m.tokens ?? []).filter((t: any) => t.is_final && !t.text.startsWith("<")));
    assert.equal(finals.map((t: any) => t.text).join(""), TEXT);
    client.ws.close();
  });
});
