"""Checks of the custom dicts that write_particles stores as particle fields.

The check runs before anything is written: it accepts every dict that the writer can
store and refuses what the writer could not use with an error that names the entry: a
KeyError for a missing entry ("times", "particles" without "tracks", "scalars" or one
scalar's values where particles need them), a TypeError for an entry of the wrong kind
and a ValueError for sequences whose lengths do not fit each other (fewer or more blocks
than times, pulses, values per particle)."""

from collections.abc import Iterable, Mapping

import numpy as np

from ondrek.types.particles import particle_t
from ondrek.types.scale import Scale

_SEQUENCE_HINT = "a float per time step, or a sequence of one float per pulse for each block"


def _is_time_step(value):
    return type(value) is float or type(value) is np.float64


def _check_times(times):
    if isinstance(times, (str, bytes)) or not hasattr(times, "__len__") or not hasattr(times, "__getitem__"):
        raise TypeError("'times' must be a sequence (%s), got %s" % (_SEQUENCE_HINT, type(times).__name__))
    if len(times) == 0:
        return
    first = times[0]
    if _is_time_step(first):
        return
    if isinstance(first, (str, bytes)) or not hasattr(first, "__len__"):
        raise TypeError("'times' entries must be %s; got %s (use float or numpy.float64)"
                        % (_SEQUENCE_HINT, type(first).__name__))
    pulses = len(first)
    for index, entry in enumerate(times):
        if isinstance(entry, (str, bytes)) or not hasattr(entry, "__len__"):
            raise TypeError("'times' entry %d must be a sequence of %d pulse times, got %s"
                            % (index, pulses, type(entry).__name__))


def _check_scalar_scales(scales):
    if not isinstance(scales, Mapping):
        raise TypeError("'scalar_scales' must be a dict from scalar name to Scale, got %s" % type(scales).__name__)
    for name in scales:
        if not isinstance(name, str):
            raise TypeError("'scalar_scales' names must be str, got %s" % type(name).__name__)


def _check_bounds(bounds):
    try:
        corners = list(bounds)
    except TypeError:
        raise TypeError("'bounds' must be two corners (x, y, z), got %s" % type(bounds).__name__) from None
    if len(corners) != 2:
        raise ValueError("'bounds' must be two corners (x, y, z), got %d entries" % len(corners))
    for corner in corners:
        try:
            values = list(corner)
        except TypeError:
            raise TypeError("'bounds' corners must be (x, y, z), got %s" % type(corner).__name__) from None
        if len(values) != 3:
            raise ValueError("'bounds' corners must be (x, y, z), got %d values" % len(values))


def _check_tracks(tracks):
    if not isinstance(tracks, Iterable) or isinstance(tracks, (str, bytes)):
        raise TypeError("'tracks' must be an iterable of tracks, got %s" % type(tracks).__name__)


def _count(value, what):
    """len(value), or a TypeError that names what the value is."""
    try:
        return len(value)
    except TypeError:
        raise TypeError("%s must be a sequence, got %s" % (what, type(value).__name__)) from None


def _plural(count, word):
    return "%d %s%s" % (count, word, "" if count == 1 else "s")


def _pulse_count(times):
    """Snapshots per block: 1 for a float per time step, else the pulse times of block 0,
    which every other block must match."""
    if _is_time_step(times[0]):
        return 1
    pulses = len(times[0])
    for index, entry in enumerate(times):
        if len(entry) != pulses:
            raise ValueError("'times' entry %d holds %s, entry 0 holds %d"
                             % (index, _plural(len(entry), "pulse time"), pulses))
    return pulses


def _check_particle_dtype(particles, where):
    """A structured array of particles must have the fields of particle_t (x, y, z,
    intensity): TypeError naming the field that is missing or not one of them."""
    names = getattr(getattr(particles, "dtype", None), "names", None)
    if names is None:
        return
    wanted = particle_t.names
    for name in wanted:
        if name not in names:
            raise TypeError("%s: particles of dtype %s lack the field %r of particle_t (fields %s)"
                            % (where, particles.dtype, name, ", ".join(wanted)))
    for name in names:
        if name not in wanted:
            raise TypeError("%s: particles of dtype %s have the field %r, which particle_t (fields %s) has not"
                            % (where, particles.dtype, name, ", ".join(wanted)))


def _snapshot_particles(field, blocks, pulses):
    """The particles of every snapshot of the snapshot form, (block, pulse, particles)."""
    if "particles" not in field:
        raise KeyError("'particles' is missing: a custom particle field holds its particles either as "
                       "'particles' (per block) or as 'tracks'")
    particles = field["particles"]
    count = _count(particles, "'particles'")
    if count != blocks:
        raise ValueError("'particles' holds %s for the %s of 'times'" % (_plural(count, "block"), _plural(blocks, "block")))
    snapshots = []
    for i in range(blocks):
        block = particles[i]
        if pulses == 1:
            _check_particle_dtype(block, "'particles' block %d" % i)
            snapshots.append((i, 0, block))
            continue
        count = _count(block, "'particles' block %d" % i)
        if count != pulses:
            raise ValueError("'particles' block %d holds %s for %s in 'times'"
                             % (i, _plural(count, "pulse"), _plural(pulses, "pulse time")))
        for p in range(pulses):
            _check_particle_dtype(block[p], "'particles' block %d, pulse %d" % (i, p))
        snapshots.extend((i, p, block[p]) for p in range(pulses))
    return snapshots


