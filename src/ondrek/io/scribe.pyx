# Writing buffer files from Buffer objects, numpy arrays and lists of arrays.

from libc.stdint cimport uint32_t
from libcpp.memory cimport unique_ptr
from libcpp.utility cimport move
from ondrek.io.component cimport encode_components, encode_component
from ondrek.io.attribute cimport encode_buffer_attributes, encode_frame_attributes
from ondrek.io.scale cimport encode_frame_scales
from ondrek.io.grid cimport encode_grid
from ondrek.io.type_mapper cimport np_to_zentu_type, is_convertible_to_zentu_type
from ondrek.io.lector cimport decode_buffer
from ondrek.io.paths cimport door_of_file_in_set
from libcpp.string cimport string
from ondrek.io.wexbase cimport (CreateBuffer, CreateImageFrame, CreateVectorFrame2C, CreateVectorFrame3C,
                                I_Buffer, I_Frame, PY_DOOR_SCRIBE, QString, SetDoor, core_path, export_buffer,
                                own_file_kind, pack_type_of, path_text, report_bug, uninitialized_image_frame,
                                vector_frame)

from ondrek.types.buffer import Buffer
from ondrek.validate.validate_buffer import validate_buffer
from ondrek.validate.validate_array import validate_array, validate_array_list
from ondrek.types.frame import vec2c, vec3c
from ondrek import __version__
import errno
import numpy as np
import os
import stat


def get_3d_shape(array):
    """
    Returns a triple of depth, height, width

    Takes an array of 2 (height, width) or 3 (depth, height, width) dimensions; depth is
    1 for 2 dimensions. Raises RuntimeError for any other number of dimensions.
    """
    if array.ndim == 3:
        return array.shape
    if array.ndim == 2:
        return (1,) + tuple(array.shape)
    raise RuntimeError("unknown error" + report_bug())


cdef unique_ptr[I_Buffer] make_unique_nonempty_buffer() except *:
    cdef unique_ptr[I_Buffer] buffer
    buffer.reset(CreateBuffer())
    if buffer.get() == NULL:
        raise RuntimeError("unknown error" + report_bug())
    return move(buffer)


cdef unique_ptr[I_Frame] new_image_frame(object dtype, uint32_t width, uint32_t height, uint32_t depth,
                                         bint filled_by_caller=False) except *:
    """With filled_by_caller, the pixel planes start without values: the caller writes every pixel."""
    cdef unique_ptr[I_Frame] frame
    if filled_by_caller:
        frame.reset(uninitialized_image_frame(np_to_zentu_type(dtype), width, height, depth))
    else:
        frame.reset(CreateImageFrame(np_to_zentu_type(dtype), width, height, depth))
    if frame.get() == NULL:
        raise RuntimeError("unknown error" + report_bug())
    frame.get().CreateMask()
    return move(frame)


cdef unique_ptr[I_Frame] new_empty_vector_frame(uint32_t width, uint32_t height, uint32_t depth, bint is_3c,
                                                uint32_t choices) except *:
    cdef unique_ptr[I_Frame] frame
    if is_3c:
        frame.reset(CreateVectorFrame3C(width, height, depth, choices))
    else:
        frame.reset(CreateVectorFrame2C(width, height, depth, choices))
    frame.get().CreateMask()
    return move(frame)


cdef unique_ptr[I_Frame] encode_image_frame(object frame) except *:
    cdef uint32_t depth = len(frame)
    cdef uint32_t height, width
    height, width = frame.shape
    cdef unique_ptr[I_Frame] result = move(new_image_frame(frame.components["PIXEL"][0].dtype, width, height,
                                                           depth))
    encode_components(result.get()[0], frame.components)
    encode_frame_attributes(result.get()[0], frame.attributes)
    encode_frame_scales(result.get()[0], frame.scales)
    return move(result)


cdef unique_ptr[I_Frame] encode_vector_frame(object frame) except *:
    cdef uint32_t depth = len(frame)
    cdef uint32_t height, width
    height, width = frame.shape
    cdef unique_ptr[I_Frame] result = move(new_empty_vector_frame(width, height, depth, frame.is_3c,
                                                                  frame.choices))
    encode_components(result.get()[0], frame.components)
    encode_grid(vector_frame(result.get())[0], frame.grid)
    encode_frame_attributes(result.get()[0], frame.attributes)
    encode_frame_scales(result.get()[0], frame.scales)
    return move(result)


cdef int encode_frames(I_Buffer* buffer, object frames) except -1:
    cdef unique_ptr[I_Frame] frame
    for element in frames:
        if element.type_id == "VectorFrame":
            frame = move(encode_vector_frame(element))
        else:
            frame = move(encode_image_frame(element))
        buffer.AddFrame(frame.release())
    return 0


