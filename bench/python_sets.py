#!/usr/bin/python3
"""Throughput of the set module on a native set of 2560 x 2160 unsigned 16-bit buffers
(one file each), beside lector and numpy on the same files:

  iterating read_set(path), pack type 0  beside a lector loop over its files       (goal: at least 0.95x)
                                         beside numpy.fromfile of its files        (goal: at least 0.85x)
  iterating read_set(path), pack type 2  beside a lector loop over its files       (goal: at least 0.95x)
  write_set(frames, path), pack type 0   beside a scribe loop writing the same files (goal: at least 0.95x)
                                         beside ndarray.tofile of each frame into a
                                         file beside its target, fsync, rename     (goal: at least 0.65x)
  iterating read_set(path) of a stream   beside numpy.fromfile of its frame-data   (goal: at least 0.8x)
  set (a recording) of the same frames   files (images and masks), image by image

The references do the work the set module does, as a user writes them: a loop over the
files keeps what it read in a variable until the next file is read, as the loop variable
of `for buffer in read_set(path)` keeps each buffer while the next loads (two buffers in
memory, not one); write_set replaces each file safely (written beside it, synced, renamed
into place), so its file reference does the same. Without goal, for information: a lector
loop that drops each buffer before reading the next, tofile into the page cache, and
numpy.fromfile of each frame-data file whole (one array of every image in it).

Library and references run interleaved in random order, five repetitions, medians
(bench/ratio_table.py). "iteration peak buffers" is the memory the iteration holds at its
peak, measured in a child process, in loaded buffers (their arrays): at most two (the loop variable
holds one while the next loads) whatever the set's length. WEX_BENCH_SET_FRAMES sets the
number of buffers (default 90, about 1 GB); the sets go to $TMPDIR (or /tmp) and are
removed at the end. The stream set is written from the native set by the C++ program
stream_set_writer of the benchmark build (WEX_STREAM_SET_WRITER names it; by default it is
found beside the package on PYTHONPATH, in <build>/bench); without it, its row is FAILED.

Usage: PYTHONPATH=build/bench/python /usr/bin/python3 bench/python_sets.py
"""

import ctypes
import os
import subprocess
import sys
import tempfile

libc = ctypes.CDLL("libc.so.6")
libc.mallopt(-3, 32 << 20)  # M_MMAP_THRESHOLD
libc.mallopt(-1, (1 << 31) - 1)  # M_TRIM_THRESHOLD

import numpy as np

import ondrek
from ondrek.io.lector import lector
from ondrek.io.scribe import scribe
from ondrek.io.set import read_set, write_set

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ratio_table  # noqa: E402

WIDTH, HEIGHT = 2560, 2160
FRAMES = int(os.environ.get("WEX_BENCH_SET_FRAMES", "90"))


def buffer_files(path):
    return sorted(os.path.join(path, name) for name in os.listdir(path) if name.endswith(".im7"))


def stream_set_writer():
    program = os.environ.get("WEX_STREAM_SET_WRITER")
    if program:
        return program
    package = os.path.dirname(os.path.abspath(ondrek.__file__))
    return os.path.join(os.path.dirname(os.path.dirname(package)), "bench", "stream_set_writer")


