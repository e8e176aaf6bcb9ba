import { describe, expect, it } from "vitest";
import { barsForLevel, barsForRms, meterAccessibleLabel } from "./level_meter";

describe("level meter bars", () => {
  it.each([
    [0, 0],
    [0.01, 1],
    [0.2, 1],
    [0.21, 2],
    [0.99, 5],
    [1.7, 5],
    ["loud", 0],
    [Number.NaN, 0],
    [-0.5, 0],
  ])("service level %s lights %i bars", (level, bars) => {
    expect(barsForLevel(level)).toBe(bars);
  });

  it.each([
    [0.021, 0],
    [0.023, 1],
    [0.078, 1],
    [0.079, 2],
    [0.3, 5],
    [0.9, 5],
  ])("page RMS %s lights %i bars", (rms, bars) => {
    expect(barsForRms(rms)).toBe(bars);
  });

  it.each([
    [
      "remote",
      { bars: 3, state: "active", device: "Monitor of Speakers" },
      "Speakers: Monitor of Speakers, level 3 of 5",
    ],
    ["local", { bars: 0, state: "idle", device: "Microphone" }, "Mic: inactive, level 0 of 5"],
  ] as const)("labels the %s meter", (kind, reading, label) => {
    expect(meterAccessibleLabel(kind, reading)).toBe(label);
  });
});
