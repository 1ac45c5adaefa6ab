from libcpp.memory cimport unique_ptr
from ondrek.io.wexbase cimport I_Buffer

cdef unique_ptr[I_Buffer] encode_any_buffer(object input) except *
