#!/usr/bin/env bash
# Builds the test binaries with ThreadSanitizer and runs the thread tests: the GoogleTest
# suites whose names end in "Threads". Usage: scripts/tsan.sh [extra gtest filter]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${WEX_TSAN_BUILD_DIR:-build/tsan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DWEX_TSAN=ON -DWEX_SANITIZE=OFF -DWEX_BUILD_TESTS=ON -DWEX_BUILD_EXAMPLES=OFF \
  -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
binaries=(test_sets)
cmake --build "$build" --target "${binaries[@]}"
export TSAN_OPTIONS="suppressions=$(pwd)/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
export TZ=UTC LC_ALL=C
filter=${1:-*Threads.*}
status=0
for b in "${binaries[@]}"; do
  echo "== $b --gtest_filter=$filter"
  "$build/tests/$b" --gtest_filter="$filter" || status=1
done
exit "$status"
