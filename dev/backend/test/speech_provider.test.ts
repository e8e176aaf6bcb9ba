// Speech grants from a real provider: the backend given a provider key mints the grant through
// the provider's temporary-key API, here the speech stand-in answering it.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { DEV_SPEECH_KEY } from "../../speech/src/settings.ts";
import { verifyTemporaryKey } from "../../speech/src/temporary_key.ts";
import { connect, startRequest, startSpeechProcess, textOf, type SpeechProcess } from "../../speech/test/support/speech_process.ts";
import { DEV_SPEECH_SECRET } from "../src/settings.ts";
import { action, startBackendProcess, uniqueEmail, type ChildBackend } from "./support/backend_process.ts";

// The provider signs its keys with a secret of its own, so a key that opens its stream was
// minted by it, not signed by the backend.
const PROVIDER_SECRET = "the-speech-provider-own-secret-0123456789";

async function signedIn(backend: ChildBackend): Promise<string> {
  const email = uniqueEmail("provider");
  await action(backend.url, "auth.sign_up", { email, password: "secret1" });
  return (await action(backend.url, "auth.sign_in", { email, password: "secret1" })).body.data.access_token;
}

describe("speech grants from the provider's temporary-key API", () => {
  let provider: SpeechProcess;
  const backends: ChildBackend[] = [];
  const backendWith = async (key: string) => {
    const backend = await startBackendProcess({
      HALCYRA_DEV_AUTOCONFIRM: "1",
      HALCYRA_DEV_SPEECH_PROVIDER_KEY: key,
      HALCYRA_DEV_SPEECH_PROVIDER_API_URL: provider.url,
    });
    backends.push(backend);
    return backend;
  };
  before(async () => {
    provider = await startSpeechProcess({ HALCYRA_DEV_SPEECH_SECRET: PROVIDER_SECRET });
  });
  after(async () => {
    for (const backend of backends) await backend.stop();
    await provider.stop();
  });

  test("each grant is a key the provider minted, naming its real-time address", async () => {
    const backend = await backendWith(DEV_SPEECH_KEY);
    const token = await signedIn(backend);
    for (const name of ["session.start", "speech.token"]) {
      const grant = await action(backend.url, name, { session_id: "s1", run_id: "r1" }, token, "interview-proxy");
      assert.equal(grant.body.ok, true, JSON.stringify(grant.body));
      const data = grant.body.data;
      assert.equal(data.ws_url, "wss://stt-rt.soniox.com/transcribe-websocket", name);
      assert.ok(data.expires_in_ms > 590_000 && data.expires_in_ms <= 600_000, `${name}: ${data.expires_in_ms}`);
      assert.equal(data.max_session_ms, 3_600_000, name);
      assert.equal(verifyTemporaryKey(data.token, DEV_SPEECH_SECRET).ok, false, `${name}: not the backend's own key`);

      const stream = await connect(provider.ws_url);
      stream.ws.send(startRequest(data.token));
      stream.ws.send(JSON.stringify({ type: "finalize" }));
      const answer = await stream.waitFor((m) => textOf(m) === "<fin>" || m.error_code !== undefined);
      assert.equal(answer.error_code, undefined, `${name}: the provider accepts its key`);
      stream.ws.close();
    }
    assert.doesNotMatch(backend.stderr(), new RegExp(DEV_SPEECH_KEY));
  });

  test("a provider key the provider refuses fails the grant with its words, not fatally, and is never logged", async () => {
    const wrong = "wrong-provider-key-31337";
    const backend = await backendWith(wrong);
    const grant = await action(backend.url, "session.start", { session_id: "s1", run_id: "r1" }, await signedIn(backend), "interview-proxy");
    assert.deepEqual([grant.status, grant.body.ok, grant.body.code], [502, false, "speech_unavailable"]);
    assert.equal(grant.body.message, "The speech provider refused this backend's provider key (status 401): Invalid API key.");
    assert.doesNotMatch(backend.stderr(), new RegExp(wrong));
  });
});
