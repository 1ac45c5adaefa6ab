"""Particle fields in Python: the record types of particles and scalars, tracks, and the
time steps and blocks that ondrek.io.particles hands out.

A particle is (x, y, z, intensity) in 32-bit floats, so stored values come back exactly.
In fields with tracks every particle and every scalar value carries the id of its track;
a particle on no track carries 18446744073709551615 (all 64 bits set)."""

from enum import IntEnum

import numpy as np

#: One particle: position and intensity.
particle_t = np.dtype([("x", np.float32), ("y", np.float32), ("z", np.float32), ("intensity", np.float32)])
#: A particle of a field with tracks: the id of its track, then the particle.
particle_with_track_t = np.dtype([("track_id", np.uint64), ("particle", particle_t)])
#: A scalar value of a particle of a field with tracks: the particle's track id, then the value.
scalar_with_track_t = np.dtype([("track_id", np.uint64), ("value", np.float32)])

#: The track id of a particle that belongs to no track.
NO_TRACK = np.iinfo(np.uint64).max


class Type(IntEnum):
    """The kind of a particle field by its number of snapshots (pulses) per block."""

    TIME_RESOLVED = 1
    DOUBLE_PULSE = 2
    FOUR_PULSE = 4


class Track:
    """One track: `start` (the time step, the block, or (block, pulse) for fields of more
    than two pulses), `particles` (array of particle_t, one per snapshot from the start on)
    and `scalars` (dict from scalar name to a float32 array of the same length). The
    objects given are kept as they are, not copied."""

    __slots__ = ("start", "particles", "scalars")

    def __init__(self, start, particles, scalars):
        self.start = start
        self.particles = particles
        self.scalars = scalars

    def __len__(self):
        return len(self.particles)

    def __repr__(self):
        return "Track(start=%r, %d particles, scalars %s)" % (self.start, len(self.particles), list(self.scalars))


class _Snapshot:
    """The particles of one snapshot and their scalars (dict from name to array)."""

    __slots__ = ("particles", "scalars")

    def __init__(self, particles, scalars):
        self.particles = particles
        self.scalars = scalars

    def __len__(self):
        return len(self.particles)

    def __repr__(self):
        return "%s(%d particles, scalars %s)" % (type(self).__name__, len(self.particles), list(self.scalars))


class IPRPulse(_Snapshot):
    """One pulse of a block of a field without tracks: particle_t records, float32 scalars."""

    __slots__ = ()


class PulseWithTracks(_Snapshot):
    """One pulse of a block of a field with tracks: particle_with_track_t records,
    scalar_with_track_t scalars."""

    __slots__ = ()


class _TimeStep(_Snapshot):
    """A snapshot that is a whole block, with the block's attributes."""

    __slots__ = ("attributes",)

    def __init__(self, particles, scalars, attributes):
        super().__init__(particles, scalars)
        self.attributes = attributes


class IPRTimeStep(_TimeStep):
    """One time step of a time-resolved field without tracks, with the block's attributes."""

    __slots__ = ()


class TimeStepWithTracks(_TimeStep):
    """One time step of a time-resolved field with tracks, with the block's attributes."""

    __slots__ = ()


class MultiPulse:
    """One block of a multi-pulse field: `pulses` (tuple, pulse 0 first) and the block's
    `attributes`."""

    __slots__ = ("pulses", "attributes")

    def __init__(self, pulses, attributes):
        self.pulses = pulses
        self.attributes = attributes

    def __len__(self):
        return len(self.pulses)

    def __getitem__(self, index):
        return self.pulses[index]

    def __iter__(self):
        return iter(self.pulses)

    def __repr__(self):
        return "MultiPulse(%d pulses, attributes %s)" % (len(self.pulses), list(self.attributes))
