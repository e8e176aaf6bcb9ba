import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialState, useStore } from "../store";
import { installFakeBackend } from "../testing/fake_backend";
import { installAutosave } from "./autosave";
import { newTurn } from "./turn";

const table = "rest/v1/interview_sessions?on_conflict=id";
const turn = (id: string) => newTurn({ id, interviewerText: `q ${id}`, candidateText: "", source: "typed" });

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  localStorage.setItem("halcyraai.access_token", "token-1");
  localStorage.setItem("halcyraai.user", JSON.stringify({ id: "user-1" }));
  useStore.setState(initialState());
});

afterEach(() => vi.useRealTimers());

describe("autosave", () => {
  it.each<[string, boolean, number]>([
    ["while live, changes 400 ms apart at most are saved once, as active", true, 1],
    ["without a live session nothing is saved", false, 0],
  ])("%s", async (_label, live, saves) => {
    const backend = installFakeBackend({ [table]: () => ({ status: 201 }) });
    const stop = installAutosave(() => "0b2f6a9e-3c2d-4f4e-8a1b-2c3d4e5f6a7b");
    useStore.setState({ sessionLive: live });
    useStore.getState().addTurn(turn("a"));
    await vi.advanceTimersByTimeAsync(300);
    useStore.getState().addTurn(turn("b"));
    await vi.advanceTimersByTimeAsync(399);
    expect(backend.requestsTo(table)).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    const requests = backend.requestsTo(table);
    expect(requests).toHaveLength(saves);
    if (saves)
      expect(requests[0]?.body).toMatchObject({
        status: "active",
        id: "0b2f6a9e-3c2d-4f4e-8a1b-2c3d4e5f6a7b",
      });
    stop();
  });
});
