import { describe, expect, it, vi } from "vitest";
import { GrantKeeper, type Clock } from "./grant_keeper";
import {
  GrantError,
  grantFromPayload,
  isFatalRefusal,
  legacyTokenText,
  type SpeechGrant,
} from "./speech_grant";

const t0 = 1_766_000_000_000;

describe("grantFromPayload", () => {
  it("builds the grant with clamped expiry and session length", () => {
    expect(
      grantFromPayload(
        { token: " temp:abc ", expires_in_ms: 9_000_000, max_session_ms: 99_000_000, region: "eu" },
        t0,
      ),
    ).toEqual({
      token: "temp:abc",
      region: "eu",
      wsUrl: "",
      expiresAt: t0 + 3_600_000,
      maxSessionMs: 18_000_000,
    });
    expect(grantFromPayload({ token: "k", expires_in_ms: -5, max_session_ms: 59_999 }, t0)).toEqual({
      token: "k",
      region: "",
      wsUrl: "",
      expiresAt: t0,
    });
  });

  it.each([
    ["a JWT", { token: "eyJhbGciOi.x.y" }],
    ["an empty token", { token: "  " }],
    ["whitespace inside", { token: "temp:a b" }],
    ["an overlong token", { token: "k".repeat(2049) }],
    ["a plain ws address", { token: "k", ws_url: "ws://stt-rt.soniox.com/transcribe-websocket" }],
    ["another domain", { token: "k", ws_url: "wss://soniox.com.evil.example/transcribe-websocket" }],
    ["a look-alike domain", { token: "k", ws_url: "wss://notsoniox.com/x" }],
  ])("refuses %s as a legacy token, not fatal", (_, payload) => {
    expect(() => grantFromPayload(payload, t0)).toThrowError(
      expect.objectContaining({ message: legacyTokenText, status: 400, code: "legacy_token", fatal: false }),
    );
  });

  it.each(["wss://soniox.com/transcribe-websocket", "wss://stt-rt.soniox.com/transcribe-websocket"])(
    "accepts the provider's address %s",
    (ws_url) => {
      expect(grantFromPayload({ token: "k", ws_url }, t0).wsUrl).toBe(ws_url);
    },
  );
});

describe("isFatalRefusal", () => {
  it.each([
    [401, "session_expired", "Unauthorized", false],
    [401, null, undefined, true],
    [403, null, undefined, true],
    [426, null, undefined, true],
    [200, "account_disabled", undefined, true],
    [400, "feature_disabled", undefined, true],
    [500, null, undefined, false],
    [429, "rate_limited", undefined, false],
  ])("status %i code %s error %s → fatal %s", (status, code, error, fatal) => {
    expect(isFatalRefusal(status, code, error)).toBe(fatal);
  });
});

function fakeClock(): Clock & { advance(ms: number): Promise<void>; at: number } {
  const timers: { at: number; run: () => void; id: number }[] = [];
  let id = 0;
  const clock = {
    at: t0,
    now: () => clock.at,
    setTimeout: (run: () => void, ms: number) => {
      timers.push({ at: clock.at + ms, run, id: ++id });
      return id;
    },
    clearTimeout: (handle: unknown) => {
      const index = timers.findIndex((timer) => timer.id === handle);
      if (index >= 0) timers.splice(index, 1);
    },
    async advance(ms: number) {
      const end = clock.at + ms;
      for (;;) {
        timers.sort((a, b) => a.at - b.at);
        const next = timers[0];
        if (!next || next.at > end) break;
        timers.shift();
        clock.at = next.at;
        next.run();
        await flush();
      }
      clock.at = end;
    },
  };
  return clock;
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function keeperWith(answers: (() => SpeechGrant)[], clock: ReturnType<typeof fakeClock>) {
  const requests: { reason: string; at: number }[] = [];
  const onGrant = vi.fn();
  const onRevoked = vi.fn();
  const keeper = new GrantKeeper({
    clock,
    onGrant,
    onRevoked,
    fetchGrant: (reason) => {
      requests.push({ reason, at: clock.at });
      const answer = answers[Math.min(requests.length - 1, answers.length - 1)];
      try {
        return Promise.resolve(answer ? answer() : Promise.reject(new Error("none")));
      } catch (error) {
        return Promise.reject(error);
      }
    },
  });
  return { keeper, requests, onGrant, onRevoked };
}

describe("GrantKeeper", () => {
  it.each([
    ["10 minutes, refreshed about 8 minutes after the request", 600_000, 480_000],
    ["1 minute, refreshed 30 seconds after it arrived", 60_000, 30_000],
  ])("a grant of %s", async (_, lifetime, refreshAfter) => {
    const clock = fakeClock();
    const { keeper, requests, onGrant } = keeperWith(
      [() => grantFromPayload({ token: "temp:k", expires_in_ms: lifetime }, clock.at)],
      clock,
    );
    await keeper.start();
    expect(onGrant).toHaveBeenCalledTimes(1);
    await clock.advance(refreshAfter - 1);
    expect(requests).toHaveLength(1);
    await clock.advance(1);
    expect(requests.map((r) => [r.reason, r.at - t0])).toEqual([
      ["start", 0],
      ["refresh", refreshAfter],
    ]);
  });

  it("retries a legacy token at 2, 5, 15 and then every 30 seconds", async () => {
    const clock = fakeClock();
    const { keeper, requests, onGrant, onRevoked } = keeperWith(
      [() => grantFromPayload({ token: "eyJold.jwt.token" }, clock.at)],
      clock,
    );
    await keeper.start();
    await clock.advance(200_000);
    const gaps = requests.slice(1).map((r, i) => r.at - (requests[i]?.at ?? 0));
    expect(gaps.slice(0, 6)).toEqual([2000, 5000, 15_000, 30_000, 30_000, 30_000]);
    expect(onGrant).not.toHaveBeenCalled();
    expect(onRevoked).not.toHaveBeenCalled();
    expect(keeper.isRunning()).toBe(true);
  });

  it("stops for good on a fatal refusal and reports the revocation", async () => {
    const clock = fakeClock();
    const refusal = new GrantError("Account disabled", 403, "account_disabled", true);
    const { keeper, requests, onRevoked } = keeperWith(
      [
        () => {
          throw refusal;
        },
      ],
      clock,
    );
    await keeper.start();
    await clock.advance(300_000);
    expect(requests).toHaveLength(1);
    expect(onRevoked).toHaveBeenCalledWith(refusal);
    expect(keeper.isRunning()).toBe(false);
  });

  it("discards the answer of a request that was in flight when the keeper stopped", async () => {
    const clock = fakeClock();
    let release: (grant: SpeechGrant) => void = () => {};
    const onGrant = vi.fn();
    const keeper = new GrantKeeper({
      clock,
      onGrant,
      onRevoked: vi.fn(),
      fetchGrant: () => new Promise((resolve) => (release = resolve)),
    });
    const first = keeper.start();
    expect(keeper.start()).toBe(first);
    keeper.stop();
    release({ token: "temp:late", region: "", wsUrl: "", expiresAt: t0 + 600_000 });
    await first;
    expect(onGrant).not.toHaveBeenCalled();
    expect(keeper.currentGrant()).toBeNull();
  });
});
