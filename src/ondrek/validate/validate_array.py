"""Checks of the arrays that scribe writes as frames."""

import numpy as np

from ondrek.io.type_mapper import file_dtypes, plane_dtypes
from ondrek.types.frame import vec2c, vec3c

_MAX_SIZE = 2 ** 32 - 1


def dtype_list(dtypes):
    """The dtypes (or names) as a list for a message: "a, b or c"."""
    names = [dtype if isinstance(dtype, str) else str(np.dtype(dtype)) for dtype in dtypes]
    return ", ".join(names[:-1]) + " or " + names[-1] if len(names) > 1 else "".join(names)


def validate_array(array, for_file=True):
    """Checks an array that becomes one frame.

    Takes the array and whether it is written to a file (scribe) or only made a frame
    (arrays_to_buffer). Accepts an image volume of one of file_dtypes() (for a file) or
    plane_dtypes() (for a frame), or a vector volume (vec2c, vec3c), of shape
    (height, width) or (depth, height, width), none of them 0. Returns None. Raises
    TypeError for another type or dtype (naming the dtypes to use), ValueError for
    another shape."""
    if not isinstance(array, np.ndarray):
        raise TypeError("expected np.ndarray, got %s" % type(array).__name__)
    images = file_dtypes() if for_file else plane_dtypes()
    if array.dtype != vec2c and array.dtype != vec3c and array.dtype not in images:
        raise TypeError("arrays of dtype %s can't be %s; use %s" % (
            array.dtype, "written" if for_file else "made frames", dtype_list(images + ("vec2c", "vec3c"))))
    if array.ndim not in (2, 3):
        raise ValueError("expected an array of 2 (height, width) or 3 (depth, height, width) dimensions, "
                         "got %d" % array.ndim)
    if 0 in array.shape:
        raise ValueError("an array of shape %s holds no values" % (array.shape,))
    if max(array.shape) > _MAX_SIZE:
        raise ValueError("an array of shape %s is too large for a frame" % (array.shape,))


def validate_array_list(arrays, for_file=True):
    """Checks a list of arrays, each of which becomes one frame: takes the list and
    for_file as validate_array does; returns None; raises TypeError for what is not a
    list and the errors of validate_array, naming the list element."""
    if not isinstance(arrays, list):
        raise TypeError("expected list[np.ndarray], got %s" % type(arrays).__name__)
    for index, array in enumerate(arrays):
        try:
            validate_array(array, for_file)
        except (TypeError, ValueError) as error:
            raise type(error)("list element %d: %s" % (index, error)) from None
