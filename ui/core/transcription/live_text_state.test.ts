import { beforeEach, describe, expect, it } from "vitest";
import { initialState, useStore } from "../store";
import {
  getLastInterviewerFinalAt,
  markCleared,
  resetLiveTextState,
  speakerText,
  suppressInterviewerEcho,
  takeTranscript,
  watchCaptionFields,
} from "./live_text_state";
import { filterForLanguage } from "./script_filter";

const now = 1_766_000_000_000;
const interviewer = (text: string, extra: Record<string, unknown> = {}) => ({
  speaker: "interviewer",
  text,
  is_final: true,
  ...extra,
});

beforeEach(() => {
  useStore.setState(initialState());
  resetLiveTextState();
});

describe("transcript intake", () => {
  it.each([
    ["200 ms before the clear", -200, ""],
    ["50 ms before the clear", -50, "Still here"],
    ["after the clear", 500, "Still here"],
  ])("a transcript stamped %s", (_, offset, shown) => {
    markCleared(now);
    takeTranscript(interviewer("Still here", { timestamp: (now + offset) / 1000 }), now + 1000);
    expect(useStore.getState().liveInterviewerText).toBe(shown);
  });

  it("uses the time of arrival for a transcript without a timestamp, and records final times", () => {
    markCleared(now);
    takeTranscript(interviewer("Hello there"), now + 10);
    expect(useStore.getState().liveInterviewerText).toBe("Hello there");
    expect(getLastInterviewerFinalAt()).toBe(now + 10);
  });

  it("removes markup and drops what is left empty", () => {
    takeTranscript(interviewer("<end>"), now);
    takeTranscript(interviewer("What <fin>is this"), now);
    expect(useStore.getState().liveInterviewerText).toBe("What is this");
  });

  it.each([
    ["en", "नमस्ते", "hi", ""],
    ["en", "Tell me नमस्ते about it", "en", "Tell me about it"],
    ["en", "tell me 你好", undefined, "tell me"],
    ["hi", "नमस्ते", "hi", "नमस्ते"],
    ["en-GB", "What is sharding", "en", "What is sharding"],
  ])("with the interview in %s, %j (%s) shows %j", (uiLanguage, text, language, shown) => {
    useStore.setState({ language: uiLanguage });
    takeTranscript(interviewer(text, { language }), now);
    expect(useStore.getState().liveInterviewerText).toBe(shown);
  });

  it("writes the candidate's words to the You caption, without the re-delivery filter", () => {
    suppressInterviewerEcho("what is sharding", 3000, now);
    takeTranscript({ speaker: "candidate", text: "what is sharding", is_final: true }, now);
    expect(useStore.getState().liveCandidateText).toBe("what is sharding");
    expect(useStore.getState().liveInterviewerText).toBe("");
  });

  it("empties a speaker's merged text when its caption is emptied elsewhere", () => {
    watchCaptionFields();
    takeTranscript(interviewer("First part"), now);
    useStore.getState().clearLiveTranscript();
    expect(speakerText("interviewer").committed).toBe("");
    takeTranscript(interviewer("Second"), now);
    expect(useStore.getState().liveInterviewerText).toBe("Second");
  });
});

describe("re-delivery filter", () => {
  it.each([
    ["what is sharding", 1000, ""],
    ["What is sharding and why", 1000, "and why"],
    ["is sharding", 1000, ""],
    ["Something else entirely", 1000, "Something else entirely"],
    ["what is sharding", 3500, "what is sharding"],
  ])("after a cue for 'What is sharding?', %j at +%i ms shows %j", (text, after, shown) => {
    suppressInterviewerEcho("What is sharding?", 3000, now);
    takeTranscript(interviewer(text), now + after);
    expect(useStore.getState().liveInterviewerText).toBe(shown);
  });
});

describe("script filter", () => {
  it.each([
    ["Thai", "สวัสดี"],
    ["Hebrew", "שלום"],
    ["Arabic", "مرحبا"],
    ["Hangul", "안녕하세요"],
    ["Katakana", "カタカナ"],
    ["Tamil", "வணக்கம்"],
    ["Bengali", "নমস্কার"],
  ])("drops %s from an English interview", (_, text) => {
    expect(filterForLanguage(`ok ${text} fine`, "en", null)).toBe("ok fine");
    expect(filterForLanguage(text, "en", null)).toBeNull();
  });
});
