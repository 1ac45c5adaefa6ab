# Planes as numpy arrays of shape (size Y, size X).

from cpython.buffer cimport PyBuffer_FillInfo
from ondrek.io.wexbase cimport (CreatePlane, DT_BYTE, DT_DOUBLE, DT_FLOAT, DT_INT32, DT_RGB, DT_UINT32,
                                DT_UNKNOWN, DT_WORD, E_DataType, GetDataTypeSize, I_PlaneBase,
                                free_plane_values, report_bug)
from ondrek.io.type_mapper cimport np_to_zentu_type

import numpy as np

# Core data type -> numpy dtype; an RGB pixel reads as the little-endian number of its bytes.
_DTYPES = {
    DT_BYTE: np.dtype(np.uint8),
    DT_RGB: np.dtype("<u4"),
    DT_DOUBLE: np.dtype(np.float64),
    DT_FLOAT: np.dtype(np.float32),
    DT_INT32: np.dtype(np.int32),
    DT_UINT32: np.dtype(np.uint32),
    DT_WORD: np.dtype(np.uint16),
}


cdef class PlaneMemory:
    """Plane values seen through the buffer protocol: borrowed, or owned after the plane
    handed them over (then freed with this object, the base of the arrays made on it)."""

    cdef void* values
    cdef Py_ssize_t size
    cdef E_DataType owned_type

    def __getbuffer__(self, Py_buffer* view, int flags):
        PyBuffer_FillInfo(view, self, self.values, self.size, 0, flags)

    def __dealloc__(self):
        if self.owned_type != DT_UNKNOWN:
            free_plane_values(self.values, self.owned_type)


cdef object plane_dtype(E_DataType type):
    dtype = _DTYPES.get(type)
    if dtype is None:
        raise RuntimeError("planes of data type %d can't be converted" % type)
    return dtype


cdef object array_on(I_PlaneBase& plane, void* values, bint owned):
    dtype = plane_dtype(plane.GetDataType())
    cdef Py_ssize_t count = <Py_ssize_t>plane.GetSizeX() * plane.GetSizeY()
    shape = (plane.GetSizeY(), plane.GetSizeX())
    if values == NULL and count != 0:
        raise RuntimeError("a plane of %d x %d values without memory%s" % (shape[1], shape[0], report_bug()))
    if count == 0:
        if owned and values != NULL:
            free_plane_values(values, plane.GetDataType())
        return np.zeros(shape, dtype=dtype)
    cdef PlaneMemory memory = PlaneMemory.__new__(PlaneMemory)
    memory.values = values
    memory.size = count * <Py_ssize_t>GetDataTypeSize(plane.GetDataType())
    memory.owned_type = plane.GetDataType() if owned else DT_UNKNOWN
    return np.frombuffer(memory, dtype=dtype).reshape(shape)


cdef object plane_array(I_PlaneBase& plane, bint take):
    if take and plane.GetDataType() != DT_RGB:
        return array_on(plane, plane.ReleaseDataPointer(), True)
    return array_on(plane, plane.GetDataPointer(), False).copy()


cdef object plane_view(I_PlaneBase& plane):
    return array_on(plane, plane.GetDataPointer(), False)


cdef I_PlaneBase* owning_encode_plane(object array) except *:
    values = np.asarray(array)
    if values.ndim == 1:
        values = values.reshape(1, -1)
    elif values.ndim != 2:
        raise ValueError("a plane holds a 1-D or 2-D array, got %d dimensions" % values.ndim)
    cdef E_DataType data_type = np_to_zentu_type(values.dtype)
    cdef I_PlaneBase* plane = CreatePlane(data_type, values.shape[1], values.shape[0])
    if plane == NULL:
        raise MemoryError("no plane of %d x %d values of dtype %s" % (values.shape[1], values.shape[0], values.dtype))
    try:
        encode_plane(plane[0], values)
    except BaseException:
        del plane
        raise
    return plane


cdef object decode_plane(I_PlaneBase& plane):
    return plane_array(plane, False)


cdef void encode_plane(I_PlaneBase& plane, object array) except *:
    view = plane_view(plane)
    values = np.asarray(array)
    if values.shape != view.shape and values.shape != view.shape[1:]:
        raise ValueError("an array of shape %s does not fit a plane of %d x %d values"
                         % (values.shape, plane.GetSizeX(), plane.GetSizeY()))
    view[...] = values
