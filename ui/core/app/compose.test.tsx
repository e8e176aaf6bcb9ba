// The app as the running page assembles it (composeApp and the main overlay view), with only the
// network edge faked: the shell bridge, the audio service's HTTP and WebSocket, the backend.
// Each case follows a user's step through every part it crosses.
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTokens } from "../../account/backend/token_store";
import { MainOverlayView } from "./main_overlay_view";
import nativeReport from "../settings/testdata/native_report.json";
import serviceReport from "../settings/testdata/service_report.json";
import { initialState, useStore } from "../store";
import { deferred, tokenWith } from "../testing/fake_backend";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../testing/fake_bridge";
import { resetAddressDiscovery } from "../audio_service/address_discovery";
import { resetLiveTextState } from "../transcription/live_text_state";
import { composeApp, type App } from "./compose";

// The realtime channel of the support badge is a socket of its own, not the audio service's.
vi.mock("../../account/support/realtime_client", () => ({
  openMessageChannel: async () => ({ sendTyping: () => undefined, close: () => undefined }),
}));

const service = { state: "ready", http_port: 41001, ws_port: 41002, token: "0".repeat(48) };

class FakeSocket {
  static opened: FakeSocket[] = [];
  readyState = 0;
  sent: Record<string, unknown>[] = [];
  onopen: ((event: Event) => void) | null = null;
  onclose: ((event: CloseEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  onmessage: ((event: MessageEvent) => void) | null = null;
  constructor(readonly url: string) {
    FakeSocket.opened.push(this);
    setTimeout(() => {
      this.readyState = 1;
      this.onopen?.(new Event("open"));
    }, 0);
  }
  send(data: string) {
    this.sent.push(JSON.parse(data) as Record<string, unknown>);
  }
  close() {
    if (this.readyState === 3) return;
    this.readyState = 3;
    this.onclose?.(new CloseEvent("close"));
  }
  receive(message: unknown) {
    this.onmessage?.(new MessageEvent("message", { data: JSON.stringify(message) }));
  }
}

interface CueForm {
  fields: Record<string, string>;
}

type Answer = (form: CueForm) => Response | Promise<Response>;

// What the audio service and the backend were sent, and how the backend answers cues.
let servicePosts: string[];
let cueForms: CueForm[];
let backendPaths: string[];
let answer: Answer;
let bridge: FakeBridge;
let app: App;
let latencyLines: Record<string, unknown>[];

const encoder = new TextEncoder();

function sseLines(...events: (Record<string, unknown> | "[DONE]")[]): string {
  return events.map((event) => `data: ${event === "[DONE]" ? "[DONE]" : JSON.stringify(event)}\n\n`).join("");
}

async function fingerprintOf(fields: Record<string, string>): Promise<string> {
  const text = `${fields.context_tools ?? ""}\u0000${fields.mode_prompt ?? ""}\u0000${fields.candidate_profile ?? ""}`;
  const digest = await crypto.subtle.digest("SHA-256", encoder.encode(text));
  return [...new Uint8Array(digest)].map((byte) => byte.toString(16).padStart(2, "0")).join("");
}

// The backend's answer to a cue: a few tokens about the question, confirming its context.
async function answerAbout(form: CueForm): Promise<Response> {
  const question = form.fields.question_text ?? "";
  const body = sseLines(
    { remoteText: question },
    { token: "On " },
    { token: `"${question}": ` },
    { token: "yes." },
    "[DONE]",
  );
  return new Response(body, {
    headers: { "content-type": "text/event-stream", "x-context-ref": await fingerprintOf(form.fields) },
  });
}

// A stream that sends two tokens, then keeps the connection open and silent, or breaks it.
function twoTokensThen(end: "silence" | "drop"): Response {
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      controller.enqueue(encoder.encode(sseLines({ token: "Let me " }, { token: "think" })));
      if (end === "drop") setTimeout(() => controller.error(new TypeError("Load failed")), 10);
    },
  });
  return new Response(body, { headers: { "content-type": "text/event-stream" } });
}

function formFields(form: FormData): Record<string, string> {
  const out: Record<string, string> = {};
  form.forEach((value, name) => {
    out[name] = typeof value === "string" ? value : `<file ${(value as File).name}>`;
  });
  return out;
}

