#!/usr/bin/python3
"""Writes a time-resolved particle field with tracks and two scalars and a double-pulse
field from dicts with write_particles, reads both back with read_particles, walks their
blocks and tracks and compares them with what was written; then reads the particle-field
sets of the C++ example (particle_sets) when their folder is given. One line per set, then
a verdict line.

Usage: PYTHONPATH=build/release/python /usr/bin/python3 examples/python/particles.py [folder [cpp-sets]]
"""

import os
import sys
import tempfile

import numpy as np

from ondrek.io.particles import read_particles, write_particles
from ondrek.types.particles import MultiPulse, Track, particle_t
from ondrek.types.scale import FrameScales, Scale


def time_resolved():
    """50 time steps; 200 tracks of 5 to 40 steps along helices, with "Diameter" and "Speed"."""
    rng = np.random.default_rng(11)
    tracks = []
    for t in range(200):
        start = int(rng.integers(0, 45))
        length = int(rng.integers(5, 50 - start + 1)) if start < 45 else 5
        steps = np.arange(length, dtype=np.float64)
        particles = np.zeros(length, dtype=particle_t)
        particles["x"] = np.cos(steps / 7.0 + t) * 10.0
        particles["y"] = np.sin(steps / 7.0 + t) * 10.0
        particles["z"] = steps * 0.1 - 2.0
        particles["intensity"] = rng.uniform(100.0, 1000.0, length)
        scalars = {"Diameter": rng.uniform(0.5, 2.0, length).astype(np.float32),
                   "Speed": np.full(length, 0.7, dtype=np.float32)}
        tracks.append(Track(start, particles, scalars))
    return {"times": [i * 1e-3 for i in range(50)], "tracks": tracks,
            "scalar_scales": {"Diameter": Scale(1.0, 0.0, "mm", "particle diameter"),
                              "Speed": Scale(1.0, 0.0, "m/s", "speed")},
            "scales": FrameScales(Scale(1, 0, "mm", "X"), Scale(1, 0, "mm", "Y"), Scale(1, 0, "mm", "Z"),
                                  Scale(1, 0, "counts", "intensity")),
            "attributes": {"Experiment": "helices"}}


def double_pulse():
    """8 blocks of two pulses, 1000 particles each, shifted by 0.1 between the pulses."""
    rng = np.random.default_rng(5)
    particles, times = [], []
    for i in range(8):
        first = np.zeros(1000, dtype=particle_t)
        for axis in ("x", "y", "z"):
            first[axis] = rng.uniform(-5.0, 5.0, 1000)
        first["intensity"] = 500.0
        second = first.copy()
        second["x"] += 0.1
        particles.append([first, second])
        times.append([i * 0.1, i * 0.1 + 1e-5])
    return {"times": times, "particles": particles}


def compare(label, field, written):
    """Every block and track as written; one line."""
    ok = True
    if "tracks" in written:
        got = field.tracks()
        ok = len(got) == len(written["tracks"])
        for track, want in zip(got, written["tracks"]):
            ok = ok and track.start == want.start and np.array_equal(track.particles, want.particles)
            ok = ok and all(np.array_equal(track.scalars[k], want.scalars[k]) for k in want.scalars)
    else:
        for i, block in enumerate(field):
            for p, pulse in enumerate(block.pulses):
                ok = ok and np.array_equal(pulse.particles, written["particles"][i][p])
    count = sum(sum(len(p.particles) for p in (b.pulses if isinstance(b, MultiPulse) else [b])) for b in field)
    print("%-14s %r: %d particles, bounds %s, read back %s" % (label, field, count, field.bounds,
                                                               "identical" if ok else "DIFFERENT"))
    return ok


def read_cpp_sets(folder):
    ok = True
    for name in ("TimeResolved", "DoublePulse", "Tecplot", "Copy"):
        path = os.path.join(folder, name)
        if not os.path.isdir(path):
            continue
        try:
            field = read_particles(path)
        except (OSError, RuntimeError) as error:
            print("%-14s C++ set: %s" % (name, error))
            ok = False
            continue
        count = sum(sum(len(p.particles) for p in (b.pulses if isinstance(b, MultiPulse) else [b])) for b in field)
        tracks = field.tracks()
        print("%-14s C++ set %r: %d particles, %d particles on tracks" % (
            name, field, count, sum(len(t.particles) for t in tracks)))
    return ok


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else tempfile.mkdtemp(prefix="ondrek-particles-")
    ok = True
    for label, written in (("time-resolved", time_resolved()), ("double-pulse", double_pulse())):
        path = os.path.join(folder, label)
        write_particles(written, path)
        with read_particles(path) as field:
            ok = compare(label, field, written) and ok
    if len(sys.argv) > 2:
        ok = read_cpp_sets(sys.argv[2]) and ok
    print("Every set read back equals what was written, and every C++ set reads: %s"
          % ("yes" if ok else "no"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
