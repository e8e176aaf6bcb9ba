import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cueLimits } from "../../cue/stream/stall_watch";
import { composeApp, type App } from "../app/compose";
import { initialState, useStore } from "../store";
import { installFakeBackend } from "../testing/fake_backend";
import { installFakeBridge, removeFakeBridge } from "../testing/fake_bridge";
import { writeLocalCopy } from "../turns/local_copy";
import { currentSessionId } from "../turns/session_id";
import { newTurn } from "../turns/turn";
import { liveSessionKey, recoveryMarker } from "./recovery";

const sessionId = "0b2f6a9e-3c2d-4f4e-8a1b-2c3d4e5f6a7b";
const turns = ["Tell me about yourself.", "Why this role?"].map((question, index) =>
  newTurn({ id: `t${index}`, interviewerText: question, candidateText: "", source: "mic" }),
);

let uninstall: (() => void) | null = null;
let app: App;

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  useStore.setState(initialState());
  app = composeApp({ cueLimits, now: () => Date.now() });
  installFakeBackend();
  installFakeBridge({});
  localStorage.setItem("halcyraai.user", JSON.stringify({ id: "user-1" }));
  writeLocalCopy(turns, "user-1");
});

afterEach(() => {
  uninstall?.();
  uninstall = null;
  removeFakeBridge();
  window.history.replaceState(null, "", "/");
});

describe("a page loaded again after its web process ended", () => {
  it.each([
    { name: "resumes the live session with its turns and id", hash: true, live: true, resumed: true },
    { name: "without a live session stays idle", hash: true, live: false, resumed: false },
    { name: "an ordinary start never resumes an old session", hash: false, live: true, resumed: false },
  ])("$name", ({ hash, live, resumed }) => {
    if (hash) window.history.replaceState(null, "", `/#${recoveryMarker}`);
    if (live) localStorage.setItem(liveSessionKey, sessionId);
    uninstall = app.attach();
    const state = useStore.getState();
    expect(state.sessionLive).toBe(resumed);
    expect(state.turns.map((turn) => turn.interviewerText)).toEqual(
      resumed ? turns.map((t) => t.interviewerText) : [],
    );
    if (resumed) expect(currentSessionId()).toBe(sessionId);
    expect(window.location.hash).toBe("");
    // Only a live session is remembered for a later recovery.
    expect(localStorage.getItem(liveSessionKey)).toBe(resumed ? sessionId : null);
  });

  it("ending the session forgets it", async () => {
    window.history.replaceState(null, "", `/#${recoveryMarker}`);
    localStorage.setItem(liveSessionKey, sessionId);
    uninstall = app.attach();
    await app.session.endSession(true);
    expect(localStorage.getItem(liveSessionKey)).toBeNull();
  });
});
