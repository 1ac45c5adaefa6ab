#!/usr/bin/python3
"""Throughput of lector and scribe on an IM7 file of 2560 x 2160 unsigned 16-bit frames,
pack type 0, beside numpy reading and writing the same number of bytes:

  lector(path)                  beside numpy.fromfile of the file   (goal: at least 0.9x)
  scribe(list of frames, path)  beside ndarray.tofile of the frames (goal: at least 0.7x)

scribe replaces a file safely (written beside it, synced, renamed into place); the line
"tofile+sync" does the same with plain calls. "lector extra MB" is the memory lector holds
at its peak beyond the arrays it returns (measured in a child process); compare it with
"frame MB". As in the C++ benchmarks, large blocks stay in the allocator's heap between
iterations (the trim threshold lies above the 1.5 GB that lector returns with the masks), so
that the best of three runs measures the work and not the first touch of fresh pages (numpy's
own arrays get huge pages); the line "first of three runs" gives the times with fresh pages.
WEX_BENCH_FRAMES sets the number of frames (default 90, about 1 GB); the file goes to $TMPDIR
(or /tmp) and is removed at the end.

Usage: PYTHONPATH=build/bench/python /usr/bin/python3 bench/python_buffer_files.py
"""

import ctypes
import os
import subprocess
import sys
import tempfile
import time

libc = ctypes.CDLL("libc.so.6")
libc.mallopt(-3, 32 << 20)  # M_MMAP_THRESHOLD
libc.mallopt(-1, (1 << 31) - 1)  # M_TRIM_THRESHOLD

import numpy as np

from ondrek.io.lector import lector
from ondrek.io.scribe import scribe

WIDTH, HEIGHT = 2560, 2160
FRAMES = int(os.environ.get("WEX_BENCH_FRAMES", "90"))
REPEATS = 3


FIRST = {}


def best(name, function):
    """The shortest time of REPEATS calls; the first one is kept in FIRST."""
    times = []
    for _ in range(REPEATS):
        start = time.perf_counter()
        function()
        times.append(time.perf_counter() - start)
    FIRST[name] = times[0]
    return min(times)


def write_reference(frames, path, sync):
    target = path + ".part" if sync else path
    with open(target, "wb") as file:
        for frame in frames:
            frame.tofile(file)
        if sync:
            file.flush()
            os.fsync(file.fileno())
    if sync:
        os.replace(target, path)


PEAK = """
import sys
from ondrek.io.lector import lector

def peak():
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) * 1024

before = peak()
buffer = lector(sys.argv[1])
data = sum(p.nbytes for f in buffer.frames for c in f.components.values() for p in c)
print(peak() - before - data)
"""


def main():
    rng = np.random.default_rng(1)
    frames = [rng.integers(0, 4096, size=(HEIGHT, WIDTH), dtype=np.uint16) for _ in range(FRAMES)]
    data_bytes = FRAMES * WIDTH * HEIGHT * 2
    gigabytes = data_bytes / 1e9
    with tempfile.TemporaryDirectory(prefix="ondrek-bench", dir=os.environ.get("TMPDIR")) as folder:
        path = os.path.join(folder, "frames.im7")
        raw = os.path.join(folder, "frames.raw")
        t_scribe = best("scribe", lambda: scribe(frames, path, compress=False))
        t_tofile = best("tofile", lambda: write_reference(frames, raw, False))
        t_tofile_sync = best("tofile+sync", lambda: write_reference(frames, raw, True))
        os.remove(raw)
        t_lector = best("lector", lambda: lector(path))
        t_fromfile = best("fromfile", lambda: np.fromfile(path, dtype=np.uint16))
        extra = int(subprocess.run([sys.executable, "-c", PEAK, path], capture_output=True, text=True,
                                   check=True).stdout)

    def line(name, seconds):
        print("%-28s %8.3f s  %7.2f GB/s" % (name, seconds, gigabytes / seconds))

    print("%d frames of %d x %d uint16, %.2f GB, pack type 0" % (FRAMES, WIDTH, HEIGHT, gigabytes))
    line("scribe", t_scribe)
    line("ndarray.tofile", t_tofile)
    line("ndarray.tofile+sync+rename", t_tofile_sync)
    line("lector", t_lector)
    line("numpy.fromfile", t_fromfile)
    print("first of three runs: " + ", ".join("%s %.3f s" % item for item in FIRST.items()))
    print("lector extra MB %.1f (frame MB %.1f)" % (extra / 1e6, WIDTH * HEIGHT * 2 / 1e6))
    print("ratio lector / numpy.fromfile: %.2fx (goal at least 0.9x)" % (t_fromfile / t_lector))
    print("ratio scribe / ndarray.tofile: %.2fx (goal at least 0.7x); beside tofile+sync+rename: %.2fx"
          % (t_tofile / t_scribe, t_tofile_sync / t_scribe))


if __name__ == "__main__":
    main()
