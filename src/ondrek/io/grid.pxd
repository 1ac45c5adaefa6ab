from ondrek.io.wexbase cimport I_FrameVector

cdef void encode_grid(I_FrameVector& frame, object grid) except *
cdef object decode_grid(const I_FrameVector& frame)
