#!/usr/bin/python3
"""Throughput of ondrek.io.particles on a time-resolved particle-field set with tracks and
two scalars (about 1 GB of "snapshots.bin"), beside numpy handling the same bytes:

  (a) read_particles + decoding every block   beside numpy.fromfile of "snapshots.bin" with
                                               a 32-byte structured dtype (goal: at least 0.5x)
  (b) tracks(), particles per second           beside (a) in particles per second (goal: 0.5x)
  (c) write_particles of a dict of arrays      beside ndarray.tofile of as many bytes as the
                                               set's files hold (goal: at least 0.7x)

The dict holds Track objects whose particles are particle_t arrays and whose scalars are
float32 arrays. Each figure is the median of REPEATS runs; the runs of the five
measurements are interleaved (write, then tofile, fromfile, (a) and (b) in a new random
order, then again), so that a
change of the machine's load falls on all of them alike, and the load average is printed
beside each figure; the table at the end gives the ratios with their goals, as the other
benchmark programs print it, and a measurement that raised stays in it as FAILED (the
program then exits non-zero; WEX_BENCH_FORCE_FAIL, a regular expression, makes the
measurements it names fail). Nothing is tuned for the benchmark: the allocator runs with its
defaults, as it does for a user.

Peak memory of (a): the peak resident size during (a) above the resident size before it,
taken after the allocator gave its free memory back (Linux resets the peak through
/proc/self/clear_refs), beside the bytes of the arrays (a)
returns, all blocks together, plus the largest block (goal: not above that sum).

The set goes to $TMPDIR (or /tmp) and is removed at the end. WEX_BENCH_PARTICLES sets the
number of particles (default 32 000 000, about 1 GB of "snapshots.bin"), WEX_BENCH_REPEATS
the number of runs (default 5).

Usage: PYTHONPATH=build/bench/python /usr/bin/python3 bench/python_particles.py
"""

import ctypes
import os
import random
import re
import shutil
import statistics
import sys
import tempfile
import time
import traceback

import numpy as np

from ondrek.io.particles import read_particles, write_particles
from ondrek.types.particles import Track, particle_t
from ondrek.types.scale import Scale

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ratio_table  # noqa: E402

PARTICLES = int(os.environ.get("WEX_BENCH_PARTICLES", "32000000"))
REPEATS = max(1, int(os.environ.get("WEX_BENCH_REPEATS", "5")))
TRACK_LENGTH = 50
STEPS = 1000
# The records of "snapshots.bin": track id, x, y, z, intensity, previous and next index.
SNAPSHOT_RECORD = np.dtype([("track", "<u8"), ("x", "<f4"), ("y", "<f4"), ("z", "<f4"), ("intensity", "<f4"),
                            ("previous", "<u4"), ("next", "<u4")])


