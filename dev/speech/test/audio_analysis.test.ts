import assert from "node:assert/strict";
import { test } from "node:test";
import { PcmDecoder } from "../src/pcm.ts";
import { UtteranceDetector, type DetectorEvent } from "../src/utterance_detector.ts";

function samples(pattern: [ms: number, level: number][], rate = 16000): Float32Array {
  const parts = pattern.flatMap(([ms, level]) => {
    const n = Math.round((rate * ms) / 1000);
    return Array.from({ length: n }, (_, i) => level * Math.sin((2 * Math.PI * 300 * i) / rate));
  });
  return Float32Array.from(parts);
}

const ends = (events: DetectorEvent[]) =>
  events.filter((e) => e.type === "speech_end").map((e) => (e.type === "speech_end" ? [e.start_ms, e.end_ms] : []));

test("utterances are found by energy with a minimum length and a hangover", () => {
  const detector = () => new UtteranceDetector({ sample_rate: 16000, threshold_rms: 0.01, hangover_ms: 500 });
  const cases: { name: string; audio: [number, number][]; utterances: number[][] }[] = [
    { name: "silence", audio: [[2000, 0]], utterances: [] },
    { name: "a 20 ms click", audio: [[100, 0], [20, 0.5], [900, 0]], utterances: [] },
    { name: "one burst", audio: [[100, 0], [600, 0.3], [600, 0]], utterances: [[100, 700]] },
    { name: "a 300 ms pause stays one utterance", audio: [[400, 0.3], [300, 0], [400, 0.3], [600, 0]], utterances: [[0, 1100]] },
    { name: "a 1 s pause splits it", audio: [[400, 0.3], [1000, 0], [400, 0.3], [600, 0]], utterances: [[0, 400], [1400, 1800]] },
    { name: "quiet noise below the threshold", audio: [[1000, 0.005]], utterances: [] },
    { name: "speech still going at the end", audio: [[600, 0.3]], utterances: [] },
  ];
  for (const c of cases) {
    assert.deepEqual(ends(detector().push(samples(c.audio))), c.utterances, c.name);
  }
});

test("audio split at arbitrary byte boundaries decodes the same as one chunk", () => {
  const stereo = Buffer.alloc(4 * 5);
  const values = [
    [1000, 3000],
    [-32768, -32768],
    [32767, 32767],
    [0, -2],
    [-100, 100],
  ];
  values.forEach(([l, r], i) => {
    stereo.writeInt16LE(l!, i * 4);
    stereo.writeInt16LE(r!, i * 4 + 2);
  });
  const whole = Array.from(new PcmDecoder(2).decode(stereo));
  assert.deepEqual(whole, [2000 / 32768, -1, 32767 / 32768, -1 / 32768, 0]);
  for (const cut of [1, 2, 3, 5, 7, 19]) {
    const decoder = new PcmDecoder(2);
    const pieces = [...decoder.decode(stereo.subarray(0, cut)), ...decoder.decode(stereo.subarray(cut))];
    assert.deepEqual(pieces, whole, `cut at ${cut}`);
  }
});
