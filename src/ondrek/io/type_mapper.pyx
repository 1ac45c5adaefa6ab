# Numpy dtypes of the values that planes hold.

from ondrek.io.wexbase cimport DT_BYTE, DT_DOUBLE, DT_FLOAT, DT_INT32, DT_UINT32, DT_WORD

import numpy as np

# dtype -> core data type; nothing maps to RGB.
_CODES = (
    (np.dtype(np.uint8), DT_BYTE),
    (np.dtype(np.uint16), DT_WORD),
    (np.dtype(np.int32), DT_INT32),
    (np.dtype(np.uint32), DT_UINT32),
    (np.dtype(np.float32), DT_FLOAT),
    (np.dtype(np.float64), DT_DOUBLE),
)


def zentu_type(dtype):
    """The core data type code of the dtype, None when planes cannot hold its values."""
    try:
        dtype = np.dtype(dtype)
    except (TypeError, ValueError):
        return None
    for candidate, code in _CODES:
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
