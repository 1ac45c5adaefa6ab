#!/usr/bin/env bash
# The time report of scripts/test.sh: build and test seconds, the five slowest CTest
# entries, and the number of test cases run, read from the entries' output in CTest's
# log: GoogleTest cases of every shard, pytest tests, and one for each other entry (the
# Python checkers, the consumer check), as passed, failed and skipped (GoogleTest's and
# pytest's skipped cases, and entries that CTest skipped).
# Usage: test-report.sh BUILD_DIR CTEST_OUTPUT BUILD_SECONDS TEST_SECONDS
set -euo pipefail
build=$1 output=$2 build_seconds=$3 test_seconds=$4
echo
echo "== time report =="
echo "build: ${build_seconds} s, tests: ${test_seconds} s, load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "slowest entries:"
grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$output" |
  sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/' |
  sort -rn | head -5 | awk '{printf "  %8.1f s  %s\n", $1, $2}' || true
if command -v ccache >/dev/null; then
  ccache -s | sed -n '1,6p'
fi
last="$build/Testing/Temporary/LastTest.log"
[[ -f $last ]] || exit 0
/usr/bin/python3 - "$last" "$output" <<'PY'
import re, sys

text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
console = open(sys.argv[2], encoding="utf-8", errors="replace").read()
# Entries that CTest reports as skipped (a skip return code or text: a checker whose Python
# modules are missing); its log file says "Test Passed." or gives a pass reason for them.
skipped_entries = set(re.findall(r"^ *\d+/\d+ Test +#\d+: (\S+) \.*\*\*\*Skipped", console, re.M))
passed = failed = skipped = 0
entries = 0
# One block per entry: from "N/M Testing: name" to its "Test Passed." or "Test Failed".
for block in re.split(r"^\d+/\d+ Testing: ", text, flags=re.M)[1:]:
    entries += 1
    name = block.split("\n", 1)[0].strip()
    if name in skipped_entries:
        skipped += 1
        continue
    ok = re.search(r"^Test Passed\.", block, re.M) is not None
    gtest_passed = re.findall(r"^\[  PASSED  \] (\d+) tests?\.", block, re.M)
    gtest_failed = re.findall(r"^\[  FAILED  \] (\d+) tests?, listed below", block, re.M)
    gtest_skipped = re.findall(r"^\[  SKIPPED \] (\d+) tests?, listed below", block, re.M)
    pytest = re.findall(r"^=*\s*((?:\d+ \w+(?:, )?)+) in [\d.]+s", block, re.M)
    counted_failures = 0
    if gtest_passed or gtest_failed or gtest_skipped:
        passed += sum(map(int, gtest_passed))
        skipped += sum(map(int, gtest_skipped))
        counted_failures = sum(map(int, gtest_failed))
    elif pytest:
        for n, what in re.findall(r"(\d+) (\w+)", pytest[-1]):
            if what == "passed":
                passed += int(n)
            elif what == "skipped":
                skipped += int(n)
            elif what in ("failed", "error", "errors"):
                counted_failures += int(n)
    elif ok:
        passed += 1
    # An entry that failed without naming failed cases (a crash, a checker) counts once.
    failed += counted_failures if ok or counted_failures else 1
print(f"{entries} entries")
print(f"cases: {passed} passed, {failed} failed, {skipped} skipped")
PY