def write_stream_set(native_set, stream_set):
    """The stream set of the native set's buffers, written by C++; its frame-data files
    (every ims file but the tables of contents, which end in -0.ims). Raises when it
    cannot be written."""
    program = stream_set_writer()
    if not os.access(program, os.X_OK):
        raise RuntimeError("no stream set writer at %s (set WEX_STREAM_SET_WRITER)" % program)
    done = subprocess.run([program, native_set, stream_set], capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("%s failed: %s" % (program, done.stderr.strip()))
    return sorted(os.path.join(stream_set, name) for name in os.listdir(stream_set)
                  if name.endswith(".ims") and not name.endswith("-0.ims"))


def failing(error):
    def case():
        raise RuntimeError(error)
    return case


def iterate(path):
    for buffer in read_set(path):
        pass


def lector_loop(files):
    for file in files:
        buffer = lector(file)  # noqa: F841 (kept until the next one is read)


def lector_dropping_loop(files):
    for file in files:
        lector(file)


def fromfile_loop(files):
    for file in files:
        values = np.fromfile(file, dtype=np.uint16)  # noqa: F841


def stream_dtype(file):
    """The frame-data files as a user reads them: the masks as bytes, the images as 16 bits."""
    return np.uint8 if os.path.basename(file).startswith("Mask") else np.uint16


def fromfile_stream_loop(files):
    """Each frame-data file read image by image, each image kept until the next is read."""
    for file in files:
        with open(file, "rb") as handle:
            image = np.fromfile(handle, dtype=stream_dtype(file), count=WIDTH * HEIGHT)
            while image.size:
                image = np.fromfile(handle, dtype=stream_dtype(file), count=WIDTH * HEIGHT)


def fromfile_stream_whole(files):
    for file in files:
        values = np.fromfile(file, dtype=stream_dtype(file))  # noqa: F841


def scribe_loop(frames, folder):
    for index, frame in enumerate(frames):
        scribe(frame, os.path.join(folder, "B%05d.im7" % (index + 1)), compress=False)


def tofile_loop(frames, folder, sync):
    """With sync, each file is written beside its target, synced and renamed into place."""
    for index, frame in enumerate(frames):
        path = os.path.join(folder, "B%05d.raw" % (index + 1))
        if not sync:
            frame.tofile(path)
            continue
        with open(path + ".part", "wb") as file:
            frame.tofile(file)
            file.flush()
            os.fsync(file.fileno())
        os.replace(path + ".part", path)


PEAK = """
import sys
from ondrek.io.set import read_set

def resident():
    for line in open("/proc/self/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) * 1024

def peak():
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) * 1024

loaded = read_set(sys.argv[1])
before = resident()
for buffer in loaded:
    pass
held = sum(p.nbytes for f in buffer.frames for c in f.components.values() for p in c)
print(peak() - before, held)
"""


def main():
    ratio_table.print_load("the start")
    rng = np.random.default_rng(1)
    frames = [rng.integers(0, 4096, size=(HEIGHT, WIDTH), dtype=np.uint16) for _ in range(FRAMES)]
    data_bytes = FRAMES * WIDTH * HEIGHT * 2
    print("%d buffers of %d x %d uint16, %.2f GB" % (FRAMES, WIDTH, HEIGHT, data_bytes / 1e9))
    with tempfile.TemporaryDirectory(prefix="ondrek-bench", dir=os.environ.get("TMPDIR")) as folder:
        raw_set = os.path.join(folder, "Raw")
        packed_set = os.path.join(folder, "Packed")
        write_set(frames, raw_set, compress=False)
        write_set(frames, packed_set, compress=True)
        raw_files, packed_files = buffer_files(raw_set), buffer_files(packed_set)
        scribed = os.path.join(folder, "scribed")
        plain = os.path.join(folder, "plain")
        os.mkdir(scribed)
        os.mkdir(plain)
        written = os.path.join(folder, "Written")
        stream_set = os.path.join(folder, "Recording")
        try:
            stream_files = write_stream_set(raw_set, stream_set)
            stream_cases = {
                "read_set stream": lambda: iterate(stream_set),
                "fromfile stream": lambda: fromfile_stream_loop(stream_files),
                "fromfile stream whole": lambda: fromfile_stream_whole(stream_files),
            }
        except (OSError, RuntimeError) as error:
            print("stream set not written: %s" % error)
            stream_cases = dict.fromkeys(("read_set stream", "fromfile stream", "fromfile stream whole"),
                                         failing(str(error)))
        cases = {
            "read_set raw": lambda: iterate(raw_set),
            "lector raw": lambda: lector_loop(raw_files),
            "lector raw dropping": lambda: lector_dropping_loop(raw_files),
            "fromfile raw": lambda: fromfile_loop(raw_files),
            "read_set zlib": lambda: iterate(packed_set),
            "lector zlib": lambda: lector_loop(packed_files),
            "write_set": lambda: write_set(frames, written, compress=False),
            "scribe": lambda: scribe_loop(frames, scribed),
            "tofile+sync": lambda: tofile_loop(frames, plain, True),
            "tofile": lambda: tofile_loop(frames, plain, False),
            **stream_cases,
        }
        results = ratio_table.run_interleaved(cases)
        peak, held = (int(n) for n in subprocess.run([sys.executable, "-c", PEAK, raw_set], capture_output=True,
                                                     text=True, check=True).stdout.split())
    print("iteration peak buffers %.2f (a loaded buffer, frame and mask arrays: %.1f MB)" % (peak / held, held / 1e6))
    complete = ratio_table.print_table(results, dict.fromkeys(cases, data_bytes), [
        ("read_set / lector, pack type 0", "read_set raw", "lector raw", 0.95),
        ("read_set / numpy.fromfile, pack type 0", "read_set raw", "fromfile raw", 0.85),
        ("read_set / lector, pack type 2", "read_set zlib", "lector zlib", 0.95),
        ("read_set / lector dropping each buffer, pack type 0", "read_set raw", "lector raw dropping", 0),
        ("write_set / scribe loop", "write_set", "scribe", 0.95),
        ("write_set / ndarray.tofile+fsync+rename", "write_set", "tofile+sync", 0.65),
        ("write_set / ndarray.tofile unsynced", "write_set", "tofile", 0),
        ("read_set / numpy.fromfile, stream set", "read_set stream", "fromfile stream", 0.8),
        ("read_set / numpy.fromfile of whole files, stream set", "read_set stream", "fromfile stream whole", 0),
    ])
    return 0 if complete else 1


if __name__ == "__main__":
    sys.exit(main())
