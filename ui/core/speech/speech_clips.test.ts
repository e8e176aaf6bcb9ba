import { describe, expect, it } from "vitest";
import { FrameCutter, resampleLinear, toPcm16 } from "./pcm";
import { extractSpeech, frameSamples } from "./speech_extractor";
import { clipFromSpeech, encodeWav } from "./wav_encoder";

const second = 16000;

// A voiced stretch: a 200 Hz tone (few zero crossings), loud enough to pass the threshold.
function recording(parts: [kind: "voice" | "silence" | "click", ms: number][]): Float32Array {
  const total = parts.reduce((sum, [, ms]) => sum + (ms * second) / 1000, 0);
  const samples = new Float32Array(total);
  let offset = 0;
  for (const [kind, ms] of parts) {
    const count = (ms * second) / 1000;
    for (let i = 0; i < count; i += 1) {
      if (kind === "voice") samples[offset + i] = 0.3 * Math.sin((2 * Math.PI * 200 * i) / second);
      if (kind === "click" && i < frameSamples)
        samples[offset + i] = 0.5 * Math.sin((2 * Math.PI * 200 * i) / second);
    }
    offset += count;
  }
  return samples;
}

describe("speech extractor", () => {
  it.each([
    ["pure silence", recording([["silence", 3000]])],
    [
      "one isolated click",
      recording([
        ["silence", 1000],
        ["click", 50],
        ["silence", 1000],
      ]),
    ],
    ["under one frame", new Float32Array(799)],
  ])("yields nothing for %s", (_, samples) => {
    expect(extractSpeech(samples)).toBeNull();
  });

  it("keeps speech with a 300 ms pause as one segment, widened by 0.3 s", () => {
    const samples = recording([
      ["silence", 1000],
      ["voice", 500],
      ["silence", 300],
      ["voice", 500],
      ["silence", 1000],
    ]);
    const speech = extractSpeech(samples);
    expect(speech?.length).toBe((1300 + 600) * 16);
  });

  it("splits at a one-second pause into two widened segments with 0.1 s of silence between", () => {
    const samples = recording([
      ["silence", 1000],
      ["voice", 500],
      ["silence", 1000],
      ["voice", 500],
      ["silence", 1000],
    ]);
    const speech = extractSpeech(samples);
    expect(speech?.length).toBe(2 * (500 + 600) * 16 + 1600);
  });

  it("makes no clip of speech shorter than 0.15 s, and a WAV clip otherwise", () => {
    expect(clipFromSpeech(new Float32Array(2399))).toBeNull();
    const clip = clipFromSpeech(new Float32Array(2400));
    expect(clip?.type).toBe("audio/wav");
    expect(clip?.size).toBe(44 + 4800);
  });
});

describe("WAV encoder", () => {
  it("writes the canonical 44-byte header and 16-bit samples", () => {
    const bytes = encodeWav(new Float32Array([0, 1, -1, 2, -0.5]));
    const view = new DataView(bytes.buffer);
    const ascii = (at: number) => String.fromCharCode(...bytes.subarray(at, at + 4));
    expect([ascii(0), ascii(8), ascii(12), ascii(36)]).toEqual(["RIFF", "WAVE", "fmt ", "data"]);
    expect([
      view.getUint32(4, true),
      view.getUint32(16, true),
      view.getUint16(20, true),
      view.getUint16(22, true),
      view.getUint32(24, true),
      view.getUint32(28, true),
      view.getUint16(32, true),
      view.getUint16(34, true),
      view.getUint32(40, true),
    ]).toEqual([36 + 10, 16, 1, 1, 16000, 32000, 2, 16, 10]);
    expect([0, 1, 2, 3, 4].map((i) => view.getInt16(44 + i * 2, true))).toEqual([
      0, 32767, -32768, 32767, -16384,
    ]);
  });
});

describe("streamer frames", () => {
  it.each([
    ["48 kHz", 48000, [1366]],
    ["16 kHz", 16000, [3200, 896]],
  ])("a 2048-frame block captured at %s goes out as %j bytes", (_, rate, sizes) => {
    const block = new Float32Array(2048).fill(0.1);
    const frames = new FrameCutter().push(toPcm16(resampleLinear(block, rate)));
    expect(frames.map((frame) => frame.length)).toEqual(sizes);
  });

  it("holds less than 640 bytes until more arrives, and never sends an odd byte count", () => {
    const cutter = new FrameCutter();
    expect(cutter.push(new Uint8Array(639))).toEqual([]);
    expect(cutter.push(new Uint8Array(2)).map((f) => f.length)).toEqual([640]);
  });
});