cdef unique_ptr[I_Buffer] encode_buffer(object input) except *:
    validate_buffer(input)
    cdef unique_ptr[I_Buffer] buffer = move(make_unique_nonempty_buffer())
    encode_frames(buffer.get(), input.frames)
    encode_buffer_attributes(buffer.get()[0], input.attributes)
    return move(buffer)


cdef unique_ptr[I_Frame] encode_image_volume(object array) except *:
    cdef uint32_t depth, height, width
    depth, height, width = get_3d_shape(array)
    cdef unique_ptr[I_Frame] frame = move(new_image_frame(array.dtype, width, height, depth, True))
    # The new mask is all valid: only a mask array is written (valid pixels as 1, invalid as 0).
    invalid = None
    if isinstance(array, np.ma.MaskedArray):
        data = array.data
        if isinstance(array.mask, np.ndarray):
            invalid = array.mask
    else:
        data = array
    encode_component(frame.get()[0], b"PIXEL", data)
    if invalid is not None:
        encode_component(frame.get()[0], b"MASK", np.logical_not(invalid))
    return move(frame)


cdef unique_ptr[I_Frame] encode_vector_volume(object array) except *:
    cdef uint32_t depth, height, width
    depth, height, width = get_3d_shape(array)
    is_3c = len(array.dtype) == 3
    cdef unique_ptr[I_Frame] frame = move(new_empty_vector_frame(width, height, depth, is_3c, 1))
    enabled = np.ones(array.shape, dtype=np.uint8)
    mask = enabled
    if isinstance(array, np.ma.MaskedArray):
        u = array["u"].data.astype(np.float32)
        v = array["v"].data.astype(np.float32)
        w = array["w"].data.astype(np.float32) if is_3c else None
        if array["u"].mask is not False:
            mask = np.logical_not(array["u"].mask).astype(np.uint8)
    else:
        u = array["u"].astype(np.float32)
        v = array["v"].astype(np.float32)
        w = array["w"].astype(np.float32) if is_3c else None
    encode_component(frame.get()[0], b"MASK", mask)
    encode_component(frame.get()[0], b"ENABLED", enabled)
    encode_component(frame.get()[0], b"U0", u)
    encode_component(frame.get()[0], b"V0", v)
    if is_3c:
        encode_component(frame.get()[0], b"W0", w)
    return move(frame)


cdef unique_ptr[I_Frame] encode_volume(object array, bint for_file) except *:
    validate_array(array, for_file)
    if array.dtype == vec2c or array.dtype == vec3c:
        return move(encode_vector_volume(array))
    if is_convertible_to_zentu_type(array.dtype):
        return move(encode_image_volume(array))
    raise RuntimeError("unknown error" + report_bug())


cdef unique_ptr[I_Buffer] encode_array(object input, bint for_file) except *:
    """With for_file, only images of the dtypes that files hold are taken."""
    cdef unique_ptr[I_Buffer] buffer
    if isinstance(input, np.ndarray):
        buffer = move(make_unique_nonempty_buffer())
        buffer.get().AddFrame(encode_volume(input, for_file).release())
    elif isinstance(input, list):
        validate_array_list(input, for_file)
        buffer = move(make_unique_nonempty_buffer())
        for element in input:
            buffer.get().AddFrame(encode_volume(element, for_file).release())
    else:
        raise TypeError("expected np.ndarray or list[np.ndarray], got " + type(input).__name__)
    return move(buffer)


cdef unique_ptr[I_Buffer] encode_any_buffer(object input) except *:
    cdef unique_ptr[I_Buffer] buffer
    if isinstance(input, Buffer):
        buffer = move(encode_buffer(input))
    elif isinstance(input, (np.ndarray, list)):
        buffer = move(encode_array(input, True))
    else:
        raise TypeError("expected Buffer, np.ndarray or list[np.ndarray], got " + type(input).__name__)
    encode_buffer_attributes(buffer.get()[0], {"_ondrekVersion": __version__})
    return move(buffer)


def arrays_to_buffer(input):
    """Makes a Buffer of one frame per array, as scribe would write it, without writing.

    input: a numpy array or a list of them; each an image of one of
    ondrek.io.type_mapper.plane_dtypes() (a numpy.ma.MaskedArray gives the frame its
    mask) or a vector field of dtype vec2c or vec3c, of shape (height, width) or
    (depth, height, width).

    Returns the Buffer (ondrek.types.buffer). Raises TypeError for another input type or
    dtype and ValueError for another shape, naming the list element."""
    cdef unique_ptr[I_Buffer] buffer = move(encode_array(input, False))
    return decode_buffer(buffer.get()[0])


