from ondrek.io.wexbase cimport I_Frame, LinearScale

cdef LinearScale encode_scale(object scale) except *
cdef object decode_scale(const LinearScale& scale)
cdef void encode_frame_scales(I_Frame& frame, object scales) except *
cdef object decode_frame_scales(const I_Frame& frame)
cdef object create_empty_scales()
