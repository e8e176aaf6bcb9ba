import { beforeEach, describe, expect, it } from "vitest";
import { events, fields, jsonResponse, sseResponse, stubFetch } from "../testing/sse";
import { initialState, useStore } from "../../core/store";
import { cueLimits } from "../stream/stall_watch";
import { askCue, cueRequestState, type CueRequestInput } from "./ask_cue";
import { expandDirective, languageDirective, modePrompt, withLanguageDirective } from "./prompt_text";
import { needsWebSearch } from "./web_search";
import { defaultMode } from "../../core/store_types";

const okStream = () => sseResponse([events({ token: "Sure." }, "[DONE]")]);

function input(extra: Partial<CueRequestInput> = {}): CueRequestInput {
  return {
    requestId: "a".repeat(32),
    question: "How do you scale Kafka?",
    userText: "",
    modePrompt: modePrompt(defaultMode, "en", "natural"),
    limits: cueLimits,
    ...extra,
  };
}

beforeEach(() => useStore.setState(initialState()));

describe("web-search heuristic", () => {
  it.each([
    ["What is your latest project?", false],
    ["what are the latest features of the new model", true],
    ["Tell me about yourself", false],
    ["Please read https://example.com/spec", true],
    ["check www.example.org for me", true],
    ["can you search the web for this", true],
    ["use the web-search tool", true],
    ["browse the official docs of React", true],
    ["when was GPT-5 released to the public", true],
    ["release date of the next iPhone", true],
    ["what did Apple launch last week", true],
    ["what is the difference between Vue 3 and React 19 in 2025", true],
    ["Walk me through your design", false],
    ["How would you design a cache?", false],
    ["", false],
  ])("%j → %s", (text, expected) => expect(needsWebSearch(text)).toBe(expected));

  it("treats non-text as no", () => expect(needsWebSearch(42 as unknown as string)).toBe(false));
});

describe("prompt texts", () => {
  it("adds the language directive once", () => {
    const prompt = modePrompt(defaultMode, "hi", undefined);
    expect(prompt.startsWith(languageDirective("hi"))).toBe(true);
    expect(prompt).toContain("TARGET LANGUAGE: HINDI (ISO code: hi).");
    expect(prompt).toContain(
      "[ACTIVE INTERVIEW MODE: Default]\nMODE BEHAVIOR & CUSTOM INSTRUCTIONS:\nYou are an expert",
    );
    expect(prompt).toContain("ANSWER STYLE DIRECTIVE (NATURAL):\nGive only the exact first-person words");
    expect(withLanguageDirective(prompt, "en")).toBe(prompt);
    expect(withLanguageDirective("Be brief.", "xx")).toBe(`${languageDirective("en")}\n\nBe brief.`);
    expect(languageDirective("en").split("\n")).toHaveLength(7);
  });
});

