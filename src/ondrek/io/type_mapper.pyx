# Numpy dtypes of the values that planes hold.

from ondrek.io.wexbase cimport DT_BYTE, DT_DOUBLE, DT_FLOAT, DT_INT32, DT_UINT32, DT_WORD

import numpy as np

# dtype -> core data type, and whether image files hold images of it (they hold no
# unsigned 32-bit images); nothing maps to RGB.
_CODES = (
    (np.dtype(np.uint8), DT_BYTE, True),
    (np.dtype(np.uint16), DT_WORD, True),
    (np.dtype(np.int32), DT_INT32, True),
    (np.dtype(np.uint32), DT_UINT32, False),
    (np.dtype(np.float32), DT_FLOAT, True),
    (np.dtype(np.float64), DT_DOUBLE, True),
)


def plane_dtypes():
    """Takes nothing; returns the tuple of numpy dtypes whose values frames hold, in the
    order uint8, uint16, int32, uint32, float32, float64. Raises nothing."""
    return tuple(dtype for dtype, _, _ in _CODES)


def file_dtypes():
    """Takes nothing; returns the tuple of numpy dtypes of the images that scribe writes
    to files: those of plane_dtypes() without uint32. Raises nothing."""
    return tuple(dtype for dtype, _, written in _CODES if written)


def zentu_type(dtype):
    """Takes a dtype (or anything numpy.dtype() takes); returns the core data type code
    of its values, None when frames cannot hold them. Raises nothing."""
    try:
        dtype = np.dtype(dtype)
    except (TypeError, ValueError):
        return None
    for candidate, code, _ in _CODES:
        if dtype == candidate:
            return code
    return None


cdef E_DataType np_to_zentu_type(object dtype) except *:
    code = zentu_type(dtype)
    if code is None:
        raise TypeError("no plane type holds values of dtype %s" % (dtype,))
    return <E_DataType>code


cdef int is_convertible_to_zentu_type(object dtype) except *:
    return zentu_type(dtype) is not None
