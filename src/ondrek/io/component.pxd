from libcpp.string cimport string
from ondrek.io.wexbase cimport I_Frame

cdef void encode_components(I_Frame& frame, object components) except *
cdef void encode_component(I_Frame& frame, const string& name, object data) except *
cdef object decode_components(const I_Frame& frame)
# As decode_components, but the arrays take the plane memory over instead of copying it;
# the frame's planes are left without memory. `taken` maps the planes taken so far (of the
# whole buffer) to their arrays: a plane that several components share is taken once and
# copied for the others.
cdef object take_components(I_Frame& frame, dict taken)
