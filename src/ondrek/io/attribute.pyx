# Attributes of buffers and frames as dicts from name to value: texts as str, numbers as
# int or float, planes as numpy arrays, scales as Scale objects. Attributes of data objects
# likewise: texts as str, lists as numpy arrays of one row.
#
# Names are byte strings in the core. They are decoded as Latin-1 and encoded as Latin-1
# with backslash escapes for characters beyond it, so that a name that Latin-1 holds comes
# back unchanged from a file.

from libcpp.string cimport string
from libcpp.vector cimport vector
# encode_scale and encode_plane are bound with the others of their modules, though unused here.
from ondrek.io.scale cimport decode_scale, encode_scale
from ondrek.io.plane cimport decode_plane, encode_plane, owning_encode_plane
from ondrek.io.wexbase cimport (AT_PLANE, AT_STRING, AT_VOLUME, AV_DOUBLE_LIST, AV_FLOAT_LIST, AV_INT32_LIST,
                                AV_STRING, AV_UINT16_LIST, Attribute, AttributeEntry, Attributes,
                                AttributeValue, AttributeValueType, I_AttributeBase, I_Buffer, I_Frame,
                                I_PlaneBase, NewAttributes, report_bug,
                                buffer_attribute_entries, create_attribute, double_attribute,
                                float_attribute, frame_attribute_entries, int_attribute,
                                mutable_plane_attribute, mutable_text_attribute, plane_attribute,
                                scale_attribute, text_attribute, text_from_utf8, uint_attribute,
                                utf8_from_text, word_attribute)

from ondrek.types.scale import Scale
import numpy as np
import warnings


cdef object attribute_value(const I_AttributeBase* attribute):
    if text_attribute(attribute) != NULL:
        return utf8_from_text(text_attribute(attribute).GetValue()).decode("utf-8")
    if float_attribute(attribute) != NULL:
        return float(float_attribute(attribute).GetValue())
    if double_attribute(attribute) != NULL:
        return double_attribute(attribute).GetValue()
    if int_attribute(attribute) != NULL:
        return int_attribute(attribute).GetValue()
    if word_attribute(attribute) != NULL:
        return word_attribute(attribute).GetValue()
    if uint_attribute(attribute) != NULL:
        return uint_attribute(attribute).GetValue()
    name = attribute.GetAttributeName().decode("latin-1", "backslashreplace")
    cdef I_PlaneBase* plane
    if plane_attribute(attribute) != NULL:
        plane = plane_attribute(attribute).GetPlane()
        if plane == NULL:
            warnings.warn("unable to read attribute " + name + report_bug(), RuntimeWarning)
            return None
        return decode_plane(plane[0])
    if scale_attribute(attribute) != NULL:
        return decode_scale(scale_attribute(attribute).GetScale())
    warnings.warn("attribute %s is of unknown type %d%s" % (name, attribute.GetAttributeType(), report_bug()),
                  RuntimeWarning)
    return None


cdef object decode_attributes(const vector[AttributeEntry]& entries):
    result = {}
    cdef size_t i
    for i in range(entries.size()):
        key = entries[i].first.decode("latin-1", "backslashreplace")
        if entries[i].second == NULL:
            warnings.warn("unable to read attribute" + report_bug(), RuntimeWarning)
            result[key] = None
        elif entries[i].second.GetAttributeType() == AT_VOLUME:
            # A known limit: left out of the dict, so that writing the buffer back does
            # not warn about it again.
            warnings.warn("attribute %s is a global typed scalar (attribute volume), which the Python modules "
                          "do not read: left out" % key, RuntimeWarning)
        else:
            result[key] = attribute_value(entries[i].second)
    return result


cdef object decode_buffer_attributes(const I_Buffer& buffer):
    return decode_attributes(buffer_attribute_entries(buffer))


cdef object decode_frame_attributes(const I_Frame& frame):
    return decode_attributes(frame_attribute_entries(frame))


cdef object list_array(list elements, dtype):
    """The elements as an array of shape (1, N) of the dtype."""
    array = np.zeros((1, len(elements)), dtype=dtype)
    array[0, :] = elements
    return array


