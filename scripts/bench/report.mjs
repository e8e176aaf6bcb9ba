// Turns one `make bench` run into one report: test-output/bench/report.md, a chart
// (chart.png, drawn by gnuplot) and the benchmark table in README.md, all from the same
// numbers.
//
// Figures come from two places:
// - lines "BENCH {json}" that bench programs print (bench.log holds the run's output):
//   {"what", "value", "unit", "target"?, "target_kind"? ("max" | "min"), "reference"?: {"what", "value"}}
// - Google Benchmark JSON files (gbench/*.json): each benchmark's median, with an optional
//   user counter `target` in the benchmark's own time unit.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

const [outDir, readme] = process.argv.slice(2);
if (!outDir) {
  console.error("usage: node scripts/bench/report.mjs OUTPUT_DIR [README]");
  process.exit(2);
}

function figuresFromLog(file) {
  if (!fs.existsSync(file)) return [];
  const figures = [];
  for (const line of fs.readFileSync(file, "utf8").split("\n")) {
    if (!line.startsWith("BENCH ")) continue;
    try {
      figures.push(JSON.parse(line.slice("BENCH ".length)));
    } catch (error) {
      console.error(`bench report: skipped a figure that is not JSON: ${line} (${error.message})`);
    }
  }
  return figures;
}

function figuresFromGoogleBenchmark(dir) {
  if (!fs.existsSync(dir)) return [];
  const figures = [];
  for (const name of fs.readdirSync(dir).filter((n) => n.endsWith(".json")).sort()) {
    const data = JSON.parse(fs.readFileSync(path.join(dir, name), "utf8"));
    for (const run of data.benchmarks ?? []) {
      if (run.aggregate_name !== "median") continue;
      figures.push({
        what: `${path.basename(name, ".json")}: ${run.run_name}`,
        value: run.real_time,
        unit: run.time_unit,
        ...(typeof run.target === "number" ? { target: run.target, target_kind: "max" } : {}),
      });
    }
  }
  return figures;
}

function number(value) {
  if (!Number.isFinite(value)) return String(value);
  const digits = Math.abs(value) >= 100 ? 0 : Math.abs(value) >= 10 ? 1 : Math.abs(value) >= 1 ? 2 : 3;
  return value.toFixed(digits);
}

function targetText(figure) {
  if (typeof figure.target !== "number") return "—";
  return `${figure.target_kind === "min" ? "≥" : "≤"} ${number(figure.target)} ${figure.unit}`;
}

function meets(figure) {
  if (typeof figure.target !== "number") return "";
  const ok = figure.target_kind === "min" ? figure.value >= figure.target : figure.value <= figure.target;
  return ok ? " ✓" : " ✗";
}

function referenceText(figure) {
  const reference = figure.reference;
  if (!reference || typeof reference.value !== "number") return ["—", "—"];
  const ratio = reference.value === 0 ? "—" : `${(figure.value / reference.value).toFixed(2)}×`;
  return [`${reference.what}: ${number(reference.value)} ${figure.unit}`, ratio];
}

export function tableOf(figures) {
  const rows = [
    "| What | Target | Measured | Reference, same run | Ratio to reference |",
    "|---|---|---|---|---|",
  ];
  for (const figure of figures) {
    const [reference, ratio] = referenceText(figure);
    rows.push(
      `| ${figure.what} | ${targetText(figure)} | ${number(figure.value)} ${figure.unit}${meets(figure)} | ${reference} | ${ratio} |`,
    );
  }
  return rows.join("\n");
}

// Each bar is the measured value over what it is compared with: its target, or else its
// reference. Below 1 is better for "max" targets and references.
function drawChart(figures, dir) {
  const bars = figures
    .map((f) => {
      const base = typeof f.target === "number" ? f.target : f.reference?.value;
      return typeof base === "number" && base > 0 ? { label: f.what, value: f.value / base } : null;
    })
    .filter(Boolean);
  if (bars.length === 0) return null;
  const data = path.join(dir, "chart.dat");
  fs.writeFileSync(data, bars.map((b, i) => `${i} ${b.value} "${b.label.replace(/"/g, "'").slice(0, 60)}"`).join("\n") + "\n");
  const png = path.join(dir, "chart.png");
  const script = [
    `set terminal png size 1200,${160 + 34 * bars.length} font ",10"`,
    `set output "${png}"`,
    'set title "Measured over target (or over the same-run reference): below 1 is within"',
    "set style fill solid 0.7",
    "set boxwidth 0.6",
    "set yrange [-1:" + bars.length + "]",
    `set xrange [0:${Math.max(1.1, ...bars.map((b) => b.value * 1.1))}]`,
    "set grid x",
    "unset key",
    "set arrow from 1, graph 0 to 1, graph 1 nohead lc rgb 'red' dt 2",
    `plot "${data}" using ($2*0.5):1:($2*0.5):(0.3):ytic(3) with boxxyerror lc rgb '#4a7bd0'`,
  ].join("\n");
  try {
    execFileSync("gnuplot", { input: script });
    return png;
  } catch (error) {
    console.error(`bench report: the chart was not drawn: ${error.message}`);
    return null;
  }
}

function updateReadme(file, table) {
  const start = "<!-- bench-table:start -->";
  const end = "<!-- bench-table:end -->";
  const text = fs.readFileSync(file, "utf8");
  const from = text.indexOf(start);
  const to = text.indexOf(end);
  if (from < 0 || to < from) {
    console.error(`bench report: ${file} has no ${start} … ${end} block; left as it is`);
    return;
  }
  fs.writeFileSync(file, `${text.slice(0, from + start.length)}\n${table}\n${text.slice(to)}`);
}

const figures = [...figuresFromLog(path.join(outDir, "bench.log")), ...figuresFromGoogleBenchmark(path.join(outDir, "gbench"))];
const table = tableOf(figures);
const chart = drawChart(figures, outDir);
const machine = `${execFileSync("nproc", { encoding: "utf8" }).trim()} cores, release build, ${new Date().toISOString()}`;
fs.writeFileSync(
  path.join(outDir, "report.md"),
  `# Benchmarks\n\nMeasured on this machine (${machine}).\n\n${table}\n${chart ? "\n![chart](chart.png)\n" : ""}`,
);
if (readme) updateReadme(readme, table);
console.log(`bench report: ${figures.length} figures in ${path.join(outDir, "report.md")}${chart ? ` and ${chart}` : ""}`);
