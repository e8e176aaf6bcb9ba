import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BrowserSpeechStreamer, noCredentialText } from "./browser_streamer";

class FakeSpeechSocket {
  static OPEN = 1;
  static made: FakeSpeechSocket[] = [];
  readyState = 0;
  binaryType = "blob";
  sent: unknown[] = [];
  onopen: (() => void) | null = null;
  onclose: ((event: { code: number; reason: string }) => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  constructor(readonly url: string) {
    FakeSpeechSocket.made.push(this);
  }
  send(data: unknown) {
    this.sent.push(typeof data === "string" ? JSON.parse(data) : data);
  }
  close() {
    this.readyState = 3;
  }
  open() {
    this.readyState = 1;
    this.onopen?.();
  }
}

const grant = { token: "temp:key", region: "", wsUrl: "", expiresAt: Date.now() + 600_000 };

function streamer(overrides: Partial<ConstructorParameters<typeof BrowserSpeechStreamer>[0]> = {}) {
  const calls = {
    partial: [] as string[],
    final: [] as string[],
    errors: [] as string[],
    states: [] as string[],
  };
  const created = new BrowserSpeechStreamer({
    language: "en-US",
    address: "ws://127.0.0.1:1/transcribe-websocket",
    requestGrant: () => Promise.resolve(grant),
    onPartial: (text) => calls.partial.push(text),
    onFinal: (text) => calls.final.push(text),
    onError: (message) => calls.errors.push(message),
    onState: (state) => calls.states.push(state),
    ...overrides,
  });
  return { created, calls };
}

beforeEach(() => {
  vi.useFakeTimers();
  FakeSpeechSocket.made = [];
  vi.stubGlobal("WebSocket", FakeSpeechSocket);
  vi.stubGlobal("navigator", {
    mediaDevices: { getUserMedia: () => Promise.reject(new Error("no microphone")) },
  });
});

afterEach(() => {
  vi.useRealTimers();
});

describe("browser speech streamer", () => {
  it("sends the configuration first, with the base language as a strict hint", async () => {
    const { created } = streamer();
    await created.start();
    FakeSpeechSocket.made[0]?.open();
    expect(FakeSpeechSocket.made[0]?.sent[0]).toEqual({
      api_key: "temp:key",
      model: "stt-rt-v5",
      audio_format: "pcm_s16le",
      sample_rate: 16000,
      num_channels: 1,
      enable_endpoint_detection: true,
      max_endpoint_delay_ms: 500,
      endpoint_latency_adjustment_level: 3,
      endpoint_sensitivity: 0.4,
      language_hints: ["en"],
      language_hints_strict: true,
    });
    created.stop();
  });

  it("keeps the connection alive only after more than 2.5 s without a frame, and finalizes on stop", async () => {
    const { created } = streamer();
    await created.start();
    const socket = FakeSpeechSocket.made[0];
    socket?.open();
    const keepalives = () => socket?.sent.filter((m) => (m as { type?: string }).type === "keepalive").length;
    await vi.advanceTimersByTimeAsync(2500);
    expect(keepalives()).toBe(0);
    await vi.advanceTimersByTimeAsync(2500);
    expect(keepalives()).toBe(1);
    created.sendBlock(new Float32Array(2048).fill(0.1), 16000);
    await vi.advanceTimersByTimeAsync(2500);
    expect(keepalives()).toBe(1);
    created.stop();
    expect(socket?.sent.at(-1)).toEqual({ type: "finalize" });
  });

  it("hands over final and partial text, with foreign tokens and markup dropped", async () => {
    const { created, calls } = streamer();
    await created.start();
    const socket = FakeSpeechSocket.made[0];
    socket?.open();
    socket?.onmessage?.({
      data: JSON.stringify({
        tokens: [
          { text: "Hello", is_final: true, language: "en" },
          { text: " there", is_final: true, language: "en" },
          { text: " नमस्ते", is_final: true, language: "hi" },
          { text: "<end>", is_final: true, language: "" },
          { text: " how", is_final: false, language: "en" },
        ],
      }),
    });
    socket?.onmessage?.({ data: JSON.stringify({ error_code: 401, error_message: "Incorrect API key" }) });
    expect(calls.final).toEqual(["Hello there"]);
    expect(calls.partial).toEqual(["how"]);
    expect(calls.errors).toContain("Incorrect API key");
    created.stop();
  });

  it("hands on one final per utterance when finals arrive word by word, repeated words kept", async () => {
    const { created, calls } = streamer();
    await created.start();
    const socket = FakeSpeechSocket.made[0];
    socket?.open();
    const respond = (...tokens: [string, boolean][]) =>
      socket?.onmessage?.({
        data: JSON.stringify({
          tokens: tokens.map(([text, is_final]) => ({
            text,
            is_final,
            language: text.startsWith("<") ? "" : "en",
          })),
        }),
      });
    respond(["I", false], [" thi", false]);
    respond(["I", true], [" think", false]);
    respond([" think", true], [" I", false], [" ca", false]);
    respond([" I", true], [" can", true], [".", true], ["<end>", true], ["Next", false]);
    respond(["Next", true], [" one", false]);
    expect(calls.partial).toEqual(["I thi", "I think", "I think I ca", "Next", "Next one"]);
    expect(calls.final).toEqual(["I think I can."]);
    // Stopping closes the socket before the finalize answer could come: the final words stay.
    created.stop();
    expect(calls.final).toEqual(["I think I can.", "Next"]);
  });

  it("reconnects 1.5 s after an unexpected close", async () => {
    const { created, calls } = streamer();
    await created.start();
    FakeSpeechSocket.made[0]?.open();
    FakeSpeechSocket.made[0]?.onclose?.({ code: 1006, reason: "" });
    expect(calls.states).toContain("disconnected");
    await vi.advanceTimersByTimeAsync(1499);
    expect(FakeSpeechSocket.made).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(FakeSpeechSocket.made).toHaveLength(2);
    created.stop();
  });

  it("stops without a credential and says why", async () => {
    const { created, calls } = streamer({ requestGrant: () => Promise.resolve(null) });
    await created.start();
    expect(FakeSpeechSocket.made).toHaveLength(0);
    expect(calls.errors).toEqual([noCredentialText]);
  });
});
