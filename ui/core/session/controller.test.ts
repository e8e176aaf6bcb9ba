import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialState, useStore } from "../store";
import { installFakeBackend } from "../testing/fake_backend";
import { installFakeBridge, removeFakeBridge, type FakeBridge } from "../testing/fake_bridge";
import { newTurn } from "../turns/turn";
import type { CueRunInput } from "../../cue/run/cue_request";
import { createSessionController, type SessionController } from "./controller";
import type { LiveLink } from "./live_link";

const table = "rest/v1/interview_sessions?on_conflict=id";
let bridge: FakeBridge;
let asked: CueRunInput[];
let live: LiveLink;
let controller: SessionController;

// The audio service and transcription as a link that does nothing but what a case sets.
function quietLink(parts: Partial<LiveLink> = {}): LiveLink {
  return {
    startAudioSession: () => undefined,
    stopAudioSession: () => undefined,
    startSpeechSession: () => undefined,
    stopSpeechSession: () => undefined,
    prefetchSpeechGrant: () => undefined,
    clearLiveTranscription: () => useStore.getState().clearLiveTranscript(),
    flushLiveTranscription: () => undefined,
    clearDualAudio: () => undefined,
    isDirectSpeechLive: () => false,
    getDirectStreamState: () => ({ interviewer: false, candidate: false }),
    fetchLevels: async () => null,
    getDualWavs: async () => ({ mic: null, sys: null }),
    micSessionText: () => ({ lastText: "", displayedText: "" }),
    clearMicSessionText: () => undefined,
    clearMicSession: () => undefined,
    setMicSessionActive: () => undefined,
    useLiveTranscription: () => undefined,
    ...parts,
  };
}

function compose(parts: Partial<LiveLink> = {}): void {
  live = quietLink(parts);
  controller = createSessionController({
    live,
    cue: { run: async (input) => void asked.push(input) },
    now: () => Date.now(),
  });
}

function aTurn(id = "t1") {
  return newTurn({ id, interviewerText: "What is sharding?", candidateText: "", source: "typed" });
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  localStorage.setItem("halcyraai.access_token", "token-1");
  localStorage.setItem("halcyraai.user", JSON.stringify({ id: "user-1" }));
  useStore.setState(initialState());
  asked = [];
  compose();
});

afterEach(() => {
  removeFakeBridge();
  vi.useRealTimers();
});

describe("workspace actions", () => {
  it.each<[string, () => void, string, boolean]>([
    ["close with nothing to save closes at once", () => undefined, "close", false],
    ["close with one turn asks first", () => useStore.getState().setTurns([aTurn()]), "close", true],
    ["reset always asks", () => undefined, "reset", true],
    ["clear-captions always asks", () => undefined, "clear-captions", true],
    ["stop of a live session asks", () => controller.startNow(), "stop", true],
    ["an attached screenshot asks", () => useStore.setState({ screenshot: "png" }), "signout", true],
  ])("%s", async (_label, setUp, action, asks) => {
    bridge = installFakeBridge();
    setUp();
    controller.onWorkspaceAction(action as never);
    await Promise.resolve();
    expect(useStore.getState().pendingAction).toBe(asks ? action : null);
    if (action === "close") expect(bridge.callsOf("close_app")).toHaveLength(asks ? 0 : 1);
  });

  it("is ignored while an end is in progress", () => {
    useStore.setState({ ending: true });
    controller.onWorkspaceAction("reset");
    expect(useStore.getState().pendingAction).toBeNull();
  });
});

