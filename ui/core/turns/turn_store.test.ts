import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { deferred, installFakeBackend, type RecordedRequest } from "../testing/fake_backend";
import { readLocalCopy, serialiseForStorage, writeLocalCopy } from "./local_copy";
import { saveTurns, signInBeforeSavingText } from "./save_session";
import { currentSessionId, newSessionId } from "./session_id";
import { newTurn, type Turn } from "./turn";

const table = "rest/v1/interview_sessions?on_conflict=id";

function turnOfSize(index: number, size: number): Turn {
  const turn = newTurn({ id: `t${index}`, interviewerText: `q${index}`, candidateText: "", source: "typed" });
  turn.response = "x".repeat(size);
  return turn;
}

function signIn(uid = "user-1") {
  localStorage.setItem("halcyraai.access_token", "token-1");
  localStorage.setItem("halcyraai.user", JSON.stringify({ id: uid }));
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});

afterEach(() => {
  localStorage.clear();
});

describe("the local copy", () => {
  it.each<[string, Turn[], (stored: Turn[]) => void]>([
    [
      "50 turns of 500,000 characters lose their oldest turns until they fit",
      Array.from({ length: 50 }, (_, index) => turnOfSize(index, 10_000)),
      (stored) => {
        expect(stored.length).toBeLessThan(50);
        expect(stored.length).toBeGreaterThan(30);
        expect(stored.at(-1)?.id).toBe("t49");
        expect(stored[0]?.id).toBe(`t${50 - stored.length}`);
      },
    ],
    [
      "one turn larger than the cap is stored as an empty list",
      [turnOfSize(0, 410_000)],
      (stored) => expect(stored).toEqual([]),
    ],
    [
      "screenshots are never stored",
      [{ ...turnOfSize(0, 10), screenshotUrl: "data:image/png;base64,AAAA" }],
      (stored) => expect(stored[0]).not.toHaveProperty("screenshotUrl"),
    ],
  ])("%s", (_label, turns, check) => {
    const text = serialiseForStorage(turns);
    expect(text.length).toBeLessThanOrEqual(400_000);
    check(JSON.parse(text) as Turn[]);
  });

  it("the input to the 500,000-character case really is that long", () => {
    const turns = Array.from({ length: 50 }, (_, index) => turnOfSize(index, 10_000));
    expect(JSON.stringify(turns).length).toBeGreaterThan(500_000);
  });

  it.each([
    ["a corrupt copy reads as no turns", "{not json"],
    ["a copy that is not a list reads as no turns", '{"id":"x"}'],
  ])("%s", (_label, raw) => {
    localStorage.setItem("halcyraai.interview.turns.v2", raw);
    expect(readLocalCopy(null)).toEqual([]);
  });

  it("is kept per user, with the fallback key without one", () => {
    writeLocalCopy([turnOfSize(1, 1)], "u9");
    writeLocalCopy([turnOfSize(2, 1)], null);
    expect(readLocalCopy("u9").map((turn) => turn.id)).toEqual(["t1"]);
    expect(readLocalCopy(null).map((turn) => turn.id)).toEqual(["t2"]);
  });
});

describe("the interview session id", () => {
  it.each([
    ["a stored id that is not a UUID is replaced", "not-a-uuid", false],
    ["a version 6 form is replaced", "1ec9414c-232a-6b00-b3c8-9e6bdeced846", false],
    ["a version 4 UUID is kept", "0b2f6a9e-3c2d-4f4e-8a1b-2c3d4e5f6a7b", true],
  ])("%s", (_label, stored, kept) => {
    sessionStorage.setItem("halcyraai.active_session_id", stored);
    const id = currentSessionId();
    expect(id === stored).toBe(kept);
    expect(sessionStorage.getItem("halcyraai.active_session_id")).toBe(id);
  });

  it("a new id replaces the current one", () => {
    const first = currentSessionId();
    expect(newSessionId()).not.toBe(first);
  });
});

