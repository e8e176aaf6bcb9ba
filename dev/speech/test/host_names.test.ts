// The speech stand-in answers only requests addressed to a loopback name, so a page that points
// its own name at 127.0.0.1 (DNS rebinding) cannot open a stream through it.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, describe, test } from "node:test";
import { startSpeechProcess, type SpeechProcess } from "./support/speech_process.ts";

function upgrade(url: string, host: string): Promise<number> {
  const { port } = new URL(url);
  return new Promise((resolve, reject) => {
    const req = http.request({
      host: "127.0.0.1",
      port,
      path: "/transcribe-websocket",
      timeout: 5000,
      headers: {
        host,
        connection: "Upgrade",
        upgrade: "websocket",
        "sec-websocket-version": "13",
        "sec-websocket-key": "dGhlIHNhbXBsZSBub25jZQ==",
      },
    });
    req.on("upgrade", (res, socket) => {
      socket.destroy();
      resolve(res.statusCode ?? 0);
    });
    req.on("response", (res) => {
      res.resume();
      resolve(res.statusCode ?? 0);
    });
    req.on("timeout", () => req.destroy(new Error("no answer within 5 s")));
    req.on("error", reject);
    req.end();
  });
}

describe("host names", () => {
  let speech: SpeechProcess;
  before(async () => {
    speech = await startSpeechProcess();
  });
  after(() => speech.stop());

  test("a stream opens only for a loopback name", async () => {
    const port = new URL(speech.url).port;
    for (const [host, status] of [
      [`127.0.0.1:${port}`, 101],
      [`localhost:${port}`, 101],
      [`rebind.example:${port}`, 421],
      [`127.0.0.1.rebind.example:${port}`, 421],
    ] as const) {
      assert.equal(await upgrade(speech.url, host), status, host);
    }
  });
});
