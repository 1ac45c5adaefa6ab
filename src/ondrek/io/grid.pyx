# The grid spacing of vector frames as a Grid (x, y, z).

from libc.stdint cimport uint32_t
from ondrek.io.wexbase cimport I_FrameVector

from ondrek.types.frame import Grid


cdef void encode_grid(I_FrameVector& frame, object grid) except *:
    cdef uint32_t x, y, z
    x, y, z = grid
    frame.SetVectorGridX(x)
    frame.SetVectorGridY(y)
    frame.SetVectorGridZ(z)


cdef object decode_grid(const I_FrameVector& frame):
    return Grid(frame.GetVectorGridX(), frame.GetVectorGridY(), frame.GetVectorGridZ())