cdef object new_attribute_value(object key, const AttributeValue& value):
    """The value as str or array; None, with a warning, for a tag without a Python form."""
    cdef AttributeValueType tag = value.GetType()
    if tag == AV_STRING:
        return utf8_from_text(value.text_value()).decode("utf-8")
    if tag == AV_UINT16_LIST:
        return list_array(value.uint16_list_value(), np.uint16)
    if tag == AV_INT32_LIST:
        return list_array(value.int32_list_value(), np.int32)
    if tag == AV_FLOAT_LIST:
        return list_array(value.float_list_value(), np.single)
    if tag == AV_DOUBLE_LIST:
        return list_array(value.double_list_value(), np.double)
    warnings.warn("attribute %s is of unsupported type %d%s" % (key, <int>tag, report_bug()), RuntimeWarning)
    return None


cdef object decode_new_attributes(const Attributes& attributes):
    cdef vector[Attribute] entries = attributes.toStdVector()
    result = {}
    cdef size_t i
    for i in range(entries.size()):
        key = entries[i].name.decode("latin-1", "backslashreplace")
        value = new_attribute_value(key, entries[i].value)
        if value is not None:
            result[key] = value
    return result


cdef int encode_attributes(NewAttributes& made, object attributes) except -1:
    """Makes an attribute of every entry that a buffer or frame can hold; the others are
    left out with a warning."""
    cdef string name
    cdef I_AttributeBase* attribute
    cdef I_PlaneBase* plane
    for key, value in attributes.items():
        name = key.encode("latin-1", "backslashreplace")
        if isinstance(value, str):
            attribute = create_attribute(AT_STRING, name)
            if attribute == NULL:
                raise RuntimeError("unknown error" + report_bug())
            made.add(name, attribute)
            mutable_text_attribute(attribute).SetValue(text_from_utf8(value.encode()))
        elif isinstance(value, np.ndarray):
            attribute = create_attribute(AT_PLANE, name)
            if attribute == NULL:
                raise RuntimeError("unknown error" + report_bug())
            made.add(name, attribute)
            plane = owning_encode_plane(value)
            mutable_plane_attribute(attribute).SetPlane(plane)
        else:
            warnings.warn("attribute %s is of unsupported type %s%s" % (key, type(value), report_bug()),
                          RuntimeWarning)
    return 0


cdef void encode_buffer_attributes(I_Buffer& buffer, object attributes) except *:
    cdef NewAttributes made
    encode_attributes(made, attributes)
    buffer.CopyAttributes(made.map())


cdef void encode_frame_attributes(I_Frame& frame, object attributes) except *:
    cdef NewAttributes made
    encode_attributes(made, attributes)
    frame.CopyAttributes(made.map())


cdef object first_row(object array):
    """The first row of an array of shape (1, N); TypeError for a one-dimensional array,
    whose first element has no length."""
    row = array[0]
    len(row)
    return row


cdef void encode_new_attributes(Attributes& attributes, object values) except *:
    """Stores texts and arrays of one row; other values are left out with a warning. Entries
    stored before a failing one stay stored."""
    cdef string name
    cdef vector[unsigned short] words
    cdef vector[int] ints
    cdef vector[float] floats
    cdef vector[double] doubles
    for key, value in values.items():
        name = key.encode("latin-1", "backslashreplace")
        if isinstance(value, str):
            attributes.setValue(name, text_from_utf8(value.encode()))
        elif isinstance(value, np.ndarray):
            if value.shape[0] != 1:
                raise ValueError("array attributes with shapes other than (1, N) can't be used with particle fields")
            dtype = value.dtype
            if dtype == np.double:
                doubles = first_row(value)
                attributes.setValue(name, doubles)
            elif dtype == np.single:
                floats = first_row(value)
                attributes.setValue(name, floats)
            elif dtype == np.int32:
                ints = first_row(value)
                attributes.setValue(name, ints)
            elif dtype == np.uint16:
                words = first_row(value)
                attributes.setValue(name, words)
            else:
                warnings.warn("attribute %s is of unsupported dtype %s%s" % (key, dtype, report_bug()),
                              RuntimeWarning)
        else:
            warnings.warn("attribute %s is of unsupported type %s%s" % (key, type(value), report_bug()),
                          RuntimeWarning)
