import type { Turn } from "../../core/store_types";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { initialState, useStore } from "../../core/store";
import { deferred } from "../../core/testing/fake_backend";
import { emptyMemory } from "../../core/store_types";
import { newTurn } from "../../core/turns/turn";
import { updateMemoryFromTranscript } from "../memory/interview_memory";
import { events, fields, sseResponse, stubFetch } from "../testing/sse";
import { LatencyRecord } from "./latency_record";
import { cueLimits } from "../stream/stall_watch";
import { createCueEngine, type CueInputs } from "./cue_run";
import { audioDuration, latencyText, waveform } from "./turn_decoration";

let inputs: CueInputs;
const runCue: ReturnType<typeof createCueEngine>["run"] = (input) =>
  createCueEngine({ inputs, limits: cueLimits }).run(input);

beforeEach(() => {
  useStore.setState(initialState());
  inputs = {
    speechEndAt: () => null,
    lastFinalAt: () => null,
    suppressEcho: () => undefined,
    currentMicClip: () => null,
    clearInputs: () => undefined,
  };
  vi.stubGlobal("requestAnimationFrame", (run: () => void) => setTimeout(run, 0));
});

describe("turn decoration", () => {
  it.each([
    [1430, 2000, "1.4s · 2s"],
    [null, 1500, "1.5s"],
    [250, 1234, "0.3s · 1.23s"],
  ])("first token %s and total %s read %s", (first, total, text) =>
    expect(latencyText(first, total)).toBe(text),
  );

  it("sizes the clip duration and waveform", () => {
    expect(audioDuration("one two")).toBe("0:04");
    expect(audioDuration(Array(240).fill("w").join(" "))).toBe("1:40");
    const bars = waveform("hello");
    expect(bars).toHaveLength(56);
    expect(bars.every((bar) => bar >= 0.08 && bar <= 1)).toBe(true);
  });
});

describe("latency record", () => {
  it("keeps the first valid time of each mark and measures from the hotkey", () => {
    const record = new LatencyRecord("r1");
    record.mark("hotkey", 1000);
    record.mark("hotkey", 5000);
    record.mark("first_paint", 2600);
    record.mark("done", Number.NaN);
    expect(record.summary()).toEqual({
      request_id: "r1",
      trigger: "manual",
      hotkey_ms: 0,
      first_paint_ms: 1600,
    });
    expect(record.telemetryBody()).toMatchObject({ p_severity: "warn", p_latency_ms: 1600 });
    expect(record.marksRow()).toMatchObject({
      hotkey_at: new Date(1000).toISOString(),
      done_at: null,
      hotkey_to_first_paint_ms: 1600,
    });
  });
});

describe("runCue", () => {
  it("streams into a pending turn and stores the finished cue", async () => {
    stubFetch(() =>
      sseResponse([
        events({ remoteText: "Why Redis?" }, { token: "Because " }, { token: "it is fast." }, "[DONE]"),
      ]),
    );
    const shown: string[] = [];
    const stop = useStore.subscribe((state) => {
      const text = state.pendingTurn?.aiAnswer;
      if (typeof text === "string" && text !== "") shown.push(text);
    });
    await runCue({ interviewerText: "Why Redis?", candidateText: "", source: "typed", audioWav: null });
    stop();
    expect(shown).toEqual(["Because", "Because it is fast."]);
    const state = useStore.getState();
    expect(state.pendingTurn).toBeNull();
    expect(state.turns).toHaveLength(1);
    expect(state.turns[0]).toMatchObject({
      aiAnswer: "Because it is fast.",
      transcript: "Why Redis?",
      interviewerText: "Why Redis?",
    });
    expect(state.turns[0]!.latency).toMatch(/^\d\.\ds · [\d.]+s$/);
    expect([state.status, state.statusText, state.cuePhase]).toEqual(["ready", "Cue ready", "idle"]);
    expect(state.memory.lastProcessedTurn).toBe(1);
  });

  it("drops the pending turn and shows the error when the stream is cut", async () => {
    stubFetch(() => sseResponse([events({ token: "Half an ans" })]));
    useStore.getState().setScreenshot("iVBOR", true);
    await runCue({
      interviewerText: "Q?",
      candidateText: "",
      source: "screen",
      screenshot: "iVBOR",
      audioWav: null,
    });
    const state = useStore.getState();
    expect(state.pendingTurn).toBeNull();
    expect(state.turns).toEqual([]);
    expect(state.lastError).toMatch(
      /^The answer connection was interrupted\. Please retry\. Reference: HY-\d{4}$/,
    );
    expect(state.lastErrorMeta).toMatchObject({ serverCode: "stream_interrupted" });
    expect([state.screenshot, state.screenArmed]).toEqual(["iVBOR", true]);
  });

  it("restores the previous answer when a regenerate fails", async () => {
    const old = {
      id: "t1",
      question: "Q",
      answer: "Old",
      aiAnswer: "Old",
      response: "Old",
      transcript: "Q",
      source: "typed",
      latency: "1s",
    } as unknown as Turn;
    useStore.getState().setTurns([old]);
    stubFetch(() => sseResponse([events({ fatal: true, message: "Model crashed" })]));
    await runCue({
      interviewerText: "Q",
      candidateText: "",
      source: "typed",
      audioWav: null,
      replaceId: "t1",
    });
    expect(useStore.getState().turns).toEqual([old]);
  });

  it("shows the no-voice notice instead of the error panel", async () => {
    stubFetch(() => sseResponse([events("[DONE]")]));
    useStore.getState().setCompact(true);
    await runCue({
      interviewerText: "",
      candidateText: "",
      source: "mic",
      audioWav: new Blob([new Uint8Array(2000)]),
    });
    const state = useStore.getState();
    expect(state.lastError).toBeNull();
    expect([state.status, state.statusText, state.compact]).toEqual([
      "warn",
      "No voice detected. Speak or type a question, then get a Cue.",
      false,
    ]);
  });

  it("records speech end only when it is recent", async () => {
    const lines: unknown[] = [];
    vi.spyOn(console, "info").mockImplementation((label: unknown, summary: unknown) => {
      if (label === "[latency]") lines.push(summary);
    });
    stubFetch(() => sseResponse([events({ token: "ok" }, "[DONE]")]));
    const hotkeyAt = Date.now();
    inputs = { ...inputs, speechEndAt: () => hotkeyAt - 31_000, lastFinalAt: () => hotkeyAt - 500 };
    await runCue({ interviewerText: "Q?", candidateText: "", source: "typed", audioWav: null, hotkeyAt });
    expect(lines[0]).toMatchObject({ stt_final_ms: -500, hotkey_ms: 0 });
    expect(lines[0]).not.toHaveProperty("speech_end_ms");
  });
});

