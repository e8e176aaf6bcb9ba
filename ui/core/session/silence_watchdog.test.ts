import { describe, expect, it } from "vitest";
import { SilenceWatchdog, silenceLimitMs } from "./silence_watchdog";

const start = 1_000_000;

describe("the silence watchdog", () => {
  it.each<[string, { at: number; speaking?: boolean; caption?: string; lastVoiceAt?: unknown }[], boolean]>([
    ["five silent minutes pause", [{ at: start + silenceLimitMs }], true],
    ["just under five minutes does not", [{ at: start + silenceLimitMs - 1 }], false],
    [
      "a new caption word a second before the limit postpones it",
      [
        { at: start + silenceLimitMs - 1000, caption: "hello" },
        { at: start + silenceLimitMs + 60_000, caption: "hello" },
      ],
      false,
    ],
    [
      "an unchanged caption is not voice",
      [
        { at: start + 1000, caption: "hello" },
        { at: start + 1000 + silenceLimitMs, caption: "hello" },
      ],
      true,
    ],
    [
      "voice activity resets it",
      [{ at: start + silenceLimitMs - 1, speaking: true }, { at: start + silenceLimitMs + 5 }],
      false,
    ],
    [
      "the service's later last voice postpones it",
      [{ at: start + silenceLimitMs, lastVoiceAt: (start + 120_000) / 1000 }],
      false,
    ],
    [
      "a last voice in the future counts as now",
      [
        { at: start + 10_000, lastVoiceAt: (start + 10 * silenceLimitMs) / 1000 },
        { at: start + 10_000 + silenceLimitMs },
      ],
      true,
    ],
    ["a non-number last voice is ignored", [{ at: start + silenceLimitMs, lastVoiceAt: "soon" }], true],
  ])("%s", (_label, polls, paused) => {
    const watchdog = new SilenceWatchdog(start);
    let result = false;
    for (const poll of polls) {
      result = watchdog.observe({
        now: poll.at,
        speaking: poll.speaking ?? false,
        caption: poll.caption ?? "\n",
        lastVoiceAt: poll.lastVoiceAt,
      });
    }
    expect(result).toBe(paused);
  });
});
