#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test;
# ends with a time report (build and test seconds, the slowest entries, the cases run).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${WEX_TEST_BUILD_DIR:-build/test}
# Line tables (-g1) are all that a sanitizer report needs.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" \
  -DWEX_SANITIZE=ON -DWEX_BUILD_TESTS=ON -DWEX_BUILD_EXAMPLES=OFF \
  -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
start=$(date +%s)
cmake --build "$build"
built=$(date +%s)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
log="$build/ctest-output.txt"
set +e
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
tested=$(date +%s)
scripts/test-report.sh "$build" "$log" $((built - start)) $((tested - built)) || true
exit "$status"
