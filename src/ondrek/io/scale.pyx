# Linear scales as Scale objects; the four scales of a frame, and the X, Y, Z and intensity
# scales of a particle field, as FrameScales.

from ondrek.io.wexbase cimport I_Frame, LinearScale, ParticleField, text_from_utf8, utf8_from_text

from ondrek.types.scale import FrameScales, Scale


cdef LinearScale encode_scale(object scale) except *:
    return LinearScale(scale.factor, scale.offset, text_from_utf8(scale.unit.encode("utf-8")),
                       text_from_utf8(scale.description.encode("utf-8")))


cdef object decode_scale(const LinearScale& scale):
    return Scale(scale.getFactor(), scale.getOffset(), utf8_from_text(scale.getUnit()).decode("utf-8"),
                 utf8_from_text(scale.getDescription()).decode("utf-8"))


cdef void encode_frame_scales(I_Frame& frame, object scales) except *:
    frame.SetScaleX(encode_scale(scales.x))
    frame.SetScaleY(encode_scale(scales.y))
    frame.SetScaleZ(encode_scale(scales.z))
    frame.SetScaleI(encode_scale(scales.i))


cdef object decode_frame_scales(const I_Frame& frame):
    return FrameScales(decode_scale(frame.GetScaleX()), decode_scale(frame.GetScaleY()),
                       decode_scale(frame.GetScaleZ()), decode_scale(frame.GetScaleI()))


cdef object decode_particle_field_scales(const ParticleField& field):
    return FrameScales(decode_scale(field.m_scaleX), decode_scale(field.m_scaleY), decode_scale(field.m_scaleZ),
                       decode_scale(field.m_scaleI))


cdef object create_empty_scales():
    return FrameScales()


cdef void encode_particle_field_scales(ParticleField& field, object scales) except *:
    # Every scale is converted before the field changes.
    cdef LinearScale x = encode_scale(scales.x)
    cdef LinearScale y = encode_scale(scales.y)
    cdef LinearScale z = encode_scale(scales.z)
    cdef LinearScale i = encode_scale(scales.i)
    field.m_scaleX = x
    field.m_scaleY = y
    field.m_scaleZ = z
    field.m_scaleI = i
