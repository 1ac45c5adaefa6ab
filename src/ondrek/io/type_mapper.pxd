from ondrek.io.wexbase cimport E_DataType

cdef E_DataType np_to_zentu_type(object dtype) except *
cdef int is_convertible_to_zentu_type(object dtype) except *
