// The figures of one benchmark run, read from what the bench programs wrote.
//
// A bench program prints each figure as one line "BENCH {json}":
//   { "id", "value", "unit", "p95"?, "notes"?: [text],
//     "references"?: [{ "id", "what", "value", "ratio_unit"? ("×" or "frames") }] }
// References are measured in the same run and in the figure's unit; the report shows the
// figure's ratio to each. Google Benchmark programs write their JSON to gbench/<program>.json.

// { figures: Map id → figure, problems: [text] } from the text of bench.log.
export function figuresFromLog(text) {
  const figures = new Map();
  const problems = [];
  for (const line of text.split("\n")) {
    if (!line.startsWith("BENCH ")) continue;
    let figure;
    try {
      figure = JSON.parse(line.slice("BENCH ".length));
    } catch (error) {
      problems.push(`a BENCH line that is not JSON: ${line} (${error.message})`);
      continue;
    }
    if (
      typeof figure.id !== "string" ||
      typeof figure.value !== "number" ||
      typeof figure.unit !== "string"
    ) {
      problems.push(`a BENCH line without id, numeric value and unit: ${line}`);
      continue;
    }
    figures.set(figure.id, figure);
  }
  return { figures, problems };
}

// A row's figure from a BENCH line.
export function fromLog(id) {
  const pick = (run) => run.log.get(id) ?? { missing: `no BENCH line "${id}" in this run` };
  pick.logId = id;
  return pick;
}

// The median of one benchmark in a program's results: { median } or { missing }.
function medianOf(data, program, benchmark) {
  const runs = (data.benchmarks ?? []).filter(
    (b) => b.run_name === benchmark || b.run_name?.startsWith(`${benchmark}/`),
  );
  const failed = runs.find((b) => b.error_occurred);
  if (failed) return { missing: `${program} ${benchmark}: ${failed.error_message}` };
  const median = runs.find((b) => b.aggregate_name === "median") ?? (runs.length === 1 ? runs[0] : null);
  return median ? { median } : { missing: `no median of ${benchmark} in ${program}'s results` };
}

// A row's figure from the median aggregate of a Google Benchmark run; `pick` gets that run (its
// user counters are members of it) and a function giving another benchmark's median of the same
// program (or null), and returns { value, unit, p95?, notes? }.
export function fromGoogleBenchmark(program, benchmark, pick) {
  return (run) => {
    const data = run.gbench.get(program);
    if (!data) return { missing: `no results from ${program}` };
    const { median, missing } = medianOf(data, program, benchmark);
    if (!median) return { missing };
    const other = (name) => medianOf(data, program, name).median ?? null;
    const figure = pick(median, other);
    if (!Number.isFinite(figure.value)) return { missing: `${program} ${benchmark} gave no value` };
    return figure;
  };
}
