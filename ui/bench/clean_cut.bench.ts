// Cleaning and cutting a 20,000-character answer that arrives in 2,000 chunks, as the overlay
// does for every chunk: the streaming cleaner against cleaning the whole text again each time
// (the reference), with the time per chunk at the end against the start.
import { cutIntoBlocks } from "../cue/display/answer_blocks";
import { cleanAnswer } from "../cue/display/clean_answer";
import { StreamingAnswer } from "../cue/display/streaming_answer";

function answerText(length: number): string {
  const paragraph =
    "I would start with the read path, because that is where the latency budget goes. We kept a Redis cache in front of Postgres and sharded by tenant. ";
  const code =
    "```python\ndef handler(event):\n    # route by tenant\n    return store.get(event['tenant'])\n```\n";
  let text = "";
  let n = 0;
  while (text.length < length) {
    n += 1;
    text += n % 5 === 0 ? code : `${paragraph.repeat(2)}\n\n`;
    if (n % 7 === 0) text += "RESULT:\n";
  }
  return text.slice(0, length);
}

function chunksOf(text: string, count: number): string[] {
  const size = Math.ceil(text.length / count);
  return Array.from({ length: count }, (_, i) => text.slice(i * size, (i + 1) * size));
}

function run(chunks: string[], step: (text: string, added: string) => void): number[] {
  const times: number[] = [];
  let text = "";
  for (const chunk of chunks) {
    text += chunk;
    const start = performance.now();
    step(text, chunk);
    times.push(performance.now() - start);
  }
  return times;
}

function mean(values: number[]): number {
  return values.reduce((a, b) => a + b, 0) / values.length;
}

function sum(values: number[]): number {
  return values.reduce((a, b) => a + b, 0);
}

const text = answerText(20_000);
const chunks = chunksOf(text, 2000);
let sink = 0;

// Warm up both paths so that the figures are of compiled code.
for (let i = 0; i < 3; i += 1) {
  const warm = new StreamingAnswer();
  run(chunks, (_t, added) => {
    warm.append(added);
    sink += warm.view().blocks.length;
  });
  run(
    chunks.slice(0, 200),
    (whole) => (sink += cleanAnswer(whole).text.length + cutIntoBlocks(whole).length),
  );
}

const answer = new StreamingAnswer();
const streaming = run(chunks, (_t, added) => {
  answer.append(added);
  sink += answer.view().blocks.length;
});
const whole = run(chunks, (all) => (sink += cleanAnswer(all).text.length + cutIntoBlocks(all).length));

const window = 200;
const report = (name: string, times: number[]) => {
  const first = mean(times.slice(0, window)) * 1000;
  const last = mean(times.slice(-window)) * 1000;
  console.log(
    `${name.padEnd(28)} total ${sum(times).toFixed(1)} ms · per chunk first ${window}: ${first.toFixed(1)} µs, last ${window}: ${last.toFixed(1)} µs (end/start ${(last / first).toFixed(2)}×)`,
  );
};
console.log(`answer of ${text.length} characters in ${chunks.length} chunks`);
report("streaming cleaner", streaming);
report("reference: whole text again", whole);
console.log(
  `streaming total is ${(sum(streaming) / sum(whole)).toFixed(3)}× the reference (${sink > 0 ? "ok" : ""})`,
);
// The figure for scripts/bench/report.mjs: the time per chunk at the end, beside the start
// (linear work keeps them alike) and beside cleaning the whole text again.
const perChunkUs = (times: number[], from: number, to?: number) => mean(times.slice(from, to)) * 1000;
const figure = {
  id: "cue.clean_cut",
  value: perChunkUs(streaming, -window),
  unit: "µs",
  notes: [`${sum(streaming).toFixed(1)} ms for the whole answer`],
  references: [
    { id: "start", what: "the same, first 200 chunks", value: perChunkUs(streaming, 0, window) },
    {
      id: "whole_again",
      what: "cleaning the whole text again, last 200 chunks",
      value: perChunkUs(whole, -window),
    },
  ],
};
const final = answer.view();
if (final.text !== cleanAnswer(text).text) {
  console.error("the streamed answer differs from cleaning the whole text");
  process.exit(1);
}
console.log(`BENCH ${JSON.stringify(figure)}`);
