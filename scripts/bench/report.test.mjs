// The benchmark report's table: from a run's BENCH lines and Google Benchmark results to the
// rows of report.md and the README, with nothing dropped that the table promises.
import assert from "node:assert/strict";
import { describe, it } from "node:test";

import { figuresFromLog, fromGoogleBenchmark, fromLog } from "./figures.mjs";
import { rows } from "./rows.mjs";
import { chartBars, evaluate, evaluateAll, replaceReadmeBlock, tableOf } from "./table.mjs";

const bench = (figure) => `BENCH ${JSON.stringify(figure)}`;
const ref = (id, value, extra = {}) => ({ id, what: id.replace("_", " "), value, ...extra });

// One full run: every figure the table asks for, as the bench programs print them.
const logLines = [
  "=== shell start-up and idle memory ===",
  bench({
    id: "startup.shown",
    value: 170,
    unit: "ms",
    references: [ref("minimal_host", 180), ref("chromium", 290)],
  }),
  bench({
    id: "memory.idle",
    value: 140,
    unit: "MiB",
    notes: ["with HALCYRA_HARDWARE_ACCELERATION=always 246.0 MiB"],
    references: [ref("chromium", 350), ref("minimal_host", 137)],
  }),
  bench({ id: "bridge.round_trip", value: 0.3, unit: "ms", p95: 0.6 }),
  bench({
    id: "caption.paint",
    value: 12,
    unit: "ms",
    p95: 19,
    references: [ref("frame", 16.7, { ratio_unit: "frames" }), ref("bare_socket", 13)],
  }),
  bench({
    id: "cue.clean_cut",
    value: 4.4,
    unit: "µs",
    references: [ref("start", 5), ref("whole_again", 240)],
  }),
  bench({ id: "documents.pdf", value: 166, unit: "ms", references: [ref("pdftotext", 73)] }),
  bench({ id: "documents.docx", value: 5.2, unit: "ms", references: [ref("unzip", 0.8)] }),
  bench({ id: "cue.wire", value: 6, unit: "ms", references: [ref("bare_fetch", 0.4)] }),
  bench({
    id: "cue.token_paint",
    value: 16.5,
    unit: "ms",
    references: [ref("frame", 16.7, { ratio_unit: "frames" })],
  }),
  bench({ id: "cue.first_token", value: 37, unit: "ms", references: [ref("bare_client", 20)] }),
];

const gbench = new Map([
  [
    "audio_service_bench",
    {
      benchmarks: [
        {
          run_name: "AudioPathDelay/20/iterations:1/real_time",
          run_type: "aggregate",
          aggregate_name: "mean",
          median_ms: 99,
        },
        {
          run_name: "AudioPathDelay/20/iterations:1/real_time",
          run_type: "aggregate",
          aggregate_name: "median",
          median_ms: 10.2,
          p95_ms: 10.4,
        },
        {
          run_name: "TwoLiveChannelsCpu/5/iterations:1/real_time",
          run_type: "aggregate",
          aggregate_name: "median",
          cpu_ms_per_s: 14,
        },
      ],
    },
  ],
  [
    "capture_audio_bench",
    {
      benchmarks: [
        {
          run_name: "convert_tone/f32_48k_stereo",
          run_type: "aggregate",
          aggregate_name: "median",
          real_time: 1500,
          x_realtime: 6600,
        },
        {
          run_name: "convert_tone/s16_48k_stereo",
          run_type: "aggregate",
          aggregate_name: "median",
          real_time: 2000,
          x_realtime: 5000,
        },
      ],
    },
  ],
]);

function runOf(lines, gbenchResults = gbench) {
  const { figures, problems } = figuresFromLog(lines.join("\n"));
  return { run: { log: figures, gbench: gbenchResults }, problems };
}

const byWhat = (results, start) => results.find((r) => r.what.startsWith(start));

