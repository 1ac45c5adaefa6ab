"""Set type identifiers and the choice of the type of a new set."""

import numpy as np

from ondrek.types.buffer import Buffer
from ondrek.types.frame import VectorFrame, vec2c, vec3c

IMAGE = "SET_TYPE_ID_IMAGE"
RECORDING = "SET_TYPE_ID_RECORDING"
VECTOR = "SET_TYPE_ID_VECTOR"
PARTICLE_FIELD = "ParticleField"

_BUFFER_SET_TYPES = (IMAGE, RECORDING, VECTOR)
_VECTOR_DTYPES = (np.dtype(vec2c), np.dtype(vec3c))


def _first_element(input):
    if isinstance(input, (list, tuple)):
        return input[0] if input else None
    return next(iter(input), None)


def _first_array(element):
    if isinstance(element, np.ndarray):
        return element
    if isinstance(element, (list, tuple)) and element and isinstance(element[0], np.ndarray):
        return element[0]
    return None


def guess_output_set_type(input):
    """The set type identifier for a new set that stores the buffers of input.

    A Set of an image, recording or vector set keeps its type. Otherwise the first element
    decides: a Buffer loaded from one of those set types keeps that type ("LoadSetType"),
    a Buffer whose first frame is a VectorFrame and arrays of dtype vec2c or vec3c give
    VECTOR, anything else and an empty input give IMAGE. A one-shot iterator loses its
    first element here: give such input as a list of its first element.
    """
    type_id = getattr(input, "type_id", None)
    if isinstance(type_id, str) and type_id in _BUFFER_SET_TYPES and not isinstance(input, (list, tuple)):
        return type_id
    first = _first_element(input)
    if isinstance(first, Buffer):
        loaded = first.attributes.get("LoadSetType") if isinstance(first.attributes, dict) else None
        if isinstance(loaded, str) and loaded in _BUFFER_SET_TYPES:
            return loaded
        if len(first.frames) and isinstance(first.frames[0], VectorFrame):
            return VECTOR
        return IMAGE
    array = _first_array(first)
    if array is not None and array.dtype in _VECTOR_DTYPES:
        return VECTOR
    return IMAGE
