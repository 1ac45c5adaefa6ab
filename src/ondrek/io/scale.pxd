from ondrek.io.wexbase cimport I_Frame, LinearScale, ParticleField

cdef LinearScale encode_scale(object scale) except *
cdef object decode_scale(const LinearScale& scale)
cdef void encode_frame_scales(I_Frame& frame, object scales) except *
cdef object decode_frame_scales(const I_Frame& frame)
cdef object decode_particle_field_scales(const ParticleField& field)
cdef object create_empty_scales()
cdef void encode_particle_field_scales(ParticleField& field, object scales) except *
