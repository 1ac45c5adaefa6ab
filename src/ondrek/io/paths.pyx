# Paths of sets: a set is a folder with a parameter file of the folder's name and the
# extension ".set" beside it.

from cpython.exc cimport PyErr_CheckSignals
from libcpp cimport bool as cbool
from libcpp.string cimport string
from posix.unistd cimport usleep
from ondrek.io.wexbase cimport (QString, SetDoor, exception_ptr, real_set_path, refuse_undecodable_name,
                                rethrow_if, set_name_refusal, set_of_file as set_of_file_in_core, text_from_utf8,
                                try_set_door_without_python)

import errno
import os


def check_set_name(text, creating):
    """Refuses, before anything is made, locked or read, a set name (str) that the set
    layer's one rule for set names refuses (the rule of every create and management call of
    the C++ set layer): ValueError for a name that names no set or that the set layer would
    change ("", ".", "..", a last part that is empty, ".", ".." or ".set" alone, ends in a
    blank or a dot, or ends with a second ".set"), and for a name holding bytes that are not
    UTF-8 text (as os.listdir gives them for a name it can't decode: "\\udcff"), which the
    set layer can't name. A new set (creating) is named as a create names it, so a trailing
    separator is refused too, and a name too long for the set's lock, with which the set
    could never be changed or removed again, gives OSError (ENAMETOOLONG). An existing set
    may be named with a trailing separator, as a folder is, and one of a name too long for
    a lock (made elsewhere) stays readable."""
    cdef string reason
    refuse_undecodable_name(text)
    if not creating:
        text = text.rstrip("/") or text
    # A read is judged by the set layer's rule of its reading calls (CheckedReadSetName), so
    # that its refusal says that the name names no set to read, not that none can be made.
    cdef int code = set_name_refusal(text_from_utf8(text.encode("utf-8")), reason, creating)
    if code == 0 or (code == errno.ENAMETOOLONG and not creating):
        return
    why = reason.decode("utf-8", "replace")
    if code > 0:
        folder = os.path.abspath(text).rstrip("/")
        if folder.lower().endswith(".set"):
            folder = folder[:-4]
        raise OSError(code, "set can't be created: " + why, folder)
    raise ValueError("%s: %r names no set" % (why, text))


def real_set_folder(path):
    """The real set that a name of an existing set's (str) means, by the set layer's one rule
    for set names (SetApi::RealSetPath, the rule of the door every call on a set passes, C++
    and Python alike): made absolute against the working folder at the call, "." and ".."
    resolved, a trailing separator and the extension ".set" (in any letter case) taken off,
    the links of the parent folders followed, and a link at the set's folder or at its
    ".set" file followed to the set it leads to (see SetApi::RealSetPath for a set of which
    only one part is a link). The set need not exist. A name that the set layer's rule for
    reading calls refuses is refused first, as check_set_name refuses it."""
    check_set_name(path, False)
    return real_set_path(text_from_utf8(path.encode("utf-8"))).decode("utf-8")


def set_folder(path):
    """The folder of the set that the path names (the folder itself or its ".set" file, in
    any letter case, or a link to either), the real set by the set layer's one rule
    (real_set_folder). FileNotFoundError when nothing is at the path, NotADirectoryError
    when a file other than a ".set" file is there, ondrek.io.BadFileError for a folder that
    is not a set."""
    text = os.fspath(path)
    if isinstance(text, bytes):
        text = os.fsdecode(text)
    folder = real_set_folder(text)
    if os.path.isdir(folder) and os.path.isfile(folder + ".set"):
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


cdef SetDoor* enter_set_door(int call, const QString& path, bint change) except *:
    """The set layer's door of a Python call on the set at the path, owned by the caller:
    the set's lock when change, and the settle of what a killed call left. While another
    call holds the lock, this call tries again after short pauses (from 1 ms, doubling up
    to 50 ms) made without the interpreter lock, and handles the process's signals between
    them: Ctrl-C (SIGINT) stops the wait with KeyboardInterrupt, with nothing locked,
    settled or written. A wait inside the set layer could not be stopped before the holder
    let go."""
    cdef exception_ptr error
    cdef SetDoor* door = NULL
    cdef cbool busy = False
    cdef unsigned int pause = 1000
    while True:
        with nogil:
            door = try_set_door_without_python(call, path, change, busy, error)
        rethrow_if(error)
        if not busy:
            return door
        with nogil:
            usleep(pause)
        PyErr_CheckSignals()
        pause = min(pause * 2, 50000)


cdef SetDoor* door_of_file_in_set(object path, int call, bint change) except *:
    """The set layer's door of the set whose folder holds the file (set_of_file), owned by
    the caller; NULL for a file in no set's folder. With change the door takes the set's
    lock, as write_set does, and waits for a call that holds it (enter_set_door: without the
    interpreter lock, stopped by Ctrl-C); either way what a killed call left at the set is
    settled first."""
    folder = set_of_file(path)
    if folder is None:
        return NULL
    cdef QString set_path = text_from_utf8(folder.encode("utf-8"))
    return enter_set_door(call, set_path, change)
