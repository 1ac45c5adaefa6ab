from ondrek.io.wexbase cimport I_Buffer, I_Frame

cdef object decode_buffer_attributes(const I_Buffer& buffer)
cdef object decode_frame_attributes(const I_Frame& frame)
cdef void encode_buffer_attributes(I_Buffer& buffer, object attributes) except *
cdef void encode_frame_attributes(I_Frame& frame, object attributes) except *
