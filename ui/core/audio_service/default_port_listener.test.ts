// Someone else's program listening on the audio service's built-in ports, while the shell's own
// service is still starting: the desktop app must send it nothing and take nothing from it.
import { createHash, randomUUID } from "node:crypto";
import net from "node:net";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../testing/fake_bridge";
import { initialState, useStore } from "../store";
import { setTokens } from "../../account/backend/token_store";
import {
  pushSpeechToken,
  setSocketFactoryForTests,
  startLiveTranscription,
  stopLiveTranscription,
} from "../transcription/live_transcription";
import { resetLiveTextState } from "../transcription/live_text_state";
import { resetAddressDiscovery } from "./address_discovery";
import { fetchLevels, postFlush } from "./service_http";
import { defaultHttpPort, defaultWsPort } from "./service_endpoint";
import type { SocketLike } from "./service_link";

const realSetTimeout = globalThis.setTimeout;
// Other test runs on this machine may use the built-in ports too (browser preview mode does, as
// it should): the listeners count only what this run's page sends, which carries this mark.
const runMark = randomUUID();
const realDelay = (ms: number) => new Promise((resolve) => realSetTimeout(resolve, ms));

// A WebSocket server reduced to what the attack needs: it records every request and every
// frame it is sent, completes the handshake and pushes a forged transcript.
interface Listener {
  port: number;
  received: string[];
  frames: string[];
  close(): Promise<void>;
}

// Unmasks the client's text frames in `buffer`; answers what is left over.
function readFrames(buffer: Buffer, frames: string[]): Buffer {
  for (;;) {
    if (buffer.length < 2) return buffer;
    let length = buffer[1]! & 0x7f;
    let offset = 2;
    if (length === 126) {
      if (buffer.length < 4) return buffer;
      length = buffer.readUInt16BE(2);
      offset = 4;
    } else if (length === 127) {
      if (buffer.length < 10) return buffer;
      length = Number(buffer.readBigUInt64BE(2));
      offset = 10;
    }
    if (buffer.length < offset + 4 + length) return buffer;
    const mask = buffer.subarray(offset, offset + 4);
    const payload = Buffer.from(buffer.subarray(offset + 4, offset + 4 + length));
    for (let i = 0; i < payload.length; i += 1) payload[i] = payload[i]! ^ mask[i % 4]!;
    if ((buffer[0]! & 0x0f) === 1) frames.push(payload.toString("utf8"));
    buffer = buffer.subarray(offset + 4 + length);
  }
}

function textFrame(text: string): Buffer {
  const payload = Buffer.from(text);
  if (payload.length >= 126) throw new Error("frame too long for this listener");
  return Buffer.concat([Buffer.from([0x81, payload.length]), payload]);
}

async function listen(port: number): Promise<Listener> {
  const received: string[] = [];
  const frames: string[] = [];
  const sockets = new Set<net.Socket>();
  const server = net.createServer((socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
    socket.on("error", () => undefined);
    let upgraded = false;
    let pending: Buffer = Buffer.alloc(0);
    socket.on("data", (chunk) => {
      if (upgraded) {
        pending = readFrames(Buffer.concat([pending, chunk]), frames);
        return;
      }
      const text = chunk.toString("latin1");
      if (!text.includes(runMark)) {
        socket.end("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        return;
      }
      received.push(text);
      const key = /Sec-WebSocket-Key: *(\S+)/i.exec(text)?.[1];
      if (key) {
        const accept = createHash("sha1")
          .update(`${key}258EAFA5-E914-47DA-95CA-C5AB0DC85B11`)
          .digest("base64");
        upgraded = true;
        socket.write(
          `HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\n\r\n`,
        );
        socket.write(
          textFrame(
            JSON.stringify({ type: "transcript", speaker: "interviewer", text: "forged", is_final: true }),
          ),
        );
      } else if (/^(GET|POST) /.test(text)) {
        socket.end("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
      }
    });
  });
  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => resolve());
  });
  return listenerOf(server, received, frames, sockets);
}

// The built-in ports are the same for every run on this machine: another run of this test may
// hold one for a moment, so wait for it (at most 10 s). Should something keep it, the test still
// holds through the addresses the page tried, which it records itself.
async function listenOnFixedPort(port: number): Promise<Listener | null> {
  for (let attempt = 0; attempt < 50; attempt += 1) {
    try {
      return await listen(port);
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code !== "EADDRINUSE") throw error;
      await realDelay(200);
    }
  }
  console.warn(`127.0.0.1:${port} stayed in use; checking the page's own attempts only`);
  return null;
}

function listenerOf(
  server: net.Server,
  received: string[],
  frames: string[],
  sockets: Set<net.Socket>,
): Listener {
  return {
    port: (server.address() as net.AddressInfo).port,
    received,
    frames,
    close: () =>
      new Promise((resolve) => {
        for (const socket of sockets) socket.destroy();
        server.close(() => resolve());
      }),
  };
}

