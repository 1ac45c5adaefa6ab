# Linear scales as Scale objects, the four scales of a frame as FrameScales.

from ondrek.io.wexbase cimport I_Frame, LinearScale, text_from_utf8, utf8_from_text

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


cdef object create_empty_scales():
    return FrameScales()
