#!/usr/bin/env bash
# Runs every test suite against real services started here, then prints one summary.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
BUILD_DIR=${BUILD_DIR:-build}
export HALCYRA_BUILD_DIR="$root/$BUILD_DIR"
export HALCYRA_ROOT="$root"
out="$root/test-output"
mkdir -p "$out/services"
export HALCYRA_TEST_OUTPUT="$out"
export HALCYRA_SERVICE_LOG_DIR="$out/services"
# Tests that need a service fail, instead of skipping, when it is missing.
export HALCYRA_REQUIRE_SERVICES=1
# GTK and WebKit keep caches alive until exit; leak reports from them are noise.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}"
export NO_AT_BRIDGE=1

HALCYRA_SERVICE_PIDS=()
cleanup() {
  for pid in "${HALCYRA_SERVICE_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT

# Shared services for the suites; tests that must not disturb each other start
# private ones (scripts/with-*.sh).
for service in xvfb dbus pulseaudio; do
  if [ -f "scripts/services/$service.sh" ]; then
    # shellcheck source=/dev/null
    source "scripts/services/$service.sh" || { echo "could not start $service" >&2; exit 1; }
  fi
done

names=()
states=()
durations=()
run_suite() {
  local name=$1
  shift
  echo
  echo "=== $name ==="
  local started=$SECONDS
  if "$@"; then states+=(passed); else states+=(failed); fi
  names+=("$name")
  durations+=($((SECONDS - started)))
}

jobs=$(nproc)
run_suite "C++ format (clang-format)" cmake -DSOURCE_DIR="$root" -P cmake/clang_format.cmake
run_suite "C++ (CTest)" ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$jobs" --timeout 600
# The release package as `make deb` builds it (its own build folder, build-deb/), unpacked and
# started; alone, so that its compile does not slow the real-shell tests running beside it.
run_suite "package (make deb)" npm --prefix e2e run --silent test:package
for pkg in ui dev/backend dev/speech e2e; do
  [ -f "$pkg/package.json" ] || continue
  run_suite "$pkg (npm test)" npm --prefix "$pkg" test --silent
done

echo
echo "=== Summary ==="
passed=0
failed=0
for i in "${!names[@]}"; do
  printf '  %-28s %-7s %5ss\n' "${names[$i]}" "${states[$i]}" "${durations[$i]}"
  if [ "${states[$i]}" = passed ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
printf '  %-36s %5ss\n' "total time" "$SECONDS"
# The closing line CI reads: keep it alone and in this form.
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