describe("saving", () => {
  it("an empty list writes the local copy and calls nothing", async () => {
    signIn();
    const backend = installFakeBackend();
    await saveTurns([], { sessionId: "0b2f6a9e-3c2d-4f4e-8a1b-2c3d4e5f6a7b" });
    expect(backend.requests).toHaveLength(0);
    expect(localStorage.getItem("halcyraai.interview.turns.user-1")).toBe("[]");
  });

  it("posts an upsert with the merge header, the user's token and the record", async () => {
    signIn();
    const backend = installFakeBackend({ [table]: () => ({ status: 201 }) });
    await saveTurns([turnOfSize(1, 3)], { sessionId: "s-1", status: "completed" });
    const [request] = backend.requestsTo(table);
    expect(request?.method).toBe("POST");
    expect(request?.headers).toMatchObject({
      Prefer: "resolution=merge-duplicates,return=minimal",
      Authorization: "Bearer token-1",
    });
    expect(request?.body).toMatchObject({ id: "s-1", user_id: "user-1", status: "completed" });
    expect((request?.body as { turns: Turn[] }).turns.map((turn) => turn.id)).toEqual(["t1"]);
  });

  it.each([
    ["a long session", Array.from({ length: 50 }, (_, index) => turnOfSize(index, 10_000))],
    ["one turn over the local limit", [turnOfSize(0, 410_000)]],
  ])("%s reaches the account whole while the local copy is trimmed", async (_label, turns) => {
    signIn();
    const backend = installFakeBackend({ [table]: () => ({ status: 201 }) });
    await saveTurns([...turns, { ...turnOfSize(99, 1), screenshotUrl: "data:image/png;base64,AAAA" }], {
      sessionId: "s-1",
      status: "completed",
    });
    const saved = (backend.requestsTo(table)[0]?.body as { turns: Turn[] }).turns;
    expect(saved.map((turn) => turn.id)).toEqual([...turns.map((turn) => turn.id), "t99"]);
    expect(saved.at(-1)).not.toHaveProperty("screenshotUrl");
    expect(readLocalCopy("user-1").length).toBeLessThan(saved.length);
  });

  it.each<[string, () => void, Record<string, () => { status: number }>, string]>([
    ["without a sign-in", () => undefined, {}, signInBeforeSavingText],
    [
      "a refused save",
      signIn,
      { [table]: () => ({ status: 503 }) },
      "History save failed (503). Your current transcript is still available; retry saving.",
    ],
  ])("fails %s and keeps the local copy", async (_label, setUp, routes, message) => {
    setUp();
    installFakeBackend(routes);
    await expect(saveTurns([turnOfSize(1, 3)], { sessionId: "s-1" })).rejects.toThrow(message);
    expect(readLocalCopy(localStorage.getItem("halcyraai.user") ? "user-1" : null)).toHaveLength(1);
  });

  it("two quick saves of one session reach the backend in order, a failure not blocking the next", async () => {
    signIn();
    const first = deferred<{ status: number }>();
    const arrived: string[] = [];
    const backend = installFakeBackend({
      [table]: (request: RecordedRequest) => {
        const turns = (request.body as { turns: Turn[] }).turns;
        arrived.push(turns.map((turn) => turn.id).join(","));
        return arrived.length === 1 ? first.promise : { status: 201 };
      },
    });
    const one = saveTurns([turnOfSize(1, 1)], { sessionId: "s-1" });
    const two = saveTurns([turnOfSize(1, 1), turnOfSize(2, 1)], { sessionId: "s-1" });
    const other = saveTurns([turnOfSize(9, 1)], { sessionId: "s-2" });
    await other;
    // The other session's save did not wait; the second save of s-1 did.
    expect(arrived).toEqual(["t1", "t9"]);
    first.resolve({ status: 500 });
    await expect(one).rejects.toThrow("History save failed (500)");
    await two;
    expect(arrived).toEqual(["t1", "t9", "t1,t2"]);
    expect(backend.requests).toHaveLength(3);
  });
});
