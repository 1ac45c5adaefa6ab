from ondrek.io.wexbase cimport I_Buffer

cdef object decode_buffer(const I_Buffer& buffer)
