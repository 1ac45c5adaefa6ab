#!/usr/bin/python3
"""Throughput of lector and scribe on an IM7 file of 2560 x 2160 unsigned 16-bit frames,
pack type 0, beside numpy reading and writing the same bytes:

  lector(path)                  beside numpy.fromfile of each frame          (goal: at least 0.9x)
  scribe(list of frames, path)  beside ndarray.tofile + fsync + rename       (goal: at least 0.7x)

lector returns a list of frames, one array each; its reference reads the same pixel bytes
with numpy.fromfile frame by frame into an array each, so that both sides get their memory
alike (arrays of a frame, which stay in the allocator's heap between calls). numpy.fromfile
of the whole file into one array, which is memory newly mapped from the system in every
call (backed by huge pages or not, as the system has them at hand), is shown without goal.

scribe replaces a file safely (written beside it, synced, renamed into place), so its goal
compares it with tofile doing the same; plain tofile into the page cache is shown without
goal. Library and references run interleaved in random order, nine repetitions, medians
(bench/ratio_table.py); the load at the start and the end is printed beside the table.
"lector extra MB" is the memory lector holds at its peak beyond the arrays it returns
(measured in a child process); compare it with "frame MB". As in the C++ benchmarks, large
blocks stay in the allocator's heap between iterations (the trim threshold lies above the
1.5 GB that lector returns with the masks). WEX_BENCH_FRAMES sets the number of frames
(default 90, about 1 GB); the files go to $TMPDIR (or /tmp) and are removed at the end.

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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ratio_table  # noqa: E402

WIDTH, HEIGHT = 2560, 2160
FRAMES = int(os.environ.get("WEX_BENCH_FRAMES", "90"))
# The pixels of an unpacked file without plane table follow its 256-byte header.
DATA_START = 256
# A read of a frame lasts a few milliseconds: more rounds than the default five keep one
# slow call from deciding a median.
REPETITIONS = 9


def read_reference(path):
    """numpy.fromfile of every frame's pixel bytes into an array of its own."""
    with open(path, "rb") as file:
        file.seek(DATA_START)
        return [np.fromfile(file, dtype=np.uint16, count=WIDTH * HEIGHT).reshape(HEIGHT, WIDTH)
                for _ in range(FRAMES)]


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
    ratio_table.print_load("the start")
    rng = np.random.default_rng(1)
    frames = [rng.integers(0, 4096, size=(HEIGHT, WIDTH), dtype=np.uint16) for _ in range(FRAMES)]
    data_bytes = FRAMES * WIDTH * HEIGHT * 2
    print("%d frames of %d x %d uint16, %.2f GB, pack type 0" % (FRAMES, WIDTH, HEIGHT, data_bytes / 1e9))
    with tempfile.TemporaryDirectory(prefix="ondrek-bench", dir=os.environ.get("TMPDIR")) as folder:
        path = os.path.join(folder, "frames.im7")
        raw = os.path.join(folder, "frames.raw")
        scribe(frames, path, compress=False)
        cases = {
            "scribe": lambda: scribe(frames, path, compress=False),
            "tofile": lambda: write_reference(frames, raw, False),
            "tofile+sync": lambda: write_reference(frames, raw, True),
            "lector": lambda: lector(path),
            "fromfile": lambda: read_reference(path),
            "fromfile whole": lambda: np.fromfile(path, dtype=np.uint16),
        }
        if not all(np.array_equal(read, frame) for read, frame in zip(read_reference(path), frames)):
            raise RuntimeError("the reference does not read the frames that were written")
        results = ratio_table.run_interleaved(cases, REPETITIONS)
        extra = int(subprocess.run([sys.executable, "-c", PEAK, path], capture_output=True, text=True,
                                   check=True).stdout)
    print("lector extra MB %.1f (frame MB %.1f)" % (extra / 1e6, WIDTH * HEIGHT * 2 / 1e6))
    complete = ratio_table.print_table(results, dict.fromkeys(cases, data_bytes), [
        ("lector / numpy.fromfile per frame", "lector", "fromfile", 0.9),
        ("lector / numpy.fromfile of the whole file", "lector", "fromfile whole", 0.0),
        ("scribe / ndarray.tofile+fsync+rename", "scribe", "tofile+sync", 0.7),
        ("scribe / ndarray.tofile unsynced", "scribe", "tofile", 0.0),
    ])
    return 0 if complete else 1


if __name__ == "__main__":
    sys.exit(main())
