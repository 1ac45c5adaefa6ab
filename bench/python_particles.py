#!/usr/bin/python3
"""Throughput of ondrek.io.particles on a time-resolved particle-field set with tracks and
two scalars (about 1 GB of "snapshots.bin"), beside numpy handling the same bytes:

  (a) read_particles + decoding every block   beside numpy.fromfile of "snapshots.bin" with
                                               a 32-byte structured dtype (goal: at least 0.5x)
  (b) tracks(), particles per second           beside (a) in particles per second (goal: 0.5x)
  (c) write_particles of a dict of arrays      beside ndarray.tofile of as many bytes as the
                                               set's files hold (goal: at least 0.5x)

The dict holds Track objects whose particles are particle_t arrays and whose scalars are
float32 arrays. Each figure is the best of REPEATS runs. As in the lector/scribe benchmark,
large blocks stay in the allocator's heap between runs (the trim threshold lies above what a
run holds), so that the best run measures the work and not the first touch of fresh pages
(numpy's own arrays get huge pages). The set goes to $TMPDIR (or /tmp)
and is removed at the end. WEX_BENCH_PARTICLES sets the number of particles (default
32 000 000, about 1 GB of "snapshots.bin").

Usage: PYTHONPATH=build/bench/python /usr/bin/python3 bench/python_particles.py
"""

import ctypes
import os
import shutil
import sys
import tempfile
import time

libc = ctypes.CDLL("libc.so.6")
libc.mallopt(-3, 32 << 20)  # M_MMAP_THRESHOLD
libc.mallopt(-1, (1 << 31) - 1)  # M_TRIM_THRESHOLD

import numpy as np

from ondrek.io.particles import read_particles, write_particles
from ondrek.types.particles import Track, particle_t
from ondrek.types.scale import Scale

PARTICLES = int(os.environ.get("WEX_BENCH_PARTICLES", "32000000"))
TRACK_LENGTH = 50
STEPS = 1000
REPEATS = 3
# The records of "snapshots.bin": track id, x, y, z, intensity, previous and next index.
SNAPSHOT_RECORD = np.dtype([("track", "<u8"), ("x", "<f4"), ("y", "<f4"), ("z", "<f4"), ("intensity", "<f4"),
                           ("previous", "<u4"), ("next", "<u4")])


FIRST = []


def best(function, repeats=REPEATS):
    """The shortest time of `repeats` calls and the last result; the first time is kept in FIRST."""
    times = []
    result = None
    for _ in range(repeats):
        start = time.perf_counter()
        result = function()
        times.append(time.perf_counter() - start)
    FIRST.append(times[0])
    return min(times), result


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


def decode_all(path):
    field = read_particles(path)
    count = 0
    for i in range(len(field)):
        count += len(field[i].particles)
    return count


def tracks_of(path):
    field = read_particles(path)
    return sum(len(track.particles) for track in field.tracks())


def main():
    root = tempfile.mkdtemp(prefix="python-particles-", dir=os.environ.get("TMPDIR"))
    try:
        field = custom_field()
        path = os.path.join(root, "set")

        def write():
            shutil.rmtree(path, ignore_errors=True)
            if os.path.exists(path + ".set"):
                os.remove(path + ".set")
            write_particles(field, path)

        write_time, _ = best(write, 2)
        total = folder_bytes(path)
        reference = np.zeros(total, dtype=np.uint8)
        target = os.path.join(root, "reference.bin")
        tofile_time, _ = best(lambda: reference.tofile(target), 2)
        os.remove(target)
        del reference, field

        snapshots = os.path.join(path, "snapshots.bin")
        snapshot_bytes = os.path.getsize(snapshots)
        # The particle records themselves, as a structured array (the file's headers are skipped).
        records = snapshot_bytes // SNAPSHOT_RECORD.itemsize
        fromfile_time, _ = best(lambda: np.fromfile(snapshots, dtype=SNAPSHOT_RECORD, count=records))
        read_time, count = best(lambda: decode_all(path))
        tracks_time, tracked = best(lambda: tracks_of(path), 2)

        def line(label, seconds, amount, unit):
            print("%-44s %8.3f s  %10.1f %s" % (label, seconds, amount / seconds / 1e6, unit))

        print("%d particles in %d time steps, %d tracks, 2 scalars; snapshots.bin %.0f MB, set %.0f MB"
              % (count, STEPS, tracked // TRACK_LENGTH, snapshot_bytes / 1e6, total / 1e6))
        line("(a) read_particles + every block", read_time, snapshot_bytes, "MB/s")
        line("    numpy.fromfile(snapshots.bin, 32-byte dtype)", fromfile_time, snapshot_bytes, "MB/s")
        line("(b) tracks()", tracks_time, tracked, "M particles/s")
        line("    (a) in particles", read_time, count, "M particles/s")
        line("(c) write_particles (dict of arrays)", write_time, total, "MB/s")
        line("    ndarray.tofile of as many bytes", tofile_time, total, "MB/s")
        print("first of the runs: write %.3f s, tofile %.3f s, fromfile %.3f s, (a) %.3f s, (b) %.3f s" % tuple(FIRST))
        print("ratio (a) read / fromfile:    %.2fx (goal 0.5x)" % (fromfile_time / read_time))
        print("ratio (b) tracks() / (a):     %.2fx (goal 0.5x)" % ((tracked / tracks_time) / (count / read_time)))
        print("ratio (c) write / tofile:     %.2fx (goal 0.5x)" % (tofile_time / write_time))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
