"""The ratio table of the Python benchmarks, as the C++ benchmark programs print it.

Each case is a function timed by `run_interleaved`: every repetition runs the cases once in
a new random order, so that the machine's load weighs on library and reference alike; the
table compares medians. A case that raised stays in the table as FAILED, and `print_table`
answers whether every row ran (the program then exits non-zero otherwise).
WEX_BENCH_FORCE_FAIL, a regular expression, makes the cases it matches fail, to see a
failure in the table.
"""

import os
import random
import re
import statistics
import time
import traceback

REPETITIONS = 5


def machine_load():
    try:
        with open("/proc/loadavg", encoding="ascii") as file:
            return " ".join(file.read().split()[:3])
    except OSError:
        return "unknown"


def print_load(when):
    print("machine load (1, 5, 15 min) at %s: %s" % (when, machine_load()), flush=True)


def run_interleaved(cases, repetitions=REPETITIONS, seed=None):
    """Times every case of the dict name -> function in `repetitions` rounds of random
    order; answers name -> list of seconds, or name -> the error text of a failed case."""
    order = random.Random(seed)
    times = {name: [] for name in cases}
    failed = {}
    for _ in range(repetitions):
        names = list(cases)
        order.shuffle(names)
        for name in names:
            if name in failed:
                continue
            start = time.perf_counter()
            try:
                forced = os.environ.get("WEX_BENCH_FORCE_FAIL")
                if forced and re.search(forced, name):
                    raise RuntimeError("forced failure (WEX_BENCH_FORCE_FAIL)")
                cases[name]()
            except Exception as error:  # a failed case is reported in the table
                traceback.print_exc()
                failed[name] = "%s: %s" % (type(error).__name__, error)
                continue
            times[name].append(time.perf_counter() - start)
    return {name: failed.get(name, times[name]) for name in cases}


def print_table(results, size_bytes, rows):
    """Rows are (path, ours, reference, goal); goal 0 for information. Rates are the
    bytes `size_bytes` over the median time. False when a row's case failed."""
    complete = True
    print("\n%-52s %12s %12s %7s %6s" % ("path", "ours MB/s", "ref MB/s", "ratio", "goal"))
    for path, ours, reference, goal in rows:
        goal_text = "%.2f" % goal if goal > 0 else "-"
        failures = [(name, results.get(name)) for name in (ours, reference)
                    if not isinstance(results.get(name), list) or not results.get(name)]
        if failures:
            complete = False
            why = "; ".join("%s: %s" % (name, value if isinstance(value, str) else "did not run")
                            for name, value in failures)
            print("%-52s %12s %12s %7s %6s  FAILED (%s)" % (path, "", "", "", goal_text, why))
            continue
        rate_ours = size_bytes[ours] / statistics.median(results[ours])
        rate_reference = size_bytes[reference] / statistics.median(results[reference])
        ratio = rate_ours / rate_reference
        verdict = "information" if goal <= 0 else ("met" if ratio >= goal else "NOT MET")
        print("%-52s %12.0f %12.0f %7.2f %6s  %s" % (path, rate_ours / 1e6, rate_reference / 1e6, ratio,
                                                     goal_text, verdict))
    print_load("the end")
    if not complete:
        print("FAILED: at least one row's case failed or did not run")
    return complete
