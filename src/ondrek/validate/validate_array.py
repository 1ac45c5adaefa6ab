"""Checks of the arrays that scribe writes as frames."""

import numpy as np

from ondrek.io.type_mapper import zentu_type
from ondrek.types.frame import vec2c, vec3c

_MAX_SIZE = 2 ** 32 - 1


def validate_array(array):
    """An image volume (a dtype of uint8, uint16, int32, uint32, float32, float64) or a vector
    volume (vec2c, vec3c) of shape (height, width) or (depth, height, width), none of them 0.
    Raises TypeError or ValueError; returns None."""
    if not isinstance(array, np.ndarray):
        raise TypeError("expected np.ndarray, got %s" % type(array).__name__)
    if array.dtype != vec2c and array.dtype != vec3c and zentu_type(array.dtype) is None:
        raise TypeError("arrays of dtype %s can't be written; use uint8, uint16, int32, uint32, float32, "
                        "float64, vec2c or vec3c" % array.dtype)
    if array.ndim not in (2, 3):
        raise ValueError("expected an array of 2 (height, width) or 3 (depth, height, width) dimensions, "
                         "got %d" % array.ndim)
    if 0 in array.shape:
        raise ValueError("an array of shape %s holds no values" % (array.shape,))
    if max(array.shape) > _MAX_SIZE:
        raise ValueError("an array of shape %s is too large for a frame" % (array.shape,))


def validate_array_list(arrays):
    """A list of arrays, each of which validate_array accepts."""
    if not isinstance(arrays, list):
        raise TypeError("expected list[np.ndarray], got %s" % type(arrays).__name__)
    for index, array in enumerate(arrays):
        try:
            validate_array(array)
        except (TypeError, ValueError) as error:
            raise type(error)("list element %d: %s" % (index, error)) from None