cdef int check_writable(object path) except -1:
    """Refuses, with the system's error class, a file that cannot be written where it is:
    its folder missing or not a folder, the file a folder, or a folder that takes no new
    entries (the file is written beside its old version and renamed into place). A pipe or
    a device under the name is not a file that can be replaced: FileExistsError naming it,
    the entry kept and never opened (a pipe without reader would wait for ever)."""
    target = os.path.abspath(path_text(path))
    if os.path.exists(target) and not os.path.isfile(target):
        if os.path.isdir(target):
            raise IsADirectoryError(errno.EISDIR, "file %s can't be written: Is a directory" % target, target)
        raise FileExistsError(errno.EEXIST, "file %s can't be written: it is there but is not a regular file (a "
                                            "pipe or a device); it was kept and nothing was written" % target, target)
    folder = os.path.dirname(target)
    try:
        is_folder = stat.S_ISDIR(os.stat(folder).st_mode)
    except OSError as error:
        raise OSError(error.errno, "file %s can't be written: %s" % (target, error.strerror), target) from None
    if not is_folder:
        raise NotADirectoryError(errno.ENOTDIR, "file %s can't be written: Not a directory" % target, target)
    if not os.access(folder, os.W_OK | os.X_OK):
        raise PermissionError(errno.EACCES, "file %s can't be written: Permission denied" % target, target)
    return 0


cdef int refuse_own_file_of_set(const QString& text, object path) except -1:
    """Refuses (FileExistsError naming the file) a file that belongs to a set by the set
    layer's rule other than as a buffer file: a set's parameter file, or a file its reader
    reads as its own (side files, a multi set's list and its sub sets' parameter files, a
    recording's stream files). Those are written by the set's own calls; a buffer file
    written over one would damage the set. A buffer file of a native set and a user's file
    in a set's folder are no such file."""
    cdef string owner
    cdef int kind = own_file_kind(text, owner)
    if kind == 0:
        return 0
    target = os.path.abspath(path_text(path))
    what = "the parameter file of the set" if kind == 1 else "a file that the reader of the set reads as its own, in"
    raise FileExistsError(errno.EEXIST, "file %s can't be written: it is %s %s, which only the set's own calls "
                                        "write; nothing was written" % (target, what, owner.decode("utf-8")),
                          target)


def scribe(input, path, *, compress=True):
    """Writes a buffer file (IM7 for images, VC7 for vector fields; the type follows the
    file's extension).

    input: a Buffer (as lector returns it), a numpy array or a list of arrays, one frame
    each: images of one of ondrek.io.type_mapper.file_dtypes() (uint8, uint16, int32,
    float32, float64; a numpy.ma.MaskedArray gives the frame its mask) or vector fields of
    dtype vec2c or vec3c, of shape (height, width) or (depth, height, width).
    path: str, bytes or os.PathLike (pathlib.Path) naming the file; an existing file is
    replaced only when the whole new file has been written.
    compress: keyword only; True (the default) packs the data with zlib, False stores it
    unpacked (bool or integer; another type such as "no" is refused with TypeError).

    Returns None. Raises TypeError for a path or input of another type or an unsupported
    dtype, ValueError or OverflowError for inconsistent shapes and sizes, the system's
    error class (FileNotFoundError, NotADirectoryError, IsADirectoryError,
    PermissionError; FileExistsError for a pipe or a device under the name, which is kept,
    and for a file of a set that is no buffer file: a set's ".set" parameter file, or a
    file the set's reader reads as its own, such as a native set's "AnalogData.im7") for a
    place where the file cannot be written (each before anything is written),
    OSError with the system's errno and the file as filename when writing fails (ENOSPC
    for a full disk), and RuntimeError with the library's text when writing fails
    otherwise ("<file>: <message>"). The file is always written beside its place and
    renamed into it once complete.

    A file directly in the folder of a set (a folder with a ".set" file of its name beside
    it) changes that set: it is written under the set's lock, as write_set and
    append_to_set change the set, waiting (without the interpreter lock) for a call that
    holds it (Ctrl-C stops that wait with KeyboardInterrupt, nothing written)."""
    cdef int pack_type = pack_type_of(compress)
    cdef QString text = core_path(path)
    cdef unique_ptr[I_Buffer] buffer = move(encode_any_buffer(input))
    check_writable(path)
    cdef unique_ptr[SetDoor] door
    door.reset(door_of_file_in_set(path, PY_DOOR_SCRIBE, True))
    refuse_own_file_of_set(text, path)
    export_buffer(buffer.get(), text, pack_type)
