"""Checks of the Buffer objects that scribe writes."""

from collections.abc import Mapping, Sequence

import numpy as np

from ondrek.io.type_mapper import file_dtypes, zentu_type
from ondrek.types.buffer import Buffer
from ondrek.types.scale import FrameScales
from ondrek.validate.validate_array import dtype_list


def _validate_frame(index, frame):
    where = "frame %d" % index
    if getattr(frame, "type_id", None) not in ("ImageFrame", "VectorFrame"):
        raise TypeError("%s: expected ImageFrame or VectorFrame, got %s" % (where, type(frame).__name__))
    if not isinstance(frame.components, Mapping):
        raise TypeError("%s: components must be a mapping, got %s" % (where, type(frame.components).__name__))
    if frame.type_id == "ImageFrame" and "PIXEL" not in frame.components:
        raise ValueError("%s: an image frame needs the component \"PIXEL\"" % where)
    if frame.type_id == "VectorFrame" and "U0" not in frame.components:
        raise ValueError("%s: a vector frame needs the component \"U0\"" % where)
    if not isinstance(frame.scales, FrameScales):
        raise TypeError("%s: scales must be FrameScales, got %s" % (where, type(frame.scales).__name__))
    if not isinstance(frame.attributes, Mapping):
        raise TypeError("%s: attributes must be a mapping, got %s" % (where, type(frame.attributes).__name__))
    if frame.type_id == "VectorFrame" and (not isinstance(frame.grid, Sequence) or len(frame.grid) != 3):
        raise TypeError("%s: grid must hold three spacings (x, y, z), got %r" % (where, frame.grid))
    depth, shape = len(frame), frame.shape
    for name, planes in frame.components.items():
        if not isinstance(name, str):
            raise TypeError("%s: component names must be str, got %s" % (where, type(name).__name__))
        if not isinstance(planes, Sequence) or len(planes) != depth:
            raise ValueError("%s: component %r must hold %d planes" % (where, name, depth))
        for plane in planes:
            if not isinstance(plane, np.ndarray) or plane.shape != shape:
                raise ValueError("%s: the planes of component %r must be arrays of shape %s"
                                 % (where, name, shape))
            if zentu_type(plane.dtype) is None:
                raise TypeError("%s: component %r has the unsupported dtype %s" % (where, name, plane.dtype))
            if frame.type_id == "ImageFrame" and name == "PIXEL" and plane.dtype not in file_dtypes():
                raise TypeError("%s: images of dtype %s can't be written; use %s"
                                % (where, plane.dtype, dtype_list(file_dtypes())))


def validate_buffer(buffer):
    """Checks a Buffer before scribe writes it.

    Takes the Buffer; accepts image or vector frames with consistent components whose
    images (component "PIXEL") have one of file_dtypes(). Returns None. Raises TypeError
    or ValueError naming the frame and component."""
    if not isinstance(buffer, Buffer):
        raise TypeError("expected Buffer, got %s" % type(buffer).__name__)
    if not isinstance(buffer.attributes, Mapping):
        raise TypeError("buffer attributes must be a mapping, got %s" % type(buffer.attributes).__name__)
    if not isinstance(buffer.frames, Sequence):
        raise TypeError("buffer frames must be a sequence, got %s" % type(buffer.frames).__name__)
    for index, frame in enumerate(buffer.frames):
        _validate_frame(index, frame)
