// Turns one `make bench` run into one report: test-output/bench/report.md, a chart
// (chart.png, drawn by gnuplot) and the benchmark table in README.md, all from the same
// numbers. Usage: node scripts/bench/report.mjs OUTPUT_DIR [README]
//
// OUTPUT_DIR holds bench.log (the run's output, with its "BENCH {json}" lines), gbench/*.json
// (Google Benchmark results) and load-start (/proc/loadavg when the run began).
// Exits 1 when a row has no figure, a BENCH line is unreadable or the chart cannot be drawn;
// a figure that misses its target is reported, not an error.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

import { figuresFromLog } from "./figures.mjs";
import { rows } from "./rows.mjs";
import { chartBars, evaluateAll, number, replaceReadmeBlock, tableOf } from "./table.mjs";

function readGoogleBenchmark(dir, problems) {
  const results = new Map();
  if (!fs.existsSync(dir)) return results;
  for (const name of fs
    .readdirSync(dir)
    .filter((n) => n.endsWith(".json"))
    .sort()) {
    try {
      results.set(path.basename(name, ".json"), JSON.parse(fs.readFileSync(path.join(dir, name), "utf8")));
    } catch (error) {
      problems.push(`${name} is not Google Benchmark JSON: ${error.message}`);
    }
  }
  return results;
}

function cpuModel() {
  const line = fs
    .readFileSync("/proc/cpuinfo", "utf8")
    .split("\n")
    .find((l) => l.startsWith("model name"));
  return line ? line.split(":").slice(1).join(":").trim() : (os.cpus()[0]?.model ?? "unknown CPU");
}

function loadAverage(text) {
  return text?.split(" ")[0] ?? "?";
}

// The build the benchmarks ran against, from its CMake cache (bench.sh names it).
function buildType() {
  const dir = process.env.HALCYRA_BUILD_DIR;
  const cache = dir ? path.join(dir, "CMakeCache.txt") : null;
  if (!cache || !fs.existsSync(cache)) return "an unknown build";
  const type = /^CMAKE_BUILD_TYPE:STRING=(.*)$/m.exec(fs.readFileSync(cache, "utf8"))?.[1] || "unnamed";
  return `a ${type === "Release" ? "release" : `${type} (not release)`} build`;
}

// Which machine, and how busy it was: the figures are only comparable within one run.
function machineText(outDir) {
  const cores = execFileSync("nproc", { encoding: "utf8" }).trim();
  const loadFile = path.join(outDir, "load-start");
  const start = fs.existsSync(loadFile) ? loadAverage(fs.readFileSync(loadFile, "utf8")) : "?";
  const end = loadAverage(fs.readFileSync("/proc/loadavg", "utf8"));
  const when = new Date().toISOString().slice(0, 16).replace("T", " ");
  return (
    `Measured ${when} UTC by \`make bench\` on ${buildType()}: ${cpuModel()}, ${cores} cores (\`nproc\`), ` +
    `load average ${start} at the start of the run and ${end} at its end, the machine's other work included.`
  );
}

// The members of a Google Benchmark run that are not user counters.
const runMembers = new Set([
  "name",
  "family_index",
  "per_family_instance_index",
  "run_name",
  "run_type",
  "repetitions",
  "repetition_index",
  "threads",
  "aggregate_name",
  "aggregate_unit",
  "iterations",
  "real_time",
  "cpu_time",
  "time_unit",
  "label",
]);

// Every median Google Benchmark reported (every run, where it ran without repetitions), with its
// counters, for the report's appendix.
function googleBenchmarkTable(gbench) {
  const lines = ["| Program | Benchmark | Median time | Counters |", "|---|---|---|---|"];
  for (const [program, data] of gbench) {
    const runs = data.benchmarks ?? [];
    const aggregated = runs.some((b) => b.run_type === "aggregate");
    for (const b of runs.filter((r) => (aggregated ? r.aggregate_name === "median" : true))) {
      const counters = Object.entries(b)
        .filter(([k, v]) => !runMembers.has(k) && typeof v === "number")
        .map(([k, v]) => `${k} ${number(v)}`)
        .join(", ");
      const time = b.error_occurred ? `failed: ${b.error_message}` : `${number(b.real_time)} ${b.time_unit}`;
      lines.push(`| ${program} | ${b.run_name} | ${time} | ${counters || "—"} |`);
    }
  }
  return lines.length > 2 ? lines.join("\n") : null;
}

