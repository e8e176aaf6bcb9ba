// Pure: the rows of one run (rows.mjs against the run's figures) as results, as the Markdown
// table that report.md and the README share, and as the numbers the chart draws.

export function number(value) {
  if (!Number.isFinite(value)) return String(value);
  const size = Math.abs(value);
  if (size >= 1000) return Math.round(value).toLocaleString("en-US");
  return value.toFixed(size >= 100 ? 0 : size >= 10 ? 1 : size >= 1 ? 2 : 3);
}

// Two decimals, or three for small ratios, so that 0.015× does not read as 0.02×.
function ratio(value) {
  return value.toFixed(Math.abs(value) < 0.1 ? 3 : 2);
}

function withUnit(value, unit) {
  return unit.startsWith("×") ? `${number(value)}${unit}` : `${number(value)} ${unit}`;
}

// How far a value is from its target: the value over the target for "max" targets, the target
// over the value for "min" ones, so that 1 is at the target and below 1 is within it.
function targetRatio(target, value) {
  if (typeof target.max === "number") return value / target.max;
  return value > 0 ? target.min / value : Infinity;
}

function ratioOf(figure, reference) {
  return Number.isFinite(reference?.value) && reference.value !== 0 ? figure.value / reference.value : NaN;
}

// One row's result: { what, target, figure?, missing?, references, result, overTarget? }.
// result is "pass", "miss", "missing" (no figure, or not the reference the target needs) or
// "no target".
export function evaluate(row, run) {
  const found = row.figure(run);
  const base = { what: row.what, label: row.label, target: row.target };
  if (!found || found.missing !== undefined) {
    return { ...base, missing: found?.missing ?? "no figure", references: [], result: "missing" };
  }
  const figure = found;
  const references = (figure.references ?? []).map((reference) => ({
    ...reference,
    ratio: ratioOf(figure, reference),
  }));
  if (!row.target) return { ...base, figure, references, result: "no target" };
  if (row.target.unit !== undefined && row.target.unit !== figure.unit) {
    return {
      ...base,
      figure,
      references,
      missing: `the figure is in ${figure.unit}, its target in ${row.target.unit}`,
      result: "missing",
    };
  }
  let compared = figure.value;
  if (row.target.of !== undefined) {
    const reference = references.find((r) => r.id === row.target.of);
    if (!reference || !Number.isFinite(reference.ratio)) {
      return {
        ...base,
        figure,
        references,
        missing: `no reference "${row.target.of}" to hold the target against`,
        result: "missing",
      };
    }
    compared = reference.ratio;
  }
  const overTarget = targetRatio(row.target, compared);
  return { ...base, figure, references, overTarget, result: overTarget <= 1 ? "pass" : "miss" };
}

export function evaluateAll(rows, run) {
  return rows.map((row) => evaluate(row, run));
}

function cell(text) {
  return String(text).replace(/\|/g, "\\|").replace(/\n/g, " ");
}

function measuredText(result) {
  if (!result.figure) return `missing: ${result.missing}`;
  const { value, unit, p95, notes = [] } = result.figure;
  const extra = [...(Number.isFinite(p95) ? [`p95 ${withUnit(p95, unit)}`] : []), ...notes];
  return extra.length > 0 ? `${withUnit(value, unit)} (${extra.join("; ")})` : withUnit(value, unit);
}

function referenceText(result) {
  if (result.references.length === 0) return "—";
  return result.references
    .map((r) => `${r.what}: ${Number.isFinite(r.value) ? withUnit(r.value, result.figure.unit) : "missing"}`)
    .join("; ");
}

function ratioText(result) {
  if (result.references.length === 0) return "—";
  return result.references
    .map((r) =>
      Number.isFinite(r.ratio) ? `${ratio(r.ratio)}${r.ratio_unit === "frames" ? " frames" : "×"}` : "—",
    )
    .join("; ");
}

const resultText = {
  pass: "pass",
  miss: "**miss**",
  missing: "**missing**",
  "no target": "—",
};

export function tableOf(results) {
  const lines = [
    "| What | Target | Measured | Reference, same run | Ratio to reference | Result |",
    "|---|---|---|---|---|---|",
  ];
  for (const result of results) {
    const missingNote = result.figure && result.missing ? ` (${result.missing})` : "";
    lines.push(
      `| ${[
        result.what,
        result.target?.text ?? "—",
        measuredText(result),
        referenceText(result),
        ratioText(result),
        resultText[result.result] + missingNote,
      ]
        .map(cell)
        .join(" | ")} |`,
    );
  }
  return lines.join("\n");
}

// One bar per row with a target: how far it is from the target (1 = at it, below = within).
// Rows without a figure are kept, with no bar, so that the chart shows what is missing.
export function chartBars(results) {
  return results
    .filter((r) => r.target)
    .map((r) => ({ label: r.label ?? r.what, value: r.overTarget ?? null, result: r.result }));
}

export const readmeStart = "<!-- bench-table:start -->";
export const readmeEnd = "<!-- bench-table:end -->";

// The text with the block between the README's markers replaced; null without the markers.
export function replaceReadmeBlock(text, block) {
  const from = text.indexOf(readmeStart);
  const to = text.indexOf(readmeEnd);
  if (from < 0 || to < from) return null;
  return `${text.slice(0, from + readmeStart.length)}\n${block}\n${text.slice(to)}`;
}
