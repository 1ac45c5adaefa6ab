"""Checks of the custom dicts that write_particles stores as particle fields.

The check is a first look at the form: it accepts every dict that the writer can store
and refuses, with a TypeError or ValueError that names the entry, what the writer could
not use. Missing entries and short sequences are left to the writer, which reports them
with the interpreter's KeyError or IndexError."""

from collections.abc import Iterable, Mapping

import numpy as np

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


def validate_custom_particle_field(field):
    """Raises TypeError or ValueError for a dict that write_particles cannot store; returns None."""
    if not isinstance(field, dict):
        raise TypeError("expected a dict describing a particle field, got %s" % type(field).__name__)
    if "times" in field:
        _check_times(field["times"])
    if "scalar_scales" in field:
        _check_scalar_scales(field["scalar_scales"])
    if "bounds" in field:
        _check_bounds(field["bounds"])
    if "tracks" in field:
        _check_tracks(field["tracks"])
    if "attributes" in field and not isinstance(field["attributes"], Mapping):
        raise TypeError("'attributes' must be a dict, got %s" % type(field["attributes"]).__name__)