function drawChart(bars, dir) {
  const data = path.join(dir, "chart.dat");
  // Missing figures keep their place with no bar, labelled as missing.
  const lines = bars.map((bar, i) => {
    const label = `${bar.label.slice(0, 70)}${bar.value === null ? " (missing)" : ""}`.replace(/"/g, "'");
    const colour = bar.result === "pass" ? "0x3a9a5b" : "0xc8483c";
    return `${bars.length - 1 - i} ${bar.value ?? "NaN"} ${colour} "${label}"`;
  });
  fs.writeFileSync(data, `${lines.join("\n")}\n`);
  const png = path.join(dir, "chart.png");
  const values = bars.map((b) => b.value).filter((v) => Number.isFinite(v) && v > 0);
  const low = Math.min(0.05, ...values.map((v) => v / 2));
  const high = Math.max(2, ...values.map((v) => v * 2));
  const script = [
    `set terminal pngcairo size 1400,${200 + 40 * bars.length} font ",10"`,
    `set output "${png}"`,
    'set title "Each figure over its target (for a \\"≥\\" target: the target over the figure); 1 is at the target, left of it is within"',
    "set logscale x",
    `set xrange [${low}:${high}]`,
    `set yrange [-0.7:${bars.length - 0.3}]`,
    'set xlabel "figure / target (log scale)"',
    "set grid x",
    "unset key",
    "set style fill solid 0.8",
    "set lmargin 42",
    "set arrow from 1, graph 0 to 1, graph 1 nohead lc rgb '#333333' dt 2 lw 2",
    `plot "${data}" using (sqrt(${low}*$2)):1:(${low}):2:($1-0.3):($1+0.3):3:ytic(4) with boxxyerror lc rgb variable, \\`,
    `  "${data}" using 2:1:(sprintf("%.2f", $2)) with labels left offset char 1,0`,
  ].join("\n");
  execFileSync("gnuplot", { input: script, stdio: ["pipe", "inherit", "inherit"] });
  return png;
}

function main() {
  const [outDir, readme] = process.argv.slice(2);
  if (!outDir) {
    console.error("usage: node scripts/bench/report.mjs OUTPUT_DIR [README]");
    process.exit(2);
  }
  const logFile = path.join(outDir, "bench.log");
  const { figures, problems } = figuresFromLog(
    fs.existsSync(logFile) ? fs.readFileSync(logFile, "utf8") : "",
  );
  const gbench = readGoogleBenchmark(path.join(outDir, "gbench"), problems);
  const results = evaluateAll(rows, { log: figures, gbench });
  const table = tableOf(results);
  const machine = machineText(outDir);

  let chart = null;
  try {
    chart = drawChart(chartBars(results), outDir);
  } catch (error) {
    problems.push(`the chart was not drawn: ${error.message}`);
  }

  const rowIds = new Set(rows.map((r) => r.figure.logId).filter(Boolean));
  const others = [...figures.values()].filter((f) => !rowIds.has(f.id));
  const gbenchTable = googleBenchmarkTable(gbench);
  const missing = results.filter((r) => r.result === "missing");
  for (const r of missing) problems.push(`"${r.what}": ${r.missing}`);
  const misses = results.filter((r) => r.result === "miss");
  const summary =
    `${results.length} figures: ${results.filter((r) => r.result === "pass").length} within their target, ` +
    `${misses.length} missing it, ${missing.length} not measured, ` +
    `${results.filter((r) => r.result === "no target").length} without a target.`;

  if (readme) {
    const text = fs.existsSync(readme) ? fs.readFileSync(readme, "utf8") : null;
    const updated = text === null ? null : replaceReadmeBlock(text, `${machine}\n\n${table}`);
    if (updated === null) problems.push(`${readme} is missing or has no bench-table markers; left as it is`);
    else fs.writeFileSync(readme, updated);
  }

  const report = [
    "# Benchmarks",
    "",
    machine,
    "",
    summary,
    "",
    table,
    "",
    chart ? "![Each figure over its target](chart.png)" : "The chart could not be drawn (see below).",
    ...(problems.length > 0 ? ["", "## Problems in this run", "", ...problems.map((p) => `- ${p}`)] : []),
    ...(others.length > 0
      ? [
          "",
          "## Other figures of this run",
          "",
          ...others.map((f) => `- ${f.id}: ${number(f.value)} ${f.unit}`),
        ]
      : []),
    ...(gbenchTable ? ["", "## Google Benchmark medians", "", gbenchTable] : []),
    "",
  ].join("\n");
  fs.writeFileSync(path.join(outDir, "report.md"), report);

  console.log(`bench report: ${summary} ${path.join(outDir, "report.md")}${chart ? `, ${chart}` : ""}`);
  for (const p of problems) console.error(`bench report: ${p}`);
  process.exit(problems.length > 0 ? 1 : 0);
}

main();
