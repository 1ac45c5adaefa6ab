from ondrek.io.wexbase cimport Attributes, I_Buffer, I_Frame

cdef object decode_buffer_attributes(const I_Buffer& buffer)
cdef object decode_frame_attributes(const I_Frame& frame)
cdef object decode_new_attributes(const Attributes& attributes)
cdef void encode_buffer_attributes(I_Buffer& buffer, object attributes) except *
cdef void encode_frame_attributes(I_Frame& frame, object attributes) except *
cdef void encode_new_attributes(Attributes& attributes, object values) except *