def _snapshot_scalar_names(field, snapshots, blocks, pulses, scales):
    """Checks the values of every scalar against the particles; returns the names of the
    scalars in "scalars" that "scalar_scales" does not list."""
    given = field.get("scalars")
    if given is not None and not isinstance(given, Mapping):
        raise TypeError("'scalars' must be a dict from scalar name to values, got %s" % type(given).__name__)
    extra = [name for name in (given or {}) if name not in scales]
    for name in extra:
        if not isinstance(name, str):
            raise TypeError("'scalars' names must be str, got %s" % type(name).__name__)
    names = list(scales) + extra
    with_particles = [(i, p, _count(particles, "the particles of block %d" % i))
                      for i, p, particles in snapshots]
    with_particles = [entry for entry in with_particles if entry[2] > 0]
    if not names or not with_particles:
        return extra
    if given is None:
        raise KeyError("'scalars' is missing: 'scalar_scales' lists %s, whose values the particles need"
                       % ", ".join(repr(name) for name in names))
    for name in names:
        if name not in given:
            raise KeyError("'scalars' has no values of the scalar %r that 'scalar_scales' lists" % name)
        values = given[name]
        count = _count(values, "'scalars' entry %r" % name)
        if count != blocks:
            raise ValueError("'scalars' entry %r holds %s for the %s of 'times'"
                             % (name, _plural(count, "block"), _plural(blocks, "block")))
        for i, p, particles in with_particles:
            block = values[i]
            where = "block %d" % i
            if pulses > 1:
                count = _count(block, "'scalars' entry %r, %s" % (name, where))
                if count != pulses:
                    raise ValueError("'scalars' entry %r, %s holds %s for %s"
                                     % (name, where, _plural(count, "pulse"), _plural(pulses, "pulse")))
                block = block[p]
                where += ", pulse %d" % p
            count = _count(block, "'scalars' entry %r, %s" % (name, where))
            if count < particles:
                raise ValueError("'scalars' entry %r, %s holds %s for %s"
                                 % (name, where, _plural(count, "value"), _plural(particles, "particle")))
    return extra


def _track_scalar_names(tracks, scales):
    """Checks the scalars of every track against its particles; returns the names that
    the tracks hold and "scalar_scales" does not list, in the order met."""
    extra = []
    for index, track in enumerate(tracks):
        scalars = getattr(track, "scalars", None)
        if not isinstance(scalars, Mapping):
            raise TypeError("track %d: scalars must be a dict from scalar name to values, got %s"
                            % (index, type(scalars).__name__))
        for name in scalars:
            if name not in scales and name not in extra:
                if not isinstance(name, str):
                    raise TypeError("track %d: scalar names must be str, got %s" % (index, type(name).__name__))
                extra.append(name)
    names = list(scales) + extra
    for index, track in enumerate(tracks):
        _check_particle_dtype(track.particles, "track %d" % index)
        particles = _count(track.particles, "track %d: particles" % index)
        if particles == 0:
            continue
        for name in names:
            if name not in track.scalars:
                raise KeyError("track %d has no values of the scalar %r" % (index, name))
            count = _count(track.scalars[name], "track %d: scalar %r" % (index, name))
            if count < particles:
                raise ValueError("track %d: scalar %r holds %s for %s"
                                 % (index, name, _plural(count, "value"), _plural(particles, "particle")))
    return extra


def validate_custom_particle_field(field):
    """Checks a custom dict before write_particles stores it.

    Takes the dict. Returns (scalar_scales, tracks): the scales of every scalar to store,
    those of "scalar_scales" first, then a default Scale() for each scalar that has values
    but no scale, in the order met; and the tracks as a list (None for the snapshot form).
    Raises KeyError for a missing entry, TypeError for an entry of the wrong kind and
    ValueError for lengths that do not fit each other, each naming the entry."""
    if not isinstance(field, dict):
        raise TypeError("expected a dict describing a particle field, got %s" % type(field).__name__)
    if "times" not in field:
        raise KeyError("'times' is missing: a custom particle field needs the time of every block (%s)"
                       % _SEQUENCE_HINT)
    times = field["times"]
    _check_times(times)
    if len(times) == 0:
        raise ValueError("'times' is empty: a particle field holds at least one block")
    pulses = _pulse_count(times)
    scales = field.get("scalar_scales", {})
    _check_scalar_scales(scales)
    if "bounds" in field:
        _check_bounds(field["bounds"])
    if "attributes" in field and not isinstance(field["attributes"], Mapping):
        raise TypeError("'attributes' must be a dict, got %s" % type(field["attributes"]).__name__)
    tracks = None
    if "tracks" in field:
        _check_tracks(field["tracks"])
        tracks = list(field["tracks"])
        extra = _track_scalar_names(tracks, scales)
    else:
        snapshots = _snapshot_particles(field, len(times), pulses)
        extra = _snapshot_scalar_names(field, snapshots, len(times), pulses, scales)
    complete = dict(scales)
    for name in extra:
        complete[name] = Scale()
    return complete, tracks
