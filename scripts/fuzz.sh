#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
WEX_SETUP_FUZZ=1 scripts/setup.sh
seconds=${1:-60}
build=${WEX_FUZZ_BUILD_DIR:-build/fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DWEX_BUILD_TESTS=OFF -DWEX_BUILD_EXAMPLES=OFF -DWEX_BUILD_FUZZ=ON >/dev/null
cmake --build "$build"
# A finding stops the target, keeps its input under $build/findings and fails the run.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1}
findings="$build/findings"
mkdir -p "$findings"
status=0
for f in "$build"/fuzz/fuzz_*; do
  [[ -f "$f" && -x "$f" ]] || continue
  echo "== $(basename "$f") for ${seconds}s"
  if ! "$f" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/$(basename "$f")-"; then
    echo "== $(basename "$f") found a fault; its input is in $findings" >&2
    status=1
  fi
done
exit "$status"
