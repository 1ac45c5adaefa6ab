from ondrek.io.wexbase cimport E_DataType, I_PlaneBase

cdef I_PlaneBase* owning_encode_plane(object array) except *
cdef object decode_plane(I_PlaneBase& plane)
cdef void encode_plane(I_PlaneBase& plane, object array) except *
# A new array of the plane's values; with take, the values are taken over from the plane
# (which keeps its size but no memory) rather than copied.
cdef object plane_array(I_PlaneBase& plane, bint take)
# A writable array over the plane's memory, valid while the plane lives unchanged.
cdef object plane_view(I_PlaneBase& plane)