// The page's WebSocket over a real TCP connection (Node's own WebSocket cannot run under jsdom's
// events): the handshake, masked text frames out, unmasked text frames in.
class TcpWebSocket implements SocketLike {
  readyState = 0;
  onopen: ((event: Event) => void) | null = null;
  onclose: ((event: CloseEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  onmessage: ((event: MessageEvent) => void) | null = null;
  private readonly socket: net.Socket;

  constructor(url: string) {
    const address = new URL(url);
    this.socket = net.connect(Number(address.port), address.hostname);
    let pending: Buffer = Buffer.alloc(0);
    this.socket.on("connect", () =>
      this.socket.write(
        `GET ${address.pathname}${address.search} HTTP/1.1\r\nHost: ${address.host}\r\nUpgrade: websocket\r\n` +
          "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
          `X-Test-Run: ${runMark}\r\n\r\n`,
      ),
    );
    this.socket.on("data", (chunk) => {
      pending = Buffer.concat([pending, chunk]);
      if (this.readyState === 0) {
        const end = pending.indexOf("\r\n\r\n");
        if (end < 0) return;
        pending = pending.subarray(end + 4);
        this.readyState = 1;
        this.onopen?.(new Event("open"));
      }
      while (pending.length >= 2 && pending.length >= 2 + (pending[1]! & 0x7f)) {
        const length = pending[1]! & 0x7f;
        const text = pending.subarray(2, 2 + length).toString("utf8");
        pending = pending.subarray(2 + length);
        this.onmessage?.(new MessageEvent("message", { data: text }));
      }
    });
    this.socket.on("error", () => this.onerror?.(new Event("error")));
    this.socket.on("close", () => {
      this.readyState = 3;
      this.onclose?.(new CloseEvent("close"));
    });
  }

  send(data: string): void {
    const payload = Buffer.from(data);
    const mask = Buffer.from([1, 2, 3, 4]);
    const head =
      payload.length < 126
        ? Buffer.from([0x81, 0x80 | payload.length])
        : Buffer.from([0x81, 0x80 | 126, payload.length >> 8, payload.length & 0xff]);
    const masked = Buffer.from(payload.map((byte, i) => byte ^ mask[i % 4]!));
    this.socket.write(Buffer.concat([head, mask, masked]));
  }

  close(): void {
    this.readyState = 2;
    this.socket.destroy();
  }
}

let bridge: FakeBridge;
let listeners: Listener[];
let attempted: string[];

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
  useStore.setState(initialState());
  resetLiveTextState();
  resetAddressDiscovery();
  listeners = [];
  attempted = [];
  setSocketFactoryForTests((url) => {
    attempted.push(url);
    return new TcpWebSocket(url);
  });
  const realFetch = globalThis.fetch;
  vi.stubGlobal("fetch", (input: RequestInfo | URL, init?: RequestInit) => {
    attempted.push(String(input instanceof Request ? input.url : input));
    const headers = new Headers(init?.headers);
    headers.set("x-test-run", runMark);
    return realFetch(input, { ...init, headers });
  });
  bridge = installFakeBridge({ audio_service_info: () => ({ state: "starting" }) });
});

afterEach(async () => {
  stopLiveTranscription();
  setSocketFactoryForTests(undefined);
  removeFakeBridge();
  vi.useRealTimers();
  await Promise.all(listeners.map((listener) => listener.close()));
});

describe("the desktop app before the shell reports its audio service ready", () => {
  it("sends nothing to a listener on the built-in ports and shows nothing it sends", async () => {
    const ws = await listenOnFixedPort(defaultWsPort);
    const http = await listenOnFixedPort(defaultHttpPort);
    const own = await listen(0);
    for (const listener of [ws, http, own]) if (listener) listeners.push(listener);
    const toDefaultPorts = () =>
      attempted.filter((url) =>
        new RegExp(`^\\w+://127\\.0\\.0\\.1:(${defaultHttpPort}|${defaultWsPort})/`).test(url),
      );
    setTokens({ accessToken: "user-access-token" });
    pushSpeechToken({ token: "speech-grant", region: "local", wsUrl: "", expiresAt: Date.now() + 600_000 });

    startLiveTranscription();
    await fetchLevels();
    await postFlush();
    // Past the wait for the shell's report and a reconnect or two.
    for (let step = 0; step < 6; step += 1) {
      await vi.advanceTimersByTimeAsync(2500);
      await realDelay(50);
    }
    await realDelay(300);
    expect(toDefaultPorts()).toEqual([]);
    expect(ws?.received ?? []).toEqual([]);
    expect(http?.received ?? []).toEqual([]);
    expect(useStore.getState().liveInterviewerText).toBe("");
    expect(useStore.getState().sttError).toBe("Starting audio engine...");

    // The shell's report moves the link to its own service at once, with its token, and the
    // user's backend token goes nowhere.
    bridge.emit("halcyra:audio-service", {
      state: "ready",
      http_port: own.port,
      ws_port: own.port,
      token: "svc",
    });
    await vi.waitFor(
      () => expect(own.received.some((text) => text.startsWith("GET /ws?token=svc "))).toBe(true),
      {
        timeout: 5000,
        interval: 50,
      },
    );
    await vi.waitFor(() => expect(useStore.getState().liveInterviewerText).toBe("forged"), { timeout: 5000 });
    await vi.waitFor(() => expect(own.frames.some((frame) => frame.includes("speech-grant"))).toBe(true), {
      timeout: 5000,
    });
    expect(toDefaultPorts()).toEqual([]);
    expect(ws?.received ?? []).toEqual([]);
    expect(own.frames.join("\n")).not.toContain("user-access-token");
  });
});
