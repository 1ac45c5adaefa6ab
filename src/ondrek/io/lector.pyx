# Reading buffer files (IM7, VC7 and the other types of the core) into Buffer objects.

from cpython.pycapsule cimport PyCapsule_New
from libcpp.memory cimport unique_ptr
from ondrek.io.paths cimport door_of_file_in_set, sanitize_set_path
from ondrek.io.attribute cimport decode_buffer_attributes, decode_frame_attributes
from ondrek.io.scale cimport decode_frame_scales
from ondrek.io.grid cimport decode_grid
from ondrek.io.component cimport decode_components, take_components
from ondrek.io.wexbase cimport (I_Buffer, I_Frame, I_FrameVector, PY_DOOR_LECTOR, QString, SetDoor,
                                const_vector_frame, core_path, import_buffer, path_text, report_bug)

import warnings
from os.path import isfile, isdir, splitext, dirname
import numpy as np
from ondrek.types.component import Component, Components
from ondrek.types.frame import VectorFrame, ImageFrame
from ondrek.types.buffer import Buffer
from ondrek.io import BadFileError
import errno
import os


cdef object decode_frames(I_Buffer* buffer, bint take):
    frames = []
    taken = {} if take else None
    cdef unsigned int count = buffer.GetFrameCount()
    cdef unsigned int i
    cdef I_Frame* frame
    cdef const I_FrameVector* vector
    for i in range(count):
        frame = buffer.GetFrame(i)
        if frame == NULL:
            warnings.warn("can't load frame %d%s" % (i, report_bug()), RuntimeWarning)
            continue
        scales = decode_frame_scales(frame[0])
        attributes = decode_frame_attributes(frame[0])
        components = take_components(frame[0], taken) if take else decode_components(frame[0])
        if buffer.IsVectorFrame(i):
            vector = const_vector_frame(frame)
            if vector == NULL:
                warnings.warn("can't load frame %d, malformed data" % i)
                continue
            frames.append(VectorFrame(components, scales, attributes, decode_grid(vector[0]), vector.GetChoices()))
        else:
            frames.append(ImageFrame(components, scales, attributes))
    return frames


cdef object buffer_object(I_Buffer* buffer, bint take):
    """With take, the arrays take the plane memory over; the buffer is left without it."""
    frames = decode_frames(buffer, take)
    return Buffer(frames, decode_buffer_attributes(buffer[0]))


cdef object decode_buffer(const I_Buffer& buffer):
    return buffer_object(<I_Buffer*>&buffer, False)


cdef object decode_owned_buffer(I_Buffer* buffer):
    return buffer_object(buffer, True)


# For the set module, which owns the buffers it loads as lector owns its imports: the
# arrays take the plane memory over. Kept out of the exported function table.
_decode_owned_buffer = PyCapsule_New(<void*>decode_owned_buffer, b"ondrek.io.lector._decode_owned_buffer", NULL)


def _is_set_path(path):
    """Whether the path names a set (its folder or its ".set" file)."""
    try:
        sanitize_set_path(path)
    except (RuntimeError, OSError):
        return False
    return True


def lector(path):
    """
    Load an image or vector buffer from the path and return it.

    path: str, bytes or os.PathLike (pathlib.Path) naming a buffer file (IM7, VC7 or
    another type the library reads).

    Returns a Buffer (ondrek.types.buffer) whose frames are ImageFrame or VectorFrame
    objects with their components as numpy arrays, their scales and attributes, and the
    buffer attributes (among them "LoadFile", the path read).

    Raises TypeError for a path of another type; FileNotFoundError, IsADirectoryError,
    NotADirectoryError or PermissionError when the path names no file that can be read;
    RuntimeError for an image file of a stream set (".ims", read with its set); and
    ondrek.io.BadFileError naming the entry for one that is no regular file (a FIFO, a
    device) and with the library's text for a file whose content it cannot read:
    "<file>: <message>", or for a damaged file "<file>: <section> at offset <n>:
    <message>".

    A file directly in the folder of a set (a folder with a ".set" file of its name beside
    it) is read as that set holds it: what a killed change of the set left is settled
    first, unless a call holds the set's lock (a running change is never waited for).
    """
    text = path_text(path)
    cdef unique_ptr[SetDoor] door
    door.reset(door_of_file_in_set(text, PY_DOOR_LECTOR, False))
    if not isfile(text):
        if isdir(text):
            raise IsADirectoryError(errno.EISDIR, text + " is a directory", text)
        try:
            os.stat(text)
        except FileNotFoundError:
            raise FileNotFoundError(errno.ENOENT, "file " + text + " doesn't exist", text) from None
        except OSError as error:
            raise OSError(error.errno, "file %s can't be read: %s" % (text, error.strerror), text) from None
        # There, but no file to read (a FIFO, a device, a socket): refused by what it is, as
        # the same entry in a set is, and never opened (a FIFO without writer would wait).
        raise BadFileError("file %s is not a regular file" % text, text)
    try:
        with open(text, "rb"):
            pass
    except OSError as error:
        raise OSError(error.errno, "file %s can't be read: %s" % (text, error.strerror), text) from None
    if splitext(text)[1].lower() == ".ims":
        parent = dirname(text)
        if _is_set_path(parent):
            raise RuntimeError(".ims files always belong to a stream set and can't be read separately.\n"
                               "Instead of lector(" + text + "), use read_set(" + parent + ").")
        raise RuntimeError(".ims files always belong to a stream set and can't be read separately.\n"
                           "However, " + parent + " is not a set. Has the ims file been moved?")
    cdef QString core_text = core_path(text)
    cdef unique_ptr[I_Buffer] buffer
    try:
        buffer.reset(import_buffer(core_text))
    except RuntimeError as error:
        # The file is there and readable: what the library refuses is its content.
        raise BadFileError(str(error), text) from None
    if buffer.get() == NULL:
        raise RuntimeError("unknown error" + report_bug())
    return buffer_object(buffer.get(), True)
