#!/usr/bin/env bash
# Runs the benchmarks against a release build (make bench builds it first).
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-release}
export HALCYRA_BUILD_DIR="$(pwd)/$BUILD_DIR"
HALCYRA_SERVICE_PIDS=()
trap 'for pid in "${HALCYRA_SERVICE_PIDS[@]}"; do kill "$pid" 2>/dev/null; done' EXIT
# shellcheck source=/dev/null
source scripts/services/xvfb.sh || exit 1
export XDG_DATA_HOME=$(mktemp -d) XDG_STATE_HOME=$(mktemp -d)

out="$(pwd)/test-output/bench"
rm -rf "$out" && mkdir -p "$out/gbench"
# Everything the benchmarks print also goes to bench.log; the report reads the
# "BENCH {json}" lines from it and Google Benchmark's JSON files from gbench/.
exec > >(tee "$out/bench.log") 2>&1

status=0
echo "=== shell start-up and idle memory ==="
"$BUILD_DIR/stage/startup-bench" "$BUILD_DIR/stage/HalcyraGlass" 10 "$BUILD_DIR/stage/minimal-webkit-host" \
  e2e/bench/serve_static.mjs dist/client || status=1
echo "=== command bridge ==="
node e2e/bench/bridge_roundtrip.mjs 2000 || status=1
echo "=== live captions ==="
node e2e/bench/caption_paint.mjs 200 || status=1

# Every Google Benchmark program the build produced.
for bench in "$BUILD_DIR"/stage/*_bench; do
  [ -x "$bench" ] || continue
  echo "=== $(basename "$bench") ==="
  "$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/gbench/$(basename "$bench").json" --benchmark_out_format=json || status=1
done

echo "=== report ==="
node scripts/bench/report.mjs "$out" README.md || status=1
exit $status
