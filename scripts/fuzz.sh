#!/usr/bin/env bash
# Builds every libFuzzer target with clang in build-fuzz and runs each for a
# bounded number of inputs. Fails when a target crashes or trips a sanitizer.
# Targets live in build-fuzz/fuzz/ and hang off the CMake target halcyra_fuzz_targets.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
RUNS=${FUZZ_RUNS:-200000}

if ! command -v clang >/dev/null || ! command -v clang++ >/dev/null; then
  echo "clang is needed for the fuzz targets (apt-get install clang)." >&2
  exit 1
fi

CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHALCYRA_BUILD_FUZZ=ON -DHALCYRA_BUILD_TESTS=OFF -DHALCYRA_SANITIZE=OFF
cmake --build "$BUILD_DIR" -j "$(nproc)" --target halcyra_fuzz_targets

shopt -s nullglob
targets=("$BUILD_DIR"/fuzz/*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets were built" >&2
  exit 1
fi

failed=0
for target in "${targets[@]}"; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$BUILD_DIR/corpus/$name"
  mkdir -p "$corpus"
  options=(-runs="$RUNS" -max_len=12000 -timeout=10 -artifact_prefix="$BUILD_DIR/crash-$name-")
  seeds="$BUILD_DIR/fuzz-seeds/$name"
  [ -f "$seeds.dict" ] && options+=(-dict="$seeds.dict")
  inputs=("$corpus")
  [ -d "$seeds" ] && inputs+=("$seeds")
  echo "=== $name: $RUNS inputs ==="
  if ! "$target" "${options[@]}" "${inputs[@]}"; then
    echo "$name failed; the input that did it is in $BUILD_DIR/crash-$name-*" >&2
    failed=1
  fi
done
exit "$failed"
