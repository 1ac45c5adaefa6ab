# Paths of sets: a set is a folder with a parameter file of the folder's name and the
# extension ".set" beside it.

from ondrek.io.wexbase cimport (QString, SetDoor, exception_ptr, new_set_door_without_python, rethrow_if,
                                set_of_file as set_of_file_in_core, text_from_utf8)

import errno
import os


def set_folder(path):
    """The folder of the set that the path names (the folder itself or its ".set" file),
    made absolute against the working folder at the call. FileNotFoundError when nothing
    is at the path, NotADirectoryError when a file other than a ".set" file is there,
    ondrek.io.BadFileError for a folder that is not a set."""
    text = os.fspath(path)
    if isinstance(text, bytes):
        text = os.fsdecode(text)
    folder = os.path.abspath(text) if text else text
    if folder.lower().endswith(".set") and os.path.isfile(folder):
        folder = folder[:-4]
        if os.path.isdir(folder):
            return folder
    elif os.path.isdir(folder) and os.path.isfile(folder + ".set"):
        return folder
    message = "%s is not a set: a set is a folder with a .set file of its name beside it" % text
    if not os.path.lexists(folder) and not os.path.lexists(folder + ".set"):
        raise FileNotFoundError(errno.ENOENT, message, text)
    if os.path.lexists(folder) and not os.path.isdir(folder):
        raise NotADirectoryError(errno.ENOTDIR, message, text)
    from ondrek.io import BadFileError
    raise BadFileError(message, text)


cdef QString sanitize_set_path(object path) except *:
    return text_from_utf8(set_folder(path).encode("utf-8"))


cdef object set_of_file(object path):
    """The folder of the set whose folder holds the file directly (a folder with a ".set"
    file of its name beside it, as read_set takes a set, or one whose change a kill left
    unfinished), made absolute; None for a file that lies in no set's folder."""
    text = os.fspath(path)
    if isinstance(text, bytes):
        text = os.fsdecode(text)
    cdef bytes folder = set_of_file_in_core(text_from_utf8(os.path.abspath(text).encode("utf-8")))
    return folder.decode("utf-8") if folder else None


cdef SetDoor* door_of_file_in_set(object path, int call, bint change) except *:
    """The set layer's door of the set whose folder holds the file (set_of_file), owned by
    the caller; NULL for a file in no set's folder. With change the door takes the set's
    lock, as write_set does, and waits for a call that holds it; either way what a killed
    call left at the set is settled first. The wait never holds the interpreter lock."""
    folder = set_of_file(path)
    if folder is None:
        return NULL
    cdef QString set_path = text_from_utf8(folder.encode("utf-8"))
    cdef exception_ptr error
    cdef SetDoor* door = NULL
    with nogil:
        door = new_set_door_without_python(call, set_path, change, error)
    rethrow_if(error)
    return door