describe("bench report", () => {
  it("gives every row of the table its figure, target, references, ratios and result", () => {
    const { run, problems } = runOf(logLines);
    assert.deepEqual(problems, []);
    const results = evaluateAll(rows, run);
    assert.deepEqual(
      results.filter((r) => r.result === "missing").map((r) => r.what),
      [],
    );
    const cases = [
      // [row, result, how far from its target]
      ["command bridge", "pass", 0.3],
      ["start of the process", "pass", 0.34],
      ["idle memory", "pass", 140 / 350 / 0.6],
      ["a final transcript", "pass", 12 / 16.7],
      ["audio service: a sample", "pass", 10.2 / 50],
      ["audio service CPU", "no target", undefined],
      ["capture helper", "pass", 500 / 6600],
      ["cue: cleaning", "pass", 4.4 / 5 / 2],
      ["cue: client's own time", "miss", 6 / 5],
      ["cue: a token", "pass", 16.5 / 16.7],
      ["cue: hotkey to first token", "no target", undefined],
    ];
    for (const [start, result, overTarget] of cases) {
      const row = byWhat(results, start);
      assert.equal(row.result, result, start);
      if (overTarget === undefined) assert.equal(row.overTarget, undefined, start);
      else assert.ok(Math.abs(row.overTarget - overTarget) < 1e-9, `${start}: ${row.overTarget}`);
    }

    const table = tableOf(results).split("\n");
    assert.equal(table.length, rows.length + 2, "a header, a rule and one line per row");
    assert.equal(
      table[4],
      "| idle memory (PSS), shell + WebKit web and network processes, the UI bundle shown | ≤ 0.6 × `chromium --app` " +
        "| 140 MiB (with HALCYRA_HARDWARE_ACCELERATION=always 246.0 MiB) | chromium: 350 MiB; minimal host: 137 MiB " +
        "| 0.40×; 1.02× | pass |",
    );
    assert.match(
      table[5],
      /\| 12\.0 ms \(p95 19\.0 ms\) \| frame: 16\.7 ms; bare socket: 13\.0 ms \| 0\.72 frames; 0\.92× \| pass \|$/,
    );
    assert.match(
      table[8],
      /\| 6,600× real time \(1\.50 µs per buffer; 48 kHz stereo 16-bit: 5,000×\) \| — \| — \| pass \|$/,
    );
    assert.match(table[10], /\| \*\*miss\*\* \|$/);
  });

  it("reports a figure the run did not produce as missing, in the table and the chart", () => {
    const { run } = runOf(logLines.filter((line) => !line.includes('"caption.paint"')));
    const failing = new Map(gbench);
    failing.set("audio_service_bench", {
      benchmarks: [
        {
          run_name: "AudioPathDelay/20/iterations:1/real_time",
          run_type: "iteration",
          error_occurred: true,
          error_message: "too few sound onsets reached the speech peer",
        },
      ],
    });
    const results = evaluateAll(rows, { ...run, gbench: failing });
    const table = tableOf(results);
    assert.equal(table.split("\n").length, rows.length + 2, "no row is dropped");
    assert.match(
      table,
      /\| a final transcript [^|]* \| ≤ 1 frame \| missing: no BENCH line "caption\.paint" in this run \| — \| — \| \*\*missing\*\* \|/,
    );
    assert.match(
      table,
      /missing: audio_service_bench AudioPathDelay: too few sound onsets reached the speech peer/,
    );
    assert.match(table, /missing: no median of TwoLiveChannelsCpu/);
    const bar = chartBars(results).find((b) => b.label.startsWith("caption paint"));
    assert.deepEqual(bar, { label: "caption paint in the shell, in frames", value: null, result: "missing" });
  });

  it("holds a target against its reference only when that reference was measured", () => {
    const row = {
      what: "memory",
      target: { max: 0.6, of: "chromium", text: "≤ 0.6 × Chromium" },
      figure: fromLog("m"),
    };
    const cases = [
      // [references, result]
      [[ref("chromium", 200)], "pass"],
      [[ref("chromium", 100)], "miss"],
      [[ref("minimal_host", 100)], "missing"],
      [[ref("chromium", 0)], "missing"],
    ];
    for (const [references, result] of cases) {
      const log = new Map([["m", { id: "m", value: 100, unit: "MiB", references }]]);
      assert.equal(evaluate(row, { log, gbench: new Map() }).result, result, JSON.stringify(references));
    }
    const atLeast = {
      what: "speed",
      target: { min: 500, unit: "× real time", text: "≥ 500×" },
      figure: fromLog("s"),
    };
    const slow = new Map([["s", { id: "s", value: 400, unit: "× real time" }]]);
    assert.equal(evaluate(atLeast, { log: slow, gbench: new Map() }).result, "miss");
    // A figure in another unit than its target is not compared with it.
    const atMost = { what: "delay", target: { max: 1, unit: "ms", text: "≤ 1 ms" }, figure: fromLog("d") };
    const inMicroseconds = new Map([["d", { id: "d", value: 300, unit: "µs" }]]);
    const result = evaluate(atMost, { log: inMicroseconds, gbench: new Map() });
    assert.equal(result.result, "missing");
    assert.equal(result.missing, "the figure is in µs, its target in ms");
  });

  it("names the BENCH lines it cannot read instead of skipping them quietly", () => {
    const { figures, problems } = figuresFromLog(
      [
        "BENCH {not json",
        bench({ value: 1, unit: "ms" }),
        bench({ id: "ok", value: 1, unit: "ms" }),
        "BENCHMARK x",
      ].join("\n"),
    );
    assert.deepEqual([...figures.keys()], ["ok"]);
    assert.equal(problems.length, 2);
    assert.match(problems[0], /not JSON: BENCH \{not json/);
    assert.match(problems[1], /without id, numeric value and unit/);
    const none = fromGoogleBenchmark("absent_bench", "X", (r) => ({ value: r.real_time, unit: "ns" }));
    assert.deepEqual(none({ log: new Map(), gbench: new Map() }), {
      missing: "no results from absent_bench",
    });
  });

  it("rewrites only the README's block between the bench-table markers", () => {
    const readme =
      "# Title\n\nBefore.\n\n<!-- bench-table:start -->\n| old |\n<!-- bench-table:end -->\n\nAfter.\n";
    assert.equal(
      replaceReadmeBlock(readme, "Measured here.\n\n| new |"),
      "# Title\n\nBefore.\n\n<!-- bench-table:start -->\nMeasured here.\n\n| new |\n<!-- bench-table:end -->\n\nAfter.\n",
    );
    assert.equal(replaceReadmeBlock("# No markers\n", "| new |"), null);
  });
});