describe("ending and confirming", () => {
  it("a failed save keeps the dialog with Retry save; the retry saves and closes it", async () => {
    let answer = 500;
    const backend = installFakeBackend({ [table]: () => ({ status: answer }) });
    controller.startNow();
    useStore.getState().addTurn(aTurn());
    controller.onWorkspaceAction("stop");
    await controller.confirmPending();
    expect(useStore.getState()).toMatchObject({
      pendingAction: "stop",
      saveFailed: true,
      sessionLive: false,
      status: "warn",
      statusText: "Session ended, but history could not be saved (HY-HIST-001).",
    });
    expect(useStore.getState().turns).toHaveLength(1);
    answer = 201;
    await controller.confirmPending();
    expect(useStore.getState()).toMatchObject({ pendingAction: null, saveFailed: false });
    expect(useStore.getState().statusText).toBe("Interview session ended and saved to history.");
    expect(backend.requestsTo(table).map((request) => (request.body as { status: string }).status)).toEqual([
      "completed",
      "completed",
    ]);
  });

  it("Discard instead… asks once more, then ends without saving and makes a new session id", async () => {
    installFakeBackend({ [table]: () => ({ status: 500 }) });
    controller.startNow();
    const sessionId = sessionStorage.getItem("halcyraai.active_session_id");
    useStore.getState().addTurn(aTurn());
    controller.onWorkspaceAction("reset");
    await controller.confirmPending();
    expect(useStore.getState().saveFailed).toBe(true);
    controller.pressDiscard();
    expect(useStore.getState()).toMatchObject({ discardConfirm: true, pendingAction: "reset" });
    const backend = installFakeBackend({ [table]: () => ({ status: 201 }) });
    controller.pressDiscard();
    await vi.waitFor(() => expect(useStore.getState().pendingAction).toBeNull());
    // Telemetry may flush meanwhile; what must not happen is a save of the discarded turns.
    expect(
      backend.requests.filter((request) => request.path.startsWith("rest/v1/interview_sessions")),
    ).toEqual([]);
    expect(useStore.getState()).toMatchObject({
      saveFailed: false,
      turns: [],
      statusText: "Workspace reset",
    });
    expect(sessionStorage.getItem("halcyraai.active_session_id")).not.toBe(sessionId);
  });

  it("a successful end starts the next session with a new id, and stops speech and audio", async () => {
    installFakeBackend({ [table]: () => ({ status: 201 }) });
    const calls: string[] = [];
    compose({
      startSpeechSession: () => void calls.push("startSpeech"),
      startAudioSession: () => void calls.push("startAudio"),
      stopSpeechSession: (prefetch) => void calls.push(`stopSpeech:${String(prefetch)}`),
      stopAudioSession: () => void calls.push("stopAudio"),
    });
    controller.startNow();
    const first = sessionStorage.getItem("halcyraai.active_session_id");
    useStore.getState().addTurn(aTurn());
    expect(await controller.endSession()).toBe(true);
    expect(calls).toEqual(["startSpeech", "startAudio", "stopSpeech:true", "stopAudio"]);
    expect(sessionStorage.getItem("halcyraai.active_session_id")).not.toBe(first);
  });
});

describe("the cue trigger", () => {
  it.each<[string, () => void, string]>([
    ["without a session", () => undefined, "Click 'Start Session' first to begin listening."],
    [
      "while paused",
      () => useStore.setState({ sessionLive: true, paused: true }),
      "Audio is paused. Choose whether to continue the session.",
    ],
  ])("refuses %s", async (_label, setUp, text) => {
    setUp();
    await controller.askForCue({ trigger: "typed", typedText: "hello" });
    expect(asked).toHaveLength(0);
    expect(useStore.getState()).toMatchObject({ status: "warn", statusText: text });
  });

  it.each<[string, { typed?: string; interviewer?: string; you?: string }, Partial<CueRunInput>]>([
    [
      "typed text is the question",
      { typed: " Why Kafka? ", interviewer: "heard" },
      { interviewerText: "Why Kafka?", source: "typed" },
    ],
    [
      "the interviewer caption is the question",
      { interviewer: "What is sharding?" },
      { interviewerText: "What is sharding?", source: "mic" },
    ],
    [
      "a question inside the user's caption is split off",
      {
        you: "I built the ingestion pipeline on Kafka with three partitions per topic and we handled about two thousand events per second at peak load. So, how would you scale it?",
      },
      {
        interviewerText: "So, how would you scale it?",
        candidateText:
          "I built the ingestion pipeline on Kafka with three partitions per topic and we handled about two thousand events per second at peak load.",
      },
    ],
  ])("%s", async (_label, input, expected) => {
    controller.startNow();
    useStore.setState({ liveInterviewerText: input.interviewer ?? "", liveCandidateText: input.you ?? "" });
    await controller.askForCue(
      input.typed === undefined ? { trigger: "hotkey" } : { trigger: "typed", typedText: input.typed },
    );
    expect(asked).toHaveLength(1);
    expect(asked[0]).toMatchObject(expected);
  });

  it("while the interviewer is still speaking it flushes and waits at most 420 ms for text", async () => {
    vi.useFakeTimers();
    const flush = vi.fn();
    compose({ flushLiveTranscription: flush });
    controller.startNow();
    useStore.setState({ liveInterviewerSpeaking: true });
    const run = controller.askForCue({ trigger: "hotkey" });
    await vi.advanceTimersByTimeAsync(200);
    expect(flush).toHaveBeenCalledOnce();
    useStore.setState({ liveInterviewerText: "Tell me about yourself." });
    await vi.advanceTimersByTimeAsync(30);
    await run;
    expect(asked[0]).toMatchObject({ interviewerText: "Tell me about yourself.", source: "mic" });
  });

  it("with nothing heard after the wait it shows the no-voice notice", async () => {
    vi.useFakeTimers();
    controller.startNow();
    useStore.setState({ liveInterviewerSpeaking: true, compact: true });
    const run = controller.askForCue({ trigger: "hotkey" });
    await vi.advanceTimersByTimeAsync(450);
    await run;
    expect(asked).toHaveLength(0);
    expect(useStore.getState()).toMatchObject({
      status: "warn",
      statusText: "No voice detected. Speak or type a question, then get a Cue.",
      compact: false,
      panelOpen: true,
    });
  });
});
