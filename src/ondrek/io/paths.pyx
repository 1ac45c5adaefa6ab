# Paths of sets: a set is a folder with a parameter file of the folder's name and the
# extension ".set" beside it.

from ondrek.io.wexbase cimport QString, text_from_utf8

import os


def set_folder(path):
    """The folder of the set that the path names (the folder itself or its ".set" file);
    RuntimeError when it names no set."""
    text = os.fspath(path)
    if isinstance(text, bytes):
        text = os.fsdecode(text)
    folder = text.rstrip("/\\") or text
    if folder.lower().endswith(".set") and os.path.isfile(folder):
        folder = folder[:-4]
        if os.path.isdir(folder):
            return folder
    elif os.path.isdir(folder) and os.path.isfile(folder + ".set"):
        return folder
    raise RuntimeError("%s is not a set: a set is a folder with a .set file of its name beside it" % text)


cdef QString sanitize_set_path(object path) except *:
    return text_from_utf8(set_folder(path).encode("utf-8"))