def custom_field():
    tracks = []
    rng = np.random.default_rng(3)
    count = max(1, PARTICLES // TRACK_LENGTH)
    base = np.zeros(TRACK_LENGTH, dtype=particle_t)
    steps = np.arange(TRACK_LENGTH, dtype=np.float32)
    for t in range(count):
        particles = base.copy()
        particles["x"] = steps * 0.01 + (t % 1000)
        particles["y"] = t * 1e-3
        particles["z"] = rng.random()
        particles["intensity"] = 100.0
        scalars = {"Diameter": np.full(TRACK_LENGTH, 1.5, dtype=np.float32), "Speed": steps.copy()}
        tracks.append(Track(t % (STEPS - TRACK_LENGTH + 1), particles, scalars))
    return {"times": [i * 1e-3 for i in range(STEPS)], "tracks": tracks,
            "scalar_scales": {"Diameter": Scale(1, 0, "mm"), "Speed": Scale(1, 0, "m/s")}}


def folder_bytes(path):
    return sum(os.path.getsize(os.path.join(path, name)) for name in os.listdir(path))


def status_kb(key):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


LIBC = ctypes.CDLL("libc.so.6")


def trimmed_rss_kb():
    """The resident size after the allocator gave its free memory back to the system, so
    that what an earlier run left in the heap does not hide the growth of the next one."""
    LIBC.malloc_trim(0)
    return status_kb("VmRSS")


def reset_peak():
    """Sets the peak resident size to the current one; False where the kernel cannot."""
    try:
        with open("/proc/self/clear_refs", "w") as refs:
            refs.write("5")
        return True
    except OSError:
        return False


def block_bytes(block):
    """Bytes of the arrays of one block (a time step, or a multi-pulse block)."""
    parts = getattr(block, "pulses", None) or (block,)
    return sum(part.particles.nbytes + sum(values.nbytes for values in part.scalars.values()) for part in parts)


class Decoded:
    """What (a) returned: particles, bytes of all arrays and of the largest block."""

    def __init__(self):
        self.particles = 0
        self.total = 0
        self.largest = 0


def decode_all(path):
    field = read_particles(path)
    result = Decoded()
    for i in range(len(field)):
        block = field[i]
        result.particles += len(block.particles)
        size = block_bytes(block)
        result.total += size
        result.largest = max(result.largest, size)
    return result


def tracks_of(path):
    field = read_particles(path)
    return sum(len(track.particles) for track in field.tracks())


class Figure:
    def __init__(self, name):
        self.name = name
        self.times = []
        self.loads = []
        self.error = None

    def run(self, function):
        """Times the function; a failure is kept (the measurement then stops) and answers None."""
        if self.error is not None:
            return None
        load = os.getloadavg()[0]
        start = time.perf_counter()
        try:
            forced = os.environ.get("WEX_BENCH_FORCE_FAIL")
            if forced and re.search(forced, self.name):
                raise RuntimeError("forced failure (WEX_BENCH_FORCE_FAIL)")
            result = function()
        except Exception as error:  # a failed measurement is reported in the table
            traceback.print_exc()
            self.error = "%s: %s" % (type(error).__name__, error)
            return None
        self.times.append(time.perf_counter() - start)
        self.loads.append(load)
        return result

    def result(self):
        """The times, or the error text of a failed measurement (ratio_table's form)."""
        return self.error if self.error is not None else self.times

    def median(self):
        return statistics.median(self.times)

    def load(self):
        return statistics.median(self.loads)


def main():
    ratio_table.print_load("the start")
    root = tempfile.mkdtemp(prefix="python-particles-", dir=os.environ.get("TMPDIR"))
    try:
        field = custom_field()
        path = os.path.join(root, "set")
        reference_path = os.path.join(root, "reference.bin")
        snapshots = os.path.join(path, "snapshots.bin")

        def write():
            shutil.rmtree(path, ignore_errors=True)
            if os.path.exists(path + ".set"):
                os.remove(path + ".set")
            write_particles(field, path)

        names = ("write", "tofile", "fromfile", "read", "tracks")
        figures = {name: Figure(name) for name in names}
        peaks = []
        state = {"decoded": None, "tracked": 0}

        def tofile():
            reference = np.zeros(total, dtype=np.uint8)
            figures["tofile"].run(lambda: reference.tofile(reference_path))
            if os.path.exists(reference_path):
                os.remove(reference_path)

        def fromfile():
            # The particle records themselves, as a structured array (the file's headers are skipped).
            records = snapshot_bytes // SNAPSHOT_RECORD.itemsize
            figures["fromfile"].run(lambda: np.fromfile(snapshots, dtype=SNAPSHOT_RECORD, count=records))

        def read():
            before = trimmed_rss_kb()
            resettable = reset_peak()
            state["decoded"] = figures["read"].run(lambda: decode_all(path)) or state["decoded"]
            if resettable:
                peaks.append(max(0, status_kb("VmHWM") - before) * 1024)

        def tracks():
            state["tracked"] = figures["tracks"].run(lambda: tracks_of(path)) or state["tracked"]

        order = random.Random(7)
        total = 0
        snapshot_bytes = 0
        for _ in range(REPEATS):
            # The set is written first in every round; the others follow in a new random order.
            figures["write"].run(write)
            if figures["write"].error is not None:
                break  # no set to measure the others on
            total = folder_bytes(path)
            snapshot_bytes = os.path.getsize(snapshots)
            steps = [tofile, fromfile, read, tracks]
            order.shuffle(steps)
            for step in steps:
                step()

        decoded = state["decoded"]
        tracked = state["tracked"]
        count = decoded.particles if decoded is not None else 0

        def line(label, name, amount, unit):
            if not figures[name].times:
                return
            seconds = figures[name].median()
            print("%-48s %8.3f s  %10.1f %s   (load %.1f)" % (label, seconds, amount / seconds / 1e6, unit,
                                                              figures[name].load()))

        print("%d particles in %d time steps, %d tracks, 2 scalars; snapshots.bin %.0f MB, set %.0f MB; "
              "medians of %d interleaved runs, %d CPUs"
              % (count, STEPS, tracked // TRACK_LENGTH, snapshot_bytes / 1e6, total / 1e6, REPEATS,
                 os.cpu_count()))
        line("(a) read_particles + every block", "read", snapshot_bytes, "MB/s")
        line("    numpy.fromfile(snapshots.bin, 32-byte dtype)", "fromfile", snapshot_bytes, "MB/s")
        line("(b) tracks()", "tracks", tracked, "M particles/s")
        line("    (a) in particles", "read", count, "M particles/s")
        line("(c) write_particles (dict of arrays)", "write", total, "MB/s")
        line("    ndarray.tofile of as many bytes", "tofile", total, "MB/s")
        for name in names:
            print("    runs of %-8s %s" % (name, " ".join("%.3f" % t for t in figures[name].times)))
        if peaks and decoded is not None:
            bound = decoded.total + decoded.largest
            peak = statistics.median(peaks)
            print("peak memory of (a): %.0f MB above the start; returned arrays %.0f MB + largest block %.1f MB "
                  "= %.0f MB: %s" % (peak / 1e6, decoded.total / 1e6, decoded.largest / 1e6, bound / 1e6,
                                     "within" if peak <= bound else "above"))
        elif decoded is None:
            print("peak memory of (a): not measured ((a) did not run)")
        else:
            print("peak memory of (a): not measured (the kernel does not reset the peak)")
        # (b) compares particles per second: its columns are millions of particles per second.
        results = {name: figures[name].result() for name in names}
        results["read, particles"] = results["read"]
        amounts = {"write": total, "tofile": total, "fromfile": snapshot_bytes, "read": snapshot_bytes,
                   "read, particles": count, "tracks": tracked}
        complete = ratio_table.print_table(results, amounts, [
            ("(a) read_particles / numpy.fromfile", "read", "fromfile", 0.5),
            ("(b) tracks() / (a), in particles", "tracks", "read, particles", 0.5),
            ("(c) write_particles / ndarray.tofile", "write", "tofile", 0.7),
        ])
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0 if complete else 1


if __name__ == "__main__":
    sys.exit(main())