describe("askCue", () => {
  it("refuses an empty request without sending", async () => {
    const sent = stubFetch(okStream);
    const result = await askCue(input({ question: "  ", userText: "" }));
    expect(result).toMatchObject({
      ok: false,
      error: "Type an interviewer question, speak into the microphone, or capture the screen first.",
    });
    expect(sent).toHaveLength(0);
  });

  it("fails a 12,001-character prompt before any network call", async () => {
    const sent = stubFetch(okStream);
    const prompt = languageDirective("en") + "\n\n" + "x".repeat(12_001 - languageDirective("en").length - 2);
    expect(prompt).toHaveLength(12_001);
    const result = await askCue(input({ modePrompt: prompt }));
    expect(result).toMatchObject({ ok: false, code: "request_too_large" });
    expect(sent).toHaveLength(0);
  });

  it("sends the headers and fields of the first request", async () => {
    const marks: string[] = [];
    const sent = stubFetch(okStream);
    const result = await askCue(
      input({ onMark: (mark) => marks.push(mark), smartMode: true, contextText: "My resume" }),
    );
    expect(result.ok).toBe(true);
    expect(sent[0]!.url).toMatch(/functions\/v1\/interview-proxy$/);
    expect(sent[0]!.headers).toMatchObject({
      Accept: "text/event-stream, application/json",
      "X-App-Action": "interview",
      "X-Request-ID": "a".repeat(32),
    });
    expect(sent[0]!.headers["Content-Type"]).toBeUndefined();
    const form = fields(sent[0]!.form);
    expect(form).toMatchObject({
      question_text: "How do you scale Kafka?",
      screen_b64: "",
      smart_mode: "true",
      web_tools: "false",
      web_search_allowed: "true",
      history: "[]",
    });
    expect(JSON.parse(form.context_tools!)[0]).toMatchObject({
      name: "Candidate_Resume",
      content: "My resume",
    });
    expect(marks).toEqual(["fetch_start", "response_headers"]);
  });

  it("sends only the fingerprint once the backend confirmed it, and everything again after a 409", async () => {
    let fingerprint = "";
    const sent = stubFetch(async (request, index) => {
      if (index === 0) {
        const form = fields(request.form);
        const bytes = new TextEncoder().encode(
          `${form.context_tools}\u0000${form.mode_prompt}\u0000${form.candidate_profile ?? ""}`,
        );
        const digest = await crypto.subtle.digest("SHA-256", bytes);
        fingerprint = Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");
        return sseResponse([events({ token: "ok" }, "[DONE]")], {
          headers: { "x-context-ref": fingerprint.toUpperCase() },
        });
      }
      if (index === 1) return jsonResponse(409, { ok: false, error: { code: "context_missing" } });
      return okStream();
    });
    await askCue(input({ candidateProfile: "Ten years of Go" }));
    expect(cueRequestState().confirmedContextRef).toBe(fingerprint);
    const result = await askCue(input({ candidateProfile: "Ten years of Go" }));
    expect(result.ok).toBe(true);
    const second = fields(sent[1]!.form);
    expect(second.context_ref).toBe(fingerprint);
    expect(second).not.toHaveProperty("context_tools");
    expect(second).not.toHaveProperty("mode_prompt");
    expect(second).not.toHaveProperty("candidate_profile");
    const resent = fields(sent[2]!.form);
    expect(resent).not.toHaveProperty("context_ref");
    expect(resent).toMatchObject({ candidate_profile: "Ten years of Go" });
    expect(resent.mode_prompt).toContain("CRITICAL LANGUAGE");
    expect(cueRequestState().confirmedContextRef).toBe("");
  });

  it("resends an expand as the inline variant after a 400", async () => {
    const sent = stubFetch((_request, index) =>
      index === 0 ? jsonResponse(400, { error: "unknown field" }) : okStream(),
    );
    const result = await askCue(input({ expand: true }));
    expect(result.ok).toBe(true);
    expect(fields(sent[0]!.form).expand).toBe("true");
    const resent = fields(sent[1]!.form);
    expect(resent).not.toHaveProperty("expand");
    expect(resent.mode_prompt!.endsWith(`\n\n${expandDirective}`)).toBe(true);
  });

  it("falls back to the app API after the proxy's own session refusal", async () => {
    const sent = stubFetch((_request, index) =>
      index === 0
        ? jsonResponse(401, { ok: false, error: "Unauthorized", code: "session_expired" })
        : okStream(),
    );
    expect((await askCue(input())).ok).toBe(true);
    expect(sent[1]!.url).toMatch(/functions\/v1\/app-api$/);
    expect(cueRequestState().endpoint).toBe("functions/v1/app-api");
  });

  it.each([
    ["a 44-byte microphone clip", { userText: "", micWav: new Uint8Array(44) }, false],
    ["a 10 kB clip with user text", { userText: "I said this", micWav: new Uint8Array(10_000) }, false],
    ["a 10 kB clip without user text", { userText: "", micWav: new Uint8Array(10_000) }, true],
  ])("%s is sent: %s", async (_name, extra, attached) => {
    const sent = stubFetch(okStream);
    await askCue(input(extra));
    expect(fields(sent[0]!.form).mic_audio === "<file mic.wav>").toBe(attached);
  });

  it.each([
    [
      "a mode with only the resume tool",
      { mode: { tool_ids: ["tool-resume"] }, question: "search the web for the latest release" },
      "false",
      "false",
    ],
    [
      "a screenshot",
      { screenshot: "data:image/png;base64,iVBOR ", question: "search the web for it" },
      "false",
      "false",
    ],
    ["an explicit web request", { question: "search the web for the latest release" }, "true", "true"],
  ])("web flags with %s", async (_name, extra, tools, allowed) => {
    const sent = stubFetch(okStream);
    await askCue(input(extra));
    const form = fields(sent[0]!.form);
    expect([form.web_tools, form.web_search_allowed]).toEqual([tools, allowed]);
    if ("screenshot" in extra) expect(form.screen_b64).toBe("iVBOR");
  });

  it("reads a JSON failure with the backend's text and code and the request id as reference", async () => {
    stubFetch(() =>
      jsonResponse(503, {
        ok: false,
        code: "service_unavailable",
        message: "Qwen3 is temporarily unavailable",
      }),
    );
    expect(await askCue(input())).toEqual({
      ok: false,
      error: "AI service is temporarily unavailable",
      code: "service_unavailable",
      reference: "a".repeat(32),
    });
  });

  it("turns a network failure into a result", async () => {
    stubFetch(() => Promise.reject(new TypeError("Failed to fetch")));
    expect(await askCue(input())).toMatchObject({
      ok: false,
      error: "Failed to fetch",
      code: "network_error",
    });
  });
});
