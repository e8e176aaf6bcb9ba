import { describe, expect, it } from "vitest";
import { events, sseResponse } from "../testing/sse";
import { StallWatch } from "./stall_watch";
import { readAnswerStream } from "./stream_reader";

async function read(chunks: (string | Uint8Array)[], userText = "", question = "Q?") {
  const seen: string[] = [];
  const metas: [string, string][] = [];
  const result = await readAnswerStream(
    sseResponse(chunks),
    { onChunk: (text) => seen.push(text), onMeta: (user, remote) => metas.push([user, remote]) },
    Date.now(),
    userText,
    question,
  );
  return { result, seen, metas };
}

const euro = new TextEncoder().encode(`data: ${JSON.stringify({ token: "€5" })}\n`);

describe("readAnswerStream", () => {
  it.each([
    ["a character split across byte chunks", [euro.slice(0, 8), euro.slice(8), "\ndata: [DONE]\n"], "€5"],
    ["a line split across chunks", ['data: {"tok', 'en":"Hi"}\n', "data: [DONE]\n"], "Hi"],
    [
      "comments and other lines",
      [": keep-alive\n", "event: x\n", "data: nope\n", events({ token: "A" }), "data: [DONE]"],
      "A",
    ],
    [
      "an answer event replacing tokens",
      [events({ token: "draft" }, { answer: "Final" }, "[DONE]")],
      "Final",
    ],
    ["an error after text", [events({ token: "Kept" }, { error: "late failure" }, "[DONE]")], "Kept"],
  ])("reads %s", async (_name, chunks, text) => {
    const { result } = await read(chunks);
    expect(result).toMatchObject({ ok: true, text });
  });

  it("passes the whole text so far to every chunk", async () => {
    const { seen } = await read([events({ token: "a" }, { token: "b" }, "[DONE]")]);
    expect(seen).toEqual(["a", "ab"]);
  });

  it.each([
    [
      "a missing end marker",
      [events({ token: "Part" })],
      { error: "The answer connection was interrupted. Please retry.", code: "stream_interrupted" },
    ],
    [
      "a fatal event",
      [
        events(
          { token: "x" },
          { fatal: true, message: "Model crashed", code: "service_unavailable" },
          "[DONE]",
        ),
      ],
      { error: "Model crashed", code: "service_unavailable" },
    ],
    [
      "a fatal event without text",
      [events({ fatal: true }, "[DONE]")],
      { error: "The request could not be completed." },
    ],
    [
      "an error before any text",
      [events({ error: "Too many requests" }, { token: "x" }, "[DONE]")],
      { error: "Too many requests" },
    ],
  ])("fails on %s", async (_name, chunks, expected) => {
    const { result } = await read(chunks);
    expect(result).toMatchObject({ ok: false, ...expected });
    expect(result.ok === false && result.reference).toMatch(/^HY-\d{4}$/);
  });

  it("tells no speech from an empty cue", async () => {
    expect((await read([events("[DONE]")], "", "")).result).toMatchObject({ ok: false, code: "no_speech" });
    expect((await read([events("[DONE]")], "", "Q?")).result).toMatchObject({
      ok: false,
      error: "The AI service did not return a cue.",
    });
    expect((await read([events({ userText: "hello" }, "[DONE]")], "", "")).result).toMatchObject({
      ok: false,
      code: "",
    });
  });

  it("keeps the texts the backend heard and reports them", async () => {
    const { result, metas } = await read(
      [events({ userText: "I said", remoteText: "" }, { token: "A" }, "[DONE]")],
      "",
      "Typed?",
    );
    expect(metas).toEqual([["I said", "Typed?"]]);
    expect(result).toMatchObject({ userText: "I said", remoteText: "Typed?" });
  });
});

// A body that sends its chunks, then either breaks like a dropped connection or stays open.
function hangingResponse(chunks: string[], end: "drop" | "stall"): Response {
  const encoder = new TextEncoder();
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const chunk of chunks) controller.enqueue(encoder.encode(chunk));
      if (end === "drop") setTimeout(() => controller.error(new TypeError("Load failed")), 5);
    },
  });
  return new Response(body, { headers: { "content-type": "text/event-stream" } });
}

describe("an answer that never ends", () => {
  it.each<[string, "drop" | "stall", string[], { idleMs: number; deadlineMs: number }, string, RegExp]>([
    [
      "a connection dropped mid-answer is an interrupted answer, not a network error",
      "drop",
      [events({ token: "Half" })],
      { idleMs: 1000, deadlineMs: 2000 },
      "stream_interrupted",
      /interrupted/,
    ],
    [
      "two tokens then silence ends at the idle time-out",
      "stall",
      [events({ token: "One " }, { token: "two" })],
      { idleMs: 30, deadlineMs: 5000 },
      "timeout",
      /took too long/,
    ],
    [
      "keep-alive comments alone still end at the deadline",
      "stall",
      [": keep-alive\n\n"],
      { idleMs: 5000, deadlineMs: 40 },
      "timeout",
      /took too long/,
    ],
  ])("%s", async (_label, end, chunks, limits, code, text) => {
    const watch = new StallWatch(limits);
    const result = await readAnswerStream(hangingResponse(chunks, end), { watch }, Date.now(), "", "Q?");
    watch.stop();
    expect(result).toMatchObject({ ok: false, code, error: expect.stringMatching(text) });
  });

  it("bytes that keep arriving hold off the idle time-out", async () => {
    const encoder = new TextEncoder();
    const body = new ReadableStream<Uint8Array>({
      async start(controller) {
        for (const token of ["a", "b", "c", "d"]) {
          await new Promise((resolve) => setTimeout(resolve, 20));
          controller.enqueue(encoder.encode(events({ token })));
        }
        controller.enqueue(encoder.encode(events("[DONE]")));
        controller.close();
      },
    });
    const watch = new StallWatch({ idleMs: 50, deadlineMs: 5000 });
    const response = new Response(body, { headers: { "content-type": "text/event-stream" } });
    const result = await readAnswerStream(response, { watch }, Date.now(), "", "Q?");
    watch.stop();
    expect(result).toMatchObject({ ok: true, text: "abcd" });
  });
});
