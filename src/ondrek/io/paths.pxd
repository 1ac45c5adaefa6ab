from ondrek.io.wexbase cimport QString

cdef QString sanitize_set_path(object path) except *
