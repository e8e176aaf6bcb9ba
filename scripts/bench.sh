#!/usr/bin/env bash
# Runs the benchmarks against a release build (make bench builds it first) and turns them into
# one report: test-output/bench/report.md, its chart and the README's benchmark table.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-release}
export HALCYRA_BUILD_DIR="$(pwd)/$BUILD_DIR"
HALCYRA_SERVICE_PIDS=()
trap 'for pid in "${HALCYRA_SERVICE_PIDS[@]}"; do kill "$pid" 2>/dev/null; done' EXIT
# shellcheck source=/dev/null
source scripts/services/xvfb.sh || exit 1
export XDG_DATA_HOME=$(mktemp -d) XDG_STATE_HOME=$(mktemp -d)
export NO_AT_BRIDGE=1

out="$(pwd)/test-output/bench"
rm -rf "$out" && mkdir -p "$out/gbench"
# How busy the machine was when the run began, for the report.
cp /proc/loadavg "$out/load-start"
# Everything the benchmarks print also goes to bench.log; the report reads the
# "BENCH {json}" lines from it and Google Benchmark's JSON files from gbench/.
exec > >(tee "$out/bench.log") 2>&1

# A benchmark that fails to run, or hangs past its time limit, fails `make bench`; a figure that
# misses its target is only reported. The report also fails the run when a row of the table got
# no figure.
limit=${HALCYRA_BENCH_TIME_LIMIT:-900}
failed=()
run() {
  local name=$1 code=0
  shift
  echo "=== $name ==="
  # timeout ends the benchmark's whole process group: browsers and displays it started too.
  timeout --kill-after=15 "$limit" "$@" || code=$?
  if [ "$code" -eq 124 ]; then echo "make bench: $name did not finish within $limit s" >&2; fi
  if [ "$code" -ne 0 ]; then failed+=("$name"); fi
}

stage="$BUILD_DIR/stage"
run "shell start-up and idle memory" "$stage/startup-bench" "$stage/HalcyraGlass" 10 "$stage/minimal-webkit-host" \
  e2e/bench/serve_static.mjs dist/client
run "command bridge" node e2e/bench/bridge_roundtrip.mjs 2000
run "live captions" node e2e/bench/caption_paint.mjs 200
run "cue: cleaning and cutting a streamed answer" dev/backend/node_modules/.bin/tsx ui/bench/clean_cut.bench.ts
run "cue: latency in Chromium against the backend stand-in" node ui/bench/cue_latency.bench.mjs
run "documents: extraction of 20-page files" bash -c 'cd ui && ../dev/backend/node_modules/.bin/tsx bench/document_extraction.bench.ts'

# Every Google Benchmark program the build produced.
for bench in "$stage"/*_bench; do
  [ -x "$bench" ] || continue
  name=$(basename "$bench")
  run "$name" "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/gbench/$name.json" --benchmark_out_format=json
done

run "report" node scripts/bench/report.mjs "$out" README.md

if [ ${#failed[@]} -gt 0 ]; then
  echo "make bench: these did not run to the end: ${failed[*]}" >&2
  exit 1
fi
echo "make bench: every benchmark ran; $out/report.md"
