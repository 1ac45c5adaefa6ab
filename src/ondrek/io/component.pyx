# Components of frames as Components mappings: per component name a Component, the list of
# its planes (one 2-D array per z slice) with its scale.

from libcpp.string cimport string
from libcpp.vector cimport vector
from ondrek.io.plane cimport plane_array, plane_view
from ondrek.io.scale cimport decode_scale, encode_scale
from ondrek.io.type_mapper cimport np_to_zentu_type
from ondrek.io.wexbase cimport I_Component, I_Frame, I_PlaneBase, report_bug

import numpy as np

from ondrek.types.component import Component, Components


cdef object frame_components(I_Frame* frame, dict taken):
    """Copies of the planes, or (with a dict of taken planes) the planes' memory."""
    cdef bint take = taken is not None
    components = Components()
    cdef I_Component* component
    cdef I_PlaneBase* plane
    cdef int index
    cdef unsigned int z
    for index in range(frame.GetComponentCount()):
        component = frame.GetComponent(index)
        if component == NULL:
            raise RuntimeError("component %d can't be read%s" % (index, report_bug()))
        planes = []
        for z in range(component.GetPlaneCount()):
            plane = component.GetPlane(z)
            if plane == NULL:
                raise RuntimeError("plane %d of component %d can't be read%s" % (z, index, report_bug()))
            key = <size_t>plane
            if take and key in taken:
                planes.append(taken[key].copy())
                continue
            values = plane_array(plane[0], take)
            if take:
                taken[key] = values
            planes.append(values)
        components[frame.GetComponentName(index).decode("latin-1")] = Component(
            planes, decode_scale(component.GetScale()))
    return components


cdef object decode_components(const I_Frame& frame):
    return frame_components(<I_Frame*>&frame, None)


cdef object take_components(I_Frame& frame, dict taken):
    return frame_components(&frame, taken)


cdef int component_index(I_Frame& frame, const string& name, object dtype) except -1:
    """The index of the component, which is made (of the dtype's type) when the frame lacks it."""
    cdef vector[void*] own_planes
    cdef int index = frame.GetComponentIndex(name)
    if index >= 0 and frame.GetComponentName(index) == name:
        return index
    if name == b"MASK":
        frame.CreateMask()
    else:
        frame.AddComponent(name, np_to_zentu_type(dtype), own_planes)
    index = frame.GetComponentIndex(name)
    if index < 0:
        raise RuntimeError("the component %s can't be made%s" % (name.decode("latin-1"), report_bug()))
    return index


cdef int write_plane(I_Frame& frame, int index, unsigned int z, object values) except -1:
    view = plane_view(frame.GetComponentPlane(index, z)[0])
    if np.shape(values) != view.shape:
        raise ValueError("component %s: an array of shape %s does not fit planes of shape %s"
                         % (frame.GetComponentName(index).decode("latin-1"), np.shape(values), view.shape))
    view[...] = values
    return 0


cdef void encode_components(I_Frame& frame, object components) except *:
    cdef unsigned int depth = frame.GetSizeZ()
    cdef unsigned int z
    cdef int index
    for name, planes in components.items():
        if len(planes) != depth:
            raise ValueError("component %s holds %d planes for a frame of depth %d" % (name, len(planes), depth))
        index = component_index(frame, name.encode("latin-1"), np.asarray(planes[0]).dtype)
        for z in range(depth):
            write_plane(frame, index, z, planes[z])
        scale = getattr(planes, "scale", None)
        if scale is not None:
            frame.SetComponentScale(index, encode_scale(scale))


cdef void encode_component(I_Frame& frame, const string& name, object data) except *:
    values = np.asarray(data)
    cdef unsigned int depth = frame.GetSizeZ()
    cdef unsigned int z
    cdef int index = component_index(frame, name, values.dtype)
    if values.ndim == 0:
        for z in range(depth):
            plane_view(frame.GetComponentPlane(index, z)[0])[...] = values
        return
    if values.ndim == 2 and depth == 1:
        values = values[np.newaxis]
    if values.ndim != 3 or values.shape[0] != depth:
        raise ValueError("component %s: an array of shape %s does not fit a frame of depth %d"
                         % (name.decode("latin-1"), values.shape, depth))
    for z in range(depth):
        write_plane(frame, index, z, values[z])
