import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../testing/fake_bridge";
import { initialState, useStore } from "../store";
import {
  clearLiveTranscription,
  flushLiveTranscription,
  pushSpeechToken,
  startLiveTranscription,
  stopLiveTranscription,
  setSocketFactoryForTests,
} from "../transcription/live_transcription";
import { resetLiveTextState } from "../transcription/live_text_state";
import { applyServiceInfo, resetAddressDiscovery } from "./address_discovery";
import { endpointFromServiceInfo, httpUrl, socketUrl } from "./service_endpoint";
import type { SocketLike } from "./service_link";

class FakeSocket implements SocketLike {
  readyState = 0;
  sent: Record<string, unknown>[] = [];
  onopen: ((event: Event) => void) | null = null;
  onclose: ((event: CloseEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  onmessage: ((event: MessageEvent) => void) | null = null;
  constructor(readonly url: string) {}
  send(data: string) {
    this.sent.push(JSON.parse(data) as Record<string, unknown>);
  }
  close() {
    if (this.readyState === 3) return;
    this.readyState = 3;
    this.onclose?.(new CloseEvent("close"));
  }
  open() {
    this.readyState = 1;
    this.onopen?.(new Event("open"));
  }
  receive(message: unknown) {
    this.onmessage?.(new MessageEvent("message", { data: JSON.stringify(message) }));
  }
  actions() {
    return this.sent.map((m) => m.action);
  }
}

const ready = (http: number, ws: number, token = "t0ken/with&reserved=chars") => ({
  state: "ready",
  http_port: http,
  ws_port: ws,
  token,
});

let sockets: FakeSocket[];
let bridge: FakeBridge;
let posts: string[];

beforeEach(() => {
  vi.useFakeTimers();
  useStore.setState(initialState());
  resetLiveTextState();
  resetAddressDiscovery();
  sockets = [];
  posts = [];
  setSocketFactoryForTests((url) => {
    const socket = new FakeSocket(url);
    sockets.push(socket);
    return socket;
  });
  vi.stubGlobal(
    "fetch",
    vi.fn((url: string, init?: RequestInit) => {
      posts.push(`${init?.method ?? "GET"} ${new URL(url).pathname}`);
      return Promise.resolve(new Response("{}"));
    }),
  );
  bridge = installFakeBridge({ audio_service_info: () => ready(41001, 41002) });
});

afterEach(() => {
  stopLiveTranscription();
  setSocketFactoryForTests(undefined);
  removeFakeBridge();
  vi.useRealTimers();
});

async function started(): Promise<FakeSocket> {
  startLiveTranscription();
  await vi.advanceTimersByTimeAsync(0);
  const socket = sockets.at(-1);
  if (!socket) throw new Error("no socket was opened");
  return socket;
}

describe("service endpoint", () => {
  it.each([
    [{ state: "ready", http_port: 1, ws_port: 2, token: "" }, "http://127.0.0.1:1", true],
    [{ state: "ready", http_port: 1, token: "x" }, "http://127.0.0.1:49211", false],
    [{ state: "ready", http_port: 1, ws_port: 0 }, "http://127.0.0.1:49211", false],
    [{ state: "restarting", http_port: 1, ws_port: 2 }, "http://127.0.0.1:49211", false],
  ])("%j gives %s (managed %s)", (info, httpBase, managed) => {
    expect(endpointFromServiceInfo(info)).toMatchObject({ httpBase, managed });
  });

  it("URL-encodes the token in both addresses and adds nothing for an empty one", () => {
    const endpoint = endpointFromServiceInfo(ready(5, 6, "a b&c=d/é"));
    expect(httpUrl(endpoint, "/levels")).toBe("http://127.0.0.1:5/levels?token=a%20b%26c%3Dd%2F%C3%A9");
    expect(socketUrl(endpoint)).toBe("ws://127.0.0.1:6/ws?token=a%20b%26c%3Dd%2F%C3%A9");
    expect(httpUrl({ ...endpoint, token: "" }, "/x?y=1")).toBe("http://127.0.0.1:5/x?y=1");
  });
});

describe("the audio service socket", () => {
  it("connects to the managed address and sends the opening sequence, then pings", async () => {
    localStorage.setItem("halcyraai.transcribe_mic", "off");
    useStore.setState({ language: "EN" });
    const socket = await started();
    expect(socket.url).toBe("ws://127.0.0.1:41002/ws?token=t0ken%2Fwith%26reserved%3Dchars");
    socket.open();
    await vi.advanceTimersByTimeAsync(0);
    // The audio session's own microphone frames follow once its POST has been answered.
    expect(socket.actions()).toEqual([
      "start",
      "set_keys",
      "mic_transcription",
      "set_language",
      "mic_transcription",
      "set_keys",
    ]);
    expect(socket.sent[1]).toEqual({
      action: "set_keys",
      provider: "soniox",
      auth_mode: "token",
      api_url: "",
      anon_key: "",
      language: "en",
      mic_transcription: false,
    });
    expect(posts).toEqual(["POST /mic_transcription", "POST /session/start"]);
    expect(useStore.getState().sttLogs.map((entry) => entry.message)).toEqual([
      "Connected to local audio service",
    ]);
    await vi.advanceTimersByTimeAsync(8000);
    expect(socket.actions().filter((a) => a === "ping")).toHaveLength(2);
    localStorage.clear();
  });

  it("pushes a grant held from before the socket opened, with the time it has left", async () => {
    pushSpeechToken({ token: "temp:k", region: "local", wsUrl: "", expiresAt: Date.now() + 600_000 });
    const socket = await started();
    socket.open();
    expect(socket.sent.at(-1)).toEqual({
      action: "set_token",
      token: "temp:k",
      region: "local",
      ws_url: "",
      expires_in_ms: 600_000,
    });
  });

  it("reconnects 800 ms after a close while the endpoint is managed", async () => {
    const socket = await started();
    socket.open();
    socket.close();
    expect(useStore.getState().sttError).toBe("Audio service reconnecting...");
    await vi.advanceTimersByTimeAsync(799);
    expect(sockets).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(sockets).toHaveLength(2);
    expect(sockets[1]?.url).toBe(socket.url);
  });

  it("moves to the new address when the shell restarts the service on new ports", async () => {
    const socket = await started();
    socket.open();
    bridge.emit("halcyra:audio-service", { state: "restarting", http_port: 0, ws_port: 0 });
    expect(socket.readyState).toBe(1);
    bridge.emit("halcyra:audio-service", ready(42001, 42002, "fresh-token"));
    expect(socket.readyState).toBe(3);
    await vi.advanceTimersByTimeAsync(800);
    expect(sockets.at(-1)?.url).toBe("ws://127.0.0.1:42002/ws?token=fresh-token");
  });

  it("keeps a stale socket's close from touching the newer socket", async () => {
    const first = await started();
    first.open();
    bridge.emit("halcyra:audio-service", ready(43001, 43002, "next"));
    await vi.advanceTimersByTimeAsync(800);
    const second = sockets.at(-1);
    second?.open();
    first.onclose?.(new CloseEvent("close"));
    await vi.advanceTimersByTimeAsync(3000);
    expect(sockets).toHaveLength(2);
    expect(second?.readyState).toBe(1);
  });

  it.each([
    [
      {
        type: "stream_status",
        interviewer: true,
        candidate: false,
        ready: false,
        revoked: false,
        need_token: false,
      },
      "connected",
      null,
    ],
    [
      {
        type: "stream_status",
        interviewer: false,
        candidate: false,
        ready: false,
        revoked: true,
        need_token: true,
      },
      "error",
      "Access revoked or missing credentials",
    ],
    [
      {
        type: "stream_status",
        interviewer: false,
        candidate: false,
        ready: false,
        revoked: false,
        need_token: false,
      },
      "connecting",
      "Connecting speech service...",
    ],
    [{ type: "stt_error", error: "Soniox said: quota" }, "error", "Speech service error"],
    [{ type: "stt_error", error: "" }, "error", "Speech streaming error"],
    [{ type: "stt_error", error: "Microphone unplugged" }, "error", "Microphone unplugged"],
  ])("%j sets the transcription status", async (message, status, error) => {
    const socket = await started();
    socket.open();
    socket.receive(message);
    expect(useStore.getState()).toMatchObject({ sttStatus: status, sttError: error });
  });

  it("asks for a speech token each time the service needs one", async () => {
    const needed = vi.fn();
    window.addEventListener("halcyra:speech-token-needed", needed);
    const socket = await started();
    socket.open();
    const status = {
      type: "stream_status",
      interviewer: false,
      candidate: false,
      ready: false,
      revoked: false,
    };
    socket.receive({ ...status, need_token: true });
    socket.receive({ ...status, need_token: true });
    expect(needed).toHaveBeenCalledTimes(2);
    expect(useStore.getState().sttError).toBe("Acquiring speech token...");
    window.removeEventListener("halcyra:speech-token-needed", needed);
  });

  it("turns transcripts and levels into captions and voice flags, and ignores bad frames", async () => {
    const socket = await started();
    socket.open();
    socket.onmessage?.(new MessageEvent("message", { data: "not json" }));
    socket.receive({ type: "levels", interviewer_speaking: true, candidate_speaking: false });
    socket.receive({ type: "transcript", speaker: "interviewer", text: "Tell me", is_final: false });
    socket.receive({
      type: "transcript",
      speaker: "interviewer",
      text: "Tell me about yourself.",
      is_final: true,
    });
    socket.receive({ type: "transcript", speaker: "candidate", text: "Sure.", is_final: true });
    expect(useStore.getState()).toMatchObject({
      liveInterviewerText: "Tell me about yourself.",
      liveCandidateText: "Sure.",
      liveInterviewerSpeaking: true,
    });
    socket.receive({ type: "clear" });
    expect(useStore.getState().liveInterviewerText).toBe("");
  });

  it("clears the captions and the service's text, and flushes over the socket or by POST", async () => {
    applyServiceInfo(ready(41001, 41002));
    flushLiveTranscription();
    await vi.advanceTimersByTimeAsync(0);
    expect(posts).toContain("POST /flush");
    const socket = await started();
    socket.open();
    await vi.advanceTimersByTimeAsync(0);
    socket.receive({ type: "transcript", speaker: "interviewer", text: "Old words", is_final: true });
    posts.length = 0;
    clearLiveTranscription();
    flushLiveTranscription();
    await vi.advanceTimersByTimeAsync(0);
    expect(useStore.getState().liveInterviewerText).toBe("");
    expect(socket.actions().slice(-2)).toEqual(["clear", "flush"]);
    expect(posts).toEqual(["POST /clear"]);
    // A transcript of the cleared words, stamped well before the clear, stays out.
    socket.receive({
      type: "transcript",
      speaker: "interviewer",
      text: "Old words",
      is_final: true,
      timestamp: Date.now() / 1000 - 1,
    });
    expect(useStore.getState().liveInterviewerText).toBe("");
  });

  it("pushes a changed microphone preference and withdraws the grant with an empty token", async () => {
    const socket = await started();
    socket.open();
    await vi.advanceTimersByTimeAsync(0);
    socket.sent.length = 0;
    useStore.getState().setTranscribeMic(false);
    pushSpeechToken(null);
    expect(socket.sent).toEqual([
      { action: "mic_transcription", enabled: false },
      { action: "set_keys", mic_transcription: false },
      { action: "set_token", token: "" },
    ]);
    localStorage.clear();
  });
});