describe("what a cue keeps and what it drops", () => {
  const saved = (id: string, question: string, answer: string) =>
    ({
      ...newTurn({ id, interviewerText: question, candidateText: "", source: "typed" }),
      aiAnswer: answer,
      ai_answer: answer,
      response: answer,
      latency: "1s",
    }) as Turn;

  it("a Regenerate streams beside the stored turn, which keeps its answer until the new one is done", async () => {
    useStore.getState().setTurns([saved("t1", "Why Redis?", "Old answer")]);
    const storedAnswers: string[] = [];
    // What autosave would write while the new answer streams.
    const stop = useStore.subscribe((state) => {
      if (state.pendingTurn) storedAnswers.push(state.turns[0]!.aiAnswer);
    });
    stubFetch(() => sseResponse([events({ token: "New " }, { token: "answer" }, "[DONE]")]));
    await runCue({ interviewerText: "Why Redis?", source: "typed", audioWav: null, replaceId: "t1" });
    stop();
    expect(storedAnswers.length).toBeGreaterThan(1);
    expect(new Set(storedAnswers)).toEqual(new Set(["Old answer"]));
    expect(useStore.getState().turns.map((turn) => turn.aiAnswer)).toEqual(["New answer"]);
  });

  it("a Regenerate does not take the next cue's memory turn", async () => {
    useStore.getState().setTurns([saved("t1", "Why Redis?", "A"), saved("t2", "Why Postgres?", "B")]);
    let memory = updateMemoryFromTranscript(useStore.getState().memory, 1, "Why Redis?", "");
    memory = updateMemoryFromTranscript(memory, 2, "Why Postgres?", "");
    useStore.getState().setMemory(memory);
    stubFetch(() => sseResponse([events({ remoteText: "Why Redis?" }, { token: "Again" }, "[DONE]")]));
    await runCue({ interviewerText: "Why Redis?", source: "typed", audioWav: null, replaceId: "t1" });
    expect(useStore.getState().memory.lastProcessedTurn).toBe(2);
    stubFetch(() => sseResponse([events({ token: "Because" }, "[DONE]")]));
    await runCue({ interviewerText: "Why not use Kafka here?", source: "typed", audioWav: null });
    expect(useStore.getState().memory.challenges).toEqual([
      { turnId: 3, topic: "Kafka", challenge: "Why not use Kafka here?" },
    ]);
  });

  it("a workspace reset during a cue drops its result and stops its request", async () => {
    let signal: AbortSignal | undefined;
    const answer = deferred<Response>();
    vi.stubGlobal("fetch", async (_input: unknown, init: RequestInit = {}) => {
      if (!(init.body instanceof FormData)) return new Response(null, { status: 204 });
      signal = init.signal ?? undefined;
      return answer.promise;
    });
    const run = runCue({ interviewerText: "Why Redis?", source: "typed", audioWav: null });
    await vi.waitFor(() => expect(signal).toBeDefined());
    useStore.getState().resetWorkspace();
    expect(signal!.aborted).toBe(true);
    answer.resolve(sseResponse([events({ token: "Late" }, "[DONE]")]));
    await run;
    expect(useStore.getState()).toMatchObject({
      turns: [],
      pendingTurn: null,
      lastError: null,
      cuePhase: "idle",
      statusText: "Workspace reset",
    });
  });

  it("evidence found for the live question goes out with it", async () => {
    useStore.getState().setTurns([saved("t1", "How did you scale Redis?", "With sharding.")]);
    useStore
      .getState()
      .setMemory(updateMemoryFromTranscript(emptyMemory(), 1, "How did you scale Redis?", ""));
    useStore.getState().setLiveInterviewerText("As you mentioned earlier, what about Redis?");
    const sent = stubFetch(() => sseResponse([events({ token: "Yes" }, "[DONE]")]));
    await runCue({
      interviewerText: "As you mentioned earlier, what about Redis?",
      source: "mic",
      audioWav: null,
    });
    const evidence = JSON.parse(fields(sent[0]!.form).retrieved_evidence ?? "[]") as { turnId: number }[];
    expect(evidence.map((entry) => entry.turnId)).toEqual([1]);
  });
});
