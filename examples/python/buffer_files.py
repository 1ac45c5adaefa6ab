#!/usr/bin/python3
"""Writes a masked 16-bit image stack, a float image and a two-component vector field with
scribe (compressed and not), reads every file back with lector, compares it with what was
written and prints one line per file and a verdict line.

Usage: PYTHONPATH=build/release/python /usr/bin/python3 examples/python/buffer_files.py [folder]
"""

import os
import sys
import tempfile
import time

import numpy as np

from ondrek.io.lector import lector
from ondrek.io.scribe import scribe
from ondrek.types.frame import vec2c


def inputs():
    rng = np.random.default_rng(7)
    stack = np.ma.masked_array(rng.integers(0, 4096, size=(8, 480, 640), dtype=np.uint16))
    stack[:, :20, :] = np.ma.masked  # a dark border
    image = np.linspace(-1.0, 1.0, 512 * 384, dtype=np.float32).reshape(384, 512)
    field = np.ma.masked_array(np.zeros((59, 79), vec2c))
    field["u"] = np.sin(np.arange(79) / 10.0)[np.newaxis, :]
    field["v"] = np.cos(np.arange(59) / 10.0)[:, np.newaxis]
    field[::7, ::5] = np.ma.masked
    return [("stack", ".im7", stack), ("image", ".im7", image), ("field", ".vc7", field)]


def same(got, want):
    """Values and validity as written (2-D for one z slice)."""
    if want.dtype.names:
        return all(np.array_equal(got.data[axis], np.ma.getdata(want)[axis]) for axis in want.dtype.names) \
            and np.array_equal(np.ma.getmaskarray(got["u"]), np.ma.getmaskarray(want["u"]))
    return np.array_equal(got.data, np.ma.getdata(want)) \
        and np.array_equal(np.ma.getmaskarray(got), np.ma.getmaskarray(want))


def main(folder):
    failures = 0
    for name, suffix, array in inputs():
        for compress in (True, False):
            path = os.path.join(folder, "%s_%s%s" % (name, "zlib" if compress else "raw", suffix))
            start = time.perf_counter()
            scribe(array, path, compress=compress)
            buffer = lector(path)
            seconds = time.perf_counter() - start
            frame = buffer.frames[0]
            ok = len(buffer.frames) == 1 and same(frame.as_masked_array(), array)
            failures += not ok
            print("%-16s %-11s %-14s %9d bytes  %6.1f ms  %s" % (
                os.path.basename(path), frame.type_id, "x".join(map(str, array.shape)), os.path.getsize(path),
                seconds * 1e3, "ok" if ok else "DIFFERS"))
    print("%d files written and read back, %d failed" % (2 * len(inputs()), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) > 1:
        sys.exit(main(sys.argv[1]))
    with tempfile.TemporaryDirectory(prefix="ondrek-example") as folder:
        sys.exit(main(folder))
