import { describe, expect, it } from "vitest";
import { mergeRecognition, overlapJoin } from "./merge_recognition";

describe("mergeRecognition", () => {
  it.each([
    // committed, incoming, final, committed after, display, pending
    ["", "Tell me about yourself.", true, "Tell me about yourself.", "Tell me about yourself.", ""],
    [
      "Tell me about yourself.",
      "tell me about yourself",
      true,
      "Tell me about yourself.",
      "Tell me about yourself.",
      "",
    ],
    [
      "Tell me about yourself. Go on",
      "about yourself",
      true,
      "Tell me about yourself. Go on",
      "Tell me about yourself. Go on",
      "",
    ],
    ["Tell me", "Tell me about yourself.", true, "Tell me about yourself.", "Tell me about yourself.", ""],
    [
      "walk me through your",
      "through your last project",
      true,
      "walk me through your last project",
      "walk me through your last project",
      "",
    ],
    ["", "tell me about", false, "", "tell me about", "tell me about"],
    ["Tell me", "tell me about", false, "Tell me", "tell me about", "tell me about"],
    [
      "Tell me about yourself.",
      "about yourself",
      false,
      "Tell me about yourself.",
      "Tell me about yourself.",
      "",
    ],
    ["First question.", "and then", false, "First question.", "First question. and then", "and then"],
    ["Kept", "   ", true, "Kept", "Kept", ""],
    // Containment is of whole words: a short final inside a longer word is new speech.
    ["I don't know", "No.", true, "I don't know No.", "I don't know No.", ""],
    ["Let me show you", "How?", true, "Let me show you How?", "Let me show you How?", ""],
    ["Tell me about", "a", true, "Tell me about a", "Tell me about a", ""],
    ["I know", "no", false, "I know", "I know no", "no"],
  ])("%j + %j (final %s)", (committed, incoming, isFinal, nextCommitted, display, pending) => {
    expect(mergeRecognition(committed, incoming, isFinal)).toEqual({
      committed: nextCommitted,
      display,
      pending,
    });
  });

  it("keeps every word of finals that arrive one word at a time", () => {
    let committed = "";
    for (const word of ["Tell", "me", "about", "a", "time", "when", "you", "know"]) {
      committed = mergeRecognition(committed, word, true).committed;
    }
    expect(committed).toBe("Tell me about a time when you know");
  });

  it("shows a partial followed by its final once", () => {
    const partial = mergeRecognition("", "tell me about", false);
    const final = mergeRecognition(partial.committed, "Tell me about yourself.", true);
    expect(final.display).toBe("Tell me about yourself.");
  });
});

describe("overlapJoin", () => {
  it.each([
    ["", "b c", "b c"],
    ["a b", "", "a b"],
    ["walk me through your", "Through your, last project", "walk me through your last project"],
    // One shared word is not an overlap.
    ["I like the", "the idea", "I like the the idea"],
    ["a b c", "x y", "a b c x y"],
    // The longest overlap wins.
    ["go on and on and", "on and on and stop", "go on and on and stop"],
  ])("%j + %j → %j", (a, b, joined) => {
    expect(overlapJoin(a, b)).toBe(joined);
  });
});
