import { describe, expect, it } from "vitest";
import { cueCountText, speechTimeText, titleOf, turnLines, usageText } from "./history_entries";
import type { SavedSession } from "./sessions_rest";
import { newTurn } from "./turn";

const session = (patch: Partial<SavedSession>): SavedSession => ({ id: "s", turns: [], ...patch });

describe("a history entry", () => {
  it.each<[string, string, string]>([
    ["no title", titleOf(session({})), "Interview Session"],
    ["a title", titleOf(session({ title: "Backend loop" })), "Backend loop"],
    ["one cue", cueCountText(1), "1 Cue"],
    ["two cues", cueCountText(2), "2 Cues"],
    ["no provider records", usageText(session({})), "Soniox cost awaiting provider records"],
    [
      "provider usage",
      usageText(session({ soniox_cost_usd: 0.0123, soniox_request_count: 3, soniox_audio_ms: 90_000 })),
      "Soniox reported: $0.01230000 · 3 stream requests · 1.50 audio min",
    ],
    ["speech under a minute", speechTimeText(42.4) ?? "", "42s Speech"],
    ["speech over a minute", speechTimeText(95) ?? "", "1.6m Speech"],
  ])("%s", (_label, shown, expected) => {
    expect(shown).toBe(expected);
  });

  it("has no speech time without audio seconds", () => {
    expect(speechTimeText(undefined)).toBeNull();
  });

  it.each([
    ["the same words in either case are shown once", "Why Kafka?", "why kafka?", null],
    ["the user's own words are shown apart", "Why Kafka?", "We needed replay.", "We needed replay."],
  ])("%s", (_label, question, user, candidate) => {
    const turn = newTurn({ id: "t", interviewerText: question, candidateText: user, source: "mic" });
    expect(turnLines(turn)).toMatchObject({ question, candidate });
  });

  it("a turn without a question says so", () => {
    const turn = {
      ...newTurn({ id: "t", interviewerText: "", candidateText: "", source: "mic" }),
      transcript: "",
    };
    expect(turnLines(turn).question).toBe("(No interviewer audio/question recorded)");
  });
});
