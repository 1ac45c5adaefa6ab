# Paths of sets: a set is a folder with a parameter file of the folder's name and the
# extension ".set" beside it.

from ondrek.io.wexbase cimport QString, text_from_utf8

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