function json(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } });
}

async function fakeNetwork(input: RequestInfo | URL, init: RequestInit = {}): Promise<Response> {
  const url = new URL(typeof input === "string" ? input : input instanceof URL ? input.href : input.url);
  if (url.port === String(service.http_port)) {
    servicePosts.push(`${init.method ?? "GET"} ${url.pathname}`);
    if (url.pathname === "/diagnostics") return json(serviceReport);
    return json({});
  }
  const path = url.pathname.replace(/^\/+/, "");
  backendPaths.push(`${init.method ?? "GET"} ${path}`);
  if (path === "functions/v1/interview-proxy" && init.body instanceof FormData) {
    const form = { fields: formFields(init.body) };
    cueForms.push(form);
    return answer(form);
  }
  if (path.startsWith("rest/v1/user_profiles"))
    return json([{ user_id: "user-1", onboarding_completed: true }]);
  if (path === "functions/v1/app-api") return json({ ok: true, data: { modes: [] } });
  if (path.startsWith("rest/v1/interview_sessions")) return new Response(null, { status: 201 });
  return new Response(null, { status: 204 });
}

const socket = () => {
  const open = FakeSocket.opened.filter((candidate) => candidate.readyState === 1).at(-1);
  if (!open) throw new Error("the audio service's socket is not open");
  return open;
};

// The interviewer says something: the service's final transcript (and where the speech ended).
function interviewerSays(text: string): void {
  const at = Date.now() / 1000;
  act(() => {
    socket().receive({ type: "endpoint", speaker: "interviewer", t_speech_end: at - 0.4 });
    socket().receive({ type: "transcript", speaker: "interviewer", text, is_final: true, timestamp: at });
  });
}

const pressShortcut = (action: string) => act(() => bridge.emit("halcyra-shortcut", action));

async function storedTurns(count: number) {
  await vi.waitFor(
    () => {
      const state = useStore.getState();
      expect(state.turns).toHaveLength(count);
      expect(state.cuePhase).toBe("idle");
    },
    { timeout: 10_000 },
  );
  return useStore.getState().turns;
}

beforeEach(async () => {
  localStorage.clear();
  sessionStorage.clear();
  localStorage.setItem(
    "halcyraai.access_token",
    tokenWith({ sub: "user-1", exp: Math.floor(Date.now() / 1000) + 3600 }),
  );
  localStorage.setItem("halcyraai.expires_at", String(Math.floor(Date.now() / 1000) + 3600));
  localStorage.setItem("halcyraai.user", JSON.stringify({ id: "user-1", email: "ada@example.com" }));
  localStorage.setItem("halcyraai.guide.v3.user-1", "1");
  useStore.setState(initialState());
  resetAddressDiscovery();
  resetLiveTextState();
  servicePosts = [];
  cueForms = [];
  backendPaths = [];
  latencyLines = [];
  answer = answerAbout;
  FakeSocket.opened = [];
  vi.stubGlobal("WebSocket", FakeSocket);
  vi.stubGlobal("fetch", vi.fn(fakeNetwork));
  vi.spyOn(console, "info").mockImplementation((label: unknown, line: unknown) => {
    if (label === "[latency]") latencyLines.push(line as Record<string, unknown>);
  });
  bridge = installFakeBridge({
    audio_service_info: () => service,
    run_diagnostics: () => nativeReport,
    get_hotkey_report: () => [],
    get_capture_status: () => null,
  });
  // Signed in as the desktop app keeps it: the tokens in memory, the user in storage.
  setTokens({
    accessToken: tokenWith({ sub: "user-1", exp: Math.floor(Date.now() / 1000) + 3600 }),
    refreshToken: "refresh-1",
  });
  // The limits a user gets, shortened so that a stalled answer ends within the test, yet long
  // enough that a starved test worker's pause between an answer's tokens does not end a healthy one.
  app = composeApp({ cueLimits: { idleMs: 2500, deadlineMs: 10_000 }, now: () => Date.now() });
  render(<MainOverlayView app={app} />);
  fireEvent.click(screen.getAllByRole("button", { name: "Start Session" })[0]!);
  await vi.waitFor(() => socket());
});

afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("the app as it runs", () => {
  it("two spoken questions go out one at a time: the first never comes back as the caption", async () => {
    interviewerSays("What is sharding?");
    pressShortcut("assist");
    const [first] = await storedTurns(1);
    expect(first).toMatchObject({ interviewerText: "What is sharding?", source: "mic" });
    // The live text was cleared on the audio service too, over its socket and POST /clear.
    expect(servicePosts).toContain("POST /clear");
    expect(socket().sent.map((message) => message.action)).toContain("clear");
    expect(useStore.getState().liveInterviewerText).toBe("");

    // The service hands back the question just answered, then the words after it.
    interviewerSays("What is sharding?");
    expect(useStore.getState().liveInterviewerText).toBe("");
    interviewerSays("What is sharding? How would you scale it");
    expect(useStore.getState().liveInterviewerText).toBe("How would you scale it");
    pressShortcut("assist");
    const turns = await storedTurns(2);
    expect(cueForms.map((form) => form.fields.question_text)).toEqual([
      "What is sharding?",
      "How would you scale it",
    ]);
    expect(turns[1]).toMatchObject({ interviewerText: "How would you scale it" });
  });

  it("the latency record of a spoken question carries its speech end and final transcript", async () => {
    interviewerSays("Tell me about Kafka.");
    pressShortcut("assist");
    await storedTurns(1);
    await vi.waitFor(() => expect(latencyLines).toHaveLength(1));
    const line = latencyLines[0]!;
    expect(line.speech_end_ms).toBeLessThan(0);
    expect(line.stt_final_ms).toBeLessThanOrEqual(0);
    expect(line).toHaveProperty("first_token_ms");
  });

  it("sign-out forgets the context reference the backend confirmed", async () => {
    interviewerSays("Why Redis?");
    pressShortcut("assist");
    await storedTurns(1);
    expect(useStore.getState().confirmedContextRef).toMatch(/^[0-9a-f]{64}$/);
    pressShortcut("logout");
    const dialog = await screen.findByRole("dialog");
    fireEvent.click(within(dialog).getByRole("button", { name: "Save & continue" }));
    await vi.waitFor(() => expect(localStorage.getItem("halcyraai.user")).toBeNull());
    expect(useStore.getState().confirmedContextRef).toBe("");
  });

  it("a screen cue goes through the trigger: Get Cue meanwhile waits for the capture, one cue asks", async () => {
    const capture = deferred<string>();
    bridge.handlers.capture_desktop_png = () => capture.promise;
    interviewerSays("Explain this diagram");
    pressShortcut("screen");
    pressShortcut("assist");
    await act(async () => capture.resolve("iVBORw0KGgo="));
    await storedTurns(1);
    expect(cueForms).toHaveLength(1);
    expect(cueForms[0]!.fields).toMatchObject({ screen_b64: "iVBORw0KGgo=", web_tools: "false" });
    expect(cueForms[0]!.fields).not.toHaveProperty("question_text");
    expect(useStore.getState().turns[0]).toMatchObject({ source: "screen" });
  });

  it("a paused session refuses a screen cue as it refuses every cue", async () => {
    act(() => useStore.getState().setPaused(true));
    pressShortcut("screen");
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(bridge.callsOf("capture_desktop_png")).toHaveLength(0);
    expect(cueForms).toHaveLength(0);
  });

  it.each<[string, "silence" | "drop", string]>([
    ["an answer that stalls after two tokens fails as too slow", "silence", "HY-NET-002"],
    ["a connection dropped mid-answer fails as interrupted", "drop", "HY-CUE-004"],
  ])("%s, frees the engine, and the next question is answered", async (_label, end, code) => {
    answer = () => twoTokensThen(end);
    interviewerSays("How do you shard Postgres?");
    pressShortcut("assist");
    const panel = await screen.findByTestId("error-panel", {}, { timeout: 10_000 });
    expect(panel.textContent).toContain(code);
    expect(useStore.getState()).toMatchObject({ cuePhase: "idle", pendingTurn: null, turns: [] });

    answer = answerAbout;
    interviewerSays("What about replication?");
    pressShortcut("assist");
    const [turn] = await storedTurns(1);
    expect(turn).toMatchObject({ interviewerText: "What about replication?" });
  });
});
