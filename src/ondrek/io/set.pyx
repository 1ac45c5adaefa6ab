# Sets in Python: read_set wraps a set (a list of them for a multi set) in Set objects
# that load their buffers only when indexed or iterated; write_set and append_to_set store
# arrays and Buffer objects through the set types' own writers.

from cpython.pycapsule cimport PyCapsule_GetPointer
from cython.operator cimport dereference as deref
from libc.stdint cimport uint32_t
from libcpp.memory cimport shared_ptr, unique_ptr
from libcpp.utility cimport move
from libcpp.vector cimport vector
from ondrek.io.paths cimport enter_set_door, sanitize_set_path
from ondrek.io.paths import real_set_folder
from ondrek.io.scribe cimport encode_any_buffer
from libcpp cimport bool as cbool
from libcpp.string cimport string
from ondrek.io.wexbase cimport (C_SetFactory, DummyForExportedFunction, I_Buffer, I_MultiSet, I_Set,
                                PY_DOOR_APPEND_TO_SET, PY_DOOR_OTHER, PY_DOOR_WRITE_SET, QCoreApplicationForBoostTest,
                                QString, SetDoor, SetReplaceLock, acquire_set_lock_without_python, append_refusal,
                                exception_ptr, holds_no_set_parameters, look_again_after_set_change,
                                name_staged_parameter_file, open_set_without_python,
                                real_set_path,
                                new_set_door_without_python, rethrow_if,
                                as_multi_set, core_path, forget_set, buffer_index_count, load_set_buffer,
                                make_application_if_missing,
                                move_set_into_place, new_set_replace_lock, own_entries_of_set, pack_type_of,
                                path_text, remove_set_staging, report_bug, set_pack_types,
                                set_lock_held_by_this_thread, set_set_replace_step_hook, settle_set_before_reading,
                                settle_set_replacements,
                                staged_set_path, staging_folder_of_set, text_from_utf8, utf8_from_text)

from ondrek.types.set_utils import IMAGE, RECORDING, VECTOR, PARTICLE_FIELD, guess_output_set_type
import errno
import locale
import operator
import os
import re
import threading
import warnings

from ondrek.io import BadFileError, set_files

ctypedef object (*decode_owned_t)(I_Buffer* buffer)

# lector's decoder that hands the buffer's plane memory to the arrays it makes.
from ondrek.io.lector import _decode_owned_buffer
cdef decode_owned_t decode_owned = <decode_owned_t>PyCapsule_GetPointer(
    _decode_owned_buffer, b"ondrek.io.lector._decode_owned_buffer")

# The application object sets the numeric locale to C for the core; the process keeps the
# locale it had (the core formats and parses its numbers in the C locale whatever it is).
_locale_before = locale.setlocale(locale.LC_ALL)
cdef QCoreApplicationForBoostTest* application = make_application_if_missing()
locale.setlocale(locale.LC_ALL, _locale_before)
del _locale_before
DummyForExportedFunction()

cdef str NULL_SET = "NullSet"
cdef object missing = object()


cdef str text(QString value):
    return utf8_from_text(value).decode("utf-8")


cdef object unsupported(object error, object type_id, str action):
    """A core error without a text is the set type's refusal of the action."""
    if str(error):
        return error
    return RuntimeError("sets of type %s can't %s buffers" % (type_id, action))


cdef class Set:
    """A set opened by read_set: its buffers are loaded one at a time when indexed.

    len(s) is the number of buffers (read when the set was opened); s[i] loads buffer i
    (negative i counts from the end; any integer type, numpy's too); where the set's buffer
    files leave a gap in their numbering (a "B7.im7" beside five buffers), len(s) reaches
    the highest buffer, and an index in the gap raises FileNotFoundError naming the missing
    file; s[a:b:c] is a
    SetView that loads its buffers only when they are indexed or iterated; iterating
    loads one buffer after the other. title and type_id name the set and its type;
    close() (or leaving a with block) closes it, after which loading raises ValueError.
    The object is tied to the set it opened: once that set is replaced, moved or removed
    (in this process or another), loading raises ondrek.io.StaleSetError (errno ESTALE),
    never another set's buffers; read_set again gives the set there now.
    """
    cdef shared_ptr[I_Set] set
    cdef uint32_t count
    cdef bint _closed
    cdef object _title
    cdef object _type_id
    cdef object _path
    cdef object _watched
    cdef object _identity

    def __cinit__(self):
        self.count = 0
        self._closed = False
        self._title = None
        self._type_id = None
        self._path = None
        self._watched = None
        self._identity = None

    @property
    def closed(self):
        return self._closed

    @property
    def title(self):
        return self._title

    @property
    def type_id(self):
        return self._type_id

    def __len__(self):
        return self.count

    def __getitem__(self, key):
        """
        Load index-th buffer from the set. Supports negative indexing and slicing, too.
        """
        if self._closed:
            raise ValueError("can't use closed set")
        if isinstance(key, slice):
            return SetView(self, range(self.count)[key])
        return self._load_buffer(range(self.count)[_index(key)])

    def __iter__(self):
        cdef unsigned int index
        for index in range(self.count):
            if self._closed:
                raise ValueError("can't use closed set")
            yield self._load_buffer(index)

    cdef int _check_same_set(self) except -1:
        """Raises StaleSetError when the set this object opened is no longer at its place."""
        if self._watched is not None and identity_of(self._watched) != self._identity:
            raise stale_set(self._watched[0])
        return 0

    cdef object _load_buffer(self, unsigned int index):
        cdef I_Buffer* buffer = NULL
        # The set is checked before and after the buffer is read: a replacement that began
        # in between may have put the new set's buffer file where the old one was.
        self._check_same_set()
        try:
            buffer = load_set_buffer(deref(self.set.get()), index)
        except BaseException as error:
            self._check_same_set()
            if isinstance(error, RuntimeError):
                raise unsupported(error, self._type_id, "load")
            raise
        try:
            self._check_same_set()
            if buffer == NULL:
                raise RuntimeError("buffer not available" + report_bug())
            return decode_owned(buffer)
        finally:
            del buffer

    cdef int _append(self, const I_Buffer* buffer) except -1:
        try:
            deref(self.set.get()).AppendBuffer(buffer)
        except RuntimeError as error:
            raise unsupported(error, self._type_id, "store")
        return 0

    def __repr__(self):
        if self._type_id == IMAGE or self._type_id == RECORDING:
            head = "<Image set '%s'" % (self._title,)
        elif self._type_id == VECTOR:
            head = "<Vector set '%s'" % (self._title,)
        else:
            head = "<Set '%s'" % (self._title,)
        size = "1 buffer" if len(self) == 1 else "%d buffers" % len(self)
        return head + " with " + size + ">"

    def close(self):
        """Closes the set; closing again does nothing."""
        if self.set.get() != NULL and not self._closed:
            deref(self.set.get()).Close()
            self._closed = True

    def __enter__(self):
        return self

    def __exit__(self, *args):
        self.close()


cdef object _index(object key):
    """The key as an index: any integer type (operator.index), else TypeError."""
    if isinstance(key, (str, bytes, float)):
        raise TypeError("indices must be integers or slices, not %s" % type(key))
    try:
        return operator.index(key)
    except TypeError:
        raise TypeError("indices must be integers or slices, not %s" % type(key)) from None


class SetView:
    """A slice of a Set: the buffers at some of its indices, loaded one at a time when
    indexed or iterated, never all at once. len() is the number of indices; v[i] loads
    one buffer; v[a:b:c] is a view of the view. title and type_id are the set's."""

    def __init__(self, source, indices):
        self._set = source
        self._indices = indices

    @property
    def title(self):
        return self._set.title

    @property
    def type_id(self):
        return self._set.type_id

    def __len__(self):
        return len(self._indices)

    def __getitem__(self, key):
        if isinstance(key, slice):
            return SetView(self._set, self._indices[key])
        return self._set[self._indices[_index(key)]]

    def __iter__(self):
        for index in self._indices:
            yield self._set[index]

    def __repr__(self):
        size = "1 buffer" if len(self) == 1 else "%d buffers" % len(self)
        return "<view of %s of %r>" % (size, self._set)


# ---- The identity of an opened set ----
#
# A Set object reads its buffers from the set's folder when they are indexed. Once the set
# is replaced (write_set moves a new parameter file and new buffer files into place, in
# this process or another), moved or removed, those reads would give another set's buffers,
# or fail for a file that is gone. So the object records at open what its parameter file and
# folder are (device, inode; and the parameter file's size and times, since an inode number
# freed by a removed set may be given to a later one) and checks them around every read.

cdef object entry_identity(str path, bint is_file):
    try:
        status = os.stat(path)
    except (FileNotFoundError, NotADirectoryError):
        return None
    if is_file:
        return (status.st_dev, status.st_ino, status.st_size, status.st_mtime_ns, status.st_ctime_ns)
    return (status.st_dev, status.st_ino)


cdef object identity_of(list watched):
    """What the watched entries are now: the parameter files (every entry but the last) and
    the set's folder (the last)."""
    last = len(watched) - 1
    return tuple([entry_identity(path, position != last) for position, path in enumerate(watched)])


cdef object stale_set(str parameters):
    from ondrek.io import StaleSetError
    return StaleSetError(errno.ESTALE, "the set %s was replaced, moved or removed since it was opened: read it "
                                       "again with read_set" % (parameters[:-4],), parameters)


cdef list watched_entries(str folder, list parents):
    """The parameter files to watch for a set at the folder (its own where it has one, and
    its multi set's), then the folder."""
    own = folder + ".set"
    return ([own] if os.path.lexists(own) and own not in parents else []) + parents + [folder]


cdef Set init(Set result, shared_ptr[I_Set] set, list parents=None):
    result.set = set
    if set.get() != NULL:
        result.count = buffer_index_count(deref(set.get()))
        result._title = text(set.get().GetTitle())
        result._type_id = text(set.get().GetTypeIdentifier())
        result._path = text(set.get().GetPath())
        result._watched = watched_entries(result._path, parents or [])
        result._identity = identity_of(result._watched)
    else:
        result.count = 0
        result._title = ""
        result._type_id = ""
    type_id = result._type_id
    if type_id == PARTICLE_FIELD:
        raise BadFileError("%s is a particle field, use ondrek.read_particles to read it" % (result._title,),
                           result._path)
    if type_id == NULL_SET:
        warnings.warn("malformed set")
    elif type_id != IMAGE and type_id != RECORDING and type_id != VECTOR:
        warnings.warn("sets of type %s are not supported yet" % (type_id,))
    return result


cdef shared_ptr[I_Set] open_set(object path) except *:
    # What a write stopped by a kill left at the set is finished or undone first (by the
    # set layer, as the factory's open does), before the path is checked for a set.
    folder = target_folder(path)
    settle_set_before_reading(utf8_path(folder))
    cdef QString core_text
    cdef QString named = utf8_path(folder)
    cdef shared_ptr[I_Set] set
    cdef exception_ptr error
    cdef int attempt = 0
    cdef cbool again = False
    while True:
        # A replacement of the set under way in another call may leave no set, or half of
        # one, at the name for a moment: the read waits for it (without the interpreter
        # lock: the other call may be a thread of this process) and looks again, so that it
        # reads the old set or the new one.
        try:
            core_text = sanitize_set_path(path)
        except (BadFileError, FileNotFoundError):
            with nogil:
                again = attempt < 200 and look_again_after_set_change(named, attempt)
            attempt += 1
            if again:
                continue
            raise
        with nogil:
            set = open_set_without_python(core_text, error)
        rethrow_if(error)
        if set.get() != NULL and set.get().IsOpen():
            break
        with nogil:
            again = attempt < 200 and look_again_after_set_change(named, attempt)
        attempt += 1
        if not again:
            break
    if set.get() == NULL or not set.get().IsOpen():
        parameters = utf8_from_text(core_text).decode("utf-8") + ".set"
        if holds_no_set_parameters(utf8_path(parameters)):
            # A user's text at the set's ".set" name (notes, a report): no set at all.
            raise BadFileError("%s is no parameter file of a set (it holds no set parameters), so %s names no set"
                               % (parameters, path_text(path)), parameters)
        raise BadFileError("set can't be opened, check if it is of supported type", path_text(path))
    return set


def is_multiset(path):
    """
    Determine if a set at a given path is a multi-set.
    A path should point either to a directory or to a .set file.
    Return False if set isn't a multi-set, True if set is a multi-set.
    """
    cdef shared_ptr[I_Set] set = open_set(path)
    result = as_multi_set(set) != NULL
    set.get().Close()
    return result


def read_set(path):
    """
    Load an image set or vector set from the path.
    A path should point either to a directory or to a .set file.
    Return a Set object if set isn't a multi-set, a list of Set objects if set is a multi-set.
    """
    # The set must be the same before and after it is opened, so that what the objects
    # record as their set is the set they read (a replacement may run meanwhile).
    folder = target_folder(path)
    named = [folder + ".set", folder]
    for attempt in range(5):
        before = identity_of(named)
        result = open_sets(path)
        if identity_of(named) == before:
            return result
    raise stale_set(folder + ".set")


cdef object open_sets(object path):
    cdef shared_ptr[I_Set] set = open_set(path)
    cdef I_MultiSet* multi = as_multi_set(set)
    if multi == NULL:
        return init(Set(), set)
    result = []
    cdef unsigned int count = multi.GetSubSetCount()
    cdef unsigned int i
    parents = [text(set.get().GetPath()) + ".set"]
    for i in range(count):
        result.append(init(Set(), multi.GetSubSetAt(i), parents))
    return result


def append_to_set(buffer, path, *, compress=True):
    """
    Append one buffer to the end of the set at the path.

    buffer: a Buffer, a numpy array or a list of arrays (one frame each), as scribe takes.
    path: str, bytes or os.PathLike naming the set's folder or its ".set" file; a relative
    path is taken from the working folder at the call.
    compress: keyword only; True (the default) packs the data with zlib, False stores it
    unpacked (bool or integer, any other type is refused).

    Raises, before the set changes, TypeError for a buffer whose frames are not of the
    set's kind (image or vector) or whose data type differs from the set's buffers, and
    ValueError for another number or size of frames, each with the set type's text;
    RuntimeError for a multi set; PermissionError for a set whose folder does not take new
    files.
    """
    cdef int pack_type = pack_type_of(compress)
    cdef unique_ptr[I_Buffer] core = move(encode_any_buffer(buffer))
    folder = set_files.linked_set(target_folder(path))
    # The set is read and the buffer stored under the target's lock: a write_set running
    # on the set ends first (the buffer goes after the new set's buffers, never over one of
    # them), and none begins before the buffer is stored. Where the set's parent folder
    # takes no new entries of this account the door locks the set's own folder instead
    # (every change of the set takes that lock too), so appends take turns there as well.
    # A set whose folder takes no new files either can't be changed from here: nothing is
    # locked, and the append is refused below.
    lock = None
    if os.access(os.path.dirname(folder), os.W_OK | os.X_OK) or os.access(folder, os.W_OK | os.X_OK):
        lock = lock_set(folder, PY_DOOR_APPEND_TO_SET)
    cdef Set target
    cdef int kind
    cdef cbool type_error = False
    cdef string refusal
    try:
        result = read_set(path)
        if isinstance(result, list):
            raise RuntimeError("appending to multisets is not supported")
        target = result
        kind = 2 if target._type_id == VECTOR else 1 if target._type_id in (IMAGE, RECORDING) else 0
        refusal = append_refusal(deref(target.set.get()), deref(core.get()), kind, type_error)
        if refusal.size():
            text = "can't append to the set %s: %s" % (target._path, refusal.decode("utf-8"))
            raise TypeError(text) if type_error else ValueError(text)
        if not os.access(folder, os.W_OK | os.X_OK):
            raise PermissionError(errno.EACCES, "can't append to the set %s: its folder does not take new files"
                                                % (target._path,), folder)
        set_pack_types(deref(target.set.get()), pack_type)
        target._append(core.get())
    finally:
        if lock is not None:
            lock.release()


cdef str target_folder(object path):
    """The real set that the path names by the set layer's one rule for set names
    (ondrek.io.paths.real_set_folder: the folder or its ".set" file in any letter case, links
    followed as the door follows them), absolute; the set need not exist. A path that names
    no set by the set layer's rule is refused (ValueError) before anything is settled,
    locked or read there."""
    return real_set_folder(path_text(path))


def _own_entries(path):
    """The files and the folders that the set at the path (absolute) wrote itself, by the
    set layer's rule: two lists of absolute paths."""
    cdef vector[string] folders
    cdef vector[string] files = own_entries_of_set(text_from_utf8(str(path).encode("utf-8")), folders)
    return [f.decode("utf-8") for f in files], [f.decode("utf-8") for f in folders]


# ---- The replacement of a set, by the set layer (SetApi::MoveSetIntoPlace and its lock) ----

cdef QString utf8_path(object path) except *:
    return text_from_utf8(str(path).encode("utf-8"))


cdef class _TargetLock:
    """The calls on one set take turns: acquire(True) passes the set layer's door (SetDoor:
    the set's lock, then the settle of what a killed call left), acquire(False) only tries
    the lock (SetReplaceLock). Both are made without the interpreter lock, so that the thread
    holding the set's lock can go on (it may need the interpreter lock to take the next
    element of its input). A thread that holds the set's lock and asks for it again gets
    OSError (EDEADLK) from the set layer instead of waiting for itself."""
    cdef unique_ptr[SetReplaceLock] lock
    cdef unique_ptr[SetDoor] door
    cdef QString path
    cdef int call
    cdef object key

    def __cinit__(self, folder, int call=PY_DOOR_OTHER):
        self.path = utf8_path(folder)
        self.lock.reset(new_set_replace_lock(self.path))
        self.call = call
        self.key = (threading.get_ident(), os.path.realpath(folder))

    def acquire(self, wait):
        cdef exception_ptr error
        cdef SetDoor* door = NULL
        if wait:
            # The set layer lets the doors of one thread nest (its own calls build on each
            # other); a Python call on a set from inside another one that changes it, in the
            # same thread (from the generator that write_set reads), is refused instead.
            if self.key in doors_of_threads:
                raise OSError(errno.EDEADLK, "set can't be changed: this thread is inside a call that changes the "
                                             "set %s already (a call on the set from inside write_set's or "
                                             "append_to_set's own call, such as from the generator it reads, would "
                                             "wait for itself)" % (self.key[1],), self.key[1])
            # The lock is taken once, by the door, which settles the set under it: while
            # another call holds the lock the door takes and settles nothing, and this
            # thread waits as every Python call on a set waits (enter_set_door: short
            # pauses without the interpreter lock, Ctrl-C handled between them). Nothing
            # else takes the lock in between and lets it go: a release could drop what a
            # killed call left in the lock file, which the settle needs. A thread that holds
            # the lock itself outside a door gets the door's EDEADLK instead of waiting for
            # itself.
            if set_lock_held_by_this_thread(self.path):
                with nogil:
                    door = new_set_door_without_python(self.call, self.path, True, error)
                rethrow_if(error)
            else:
                door = enter_set_door(self.call, self.path, True)
            self.door.reset(door)
            doors_of_threads.add(self.key)
            return True
        return self._try()

    cdef cbool _try(self) except *:
        cdef exception_ptr error
        cdef cbool acquired = False
        with nogil:
            acquired = acquire_set_lock_without_python(deref(self.lock.get()), False, error)
        rethrow_if(error)
        return acquired

    def release(self):
        if self.door.get() != NULL:
            doors_of_threads.discard(self.key)
        self.door.reset()
        self.lock.get().release()

    def __dealloc__(self):
        if self.door.get() != NULL:
            doors_of_threads.discard(self.key)


# The sets that a Python call of this process changes, by (thread, real folder).
cdef set doors_of_threads = set()


cdef object lock_set(object folder, int call):
    """Waits for the set's lock through the door (which settles what a killed call left
    there); the caller releases it."""
    lock = _TargetLock(folder, call)
    lock.acquire(True)
    return lock


def _real_set(folder):
    """The real set that a set folder (absolute) names by the set layer's rule
    (SetApi::RealSetPath, the door's): links at the set's own name followed where they lead
    to a set, the parent folders' links resolved."""
    return real_set_path(utf8_path(folder)).decode("utf-8")


def _settle(folder):
    """Finishes or undoes what killed replacements left at the set; the caller holds its lock."""
    settle_set_replacements(utf8_path(folder))


def _staging_folder(folder):
    return staging_folder_of_set(utf8_path(folder)).decode("utf-8")


def _staged_set(work, folder):
    return staged_set_path(utf8_path(work), utf8_path(folder)).decode("utf-8")


cdef object step_hook_error = None


cdef void call_step_hook(int step) except *:
    # Called by the move with the interpreter lock held; an error of the hook is raised
    # after the move.
    global step_hook_error
    try:
        hook = set_files._step_hook
        if hook is not None:
            hook(step)
    except BaseException as error:
        step_hook_error = error


def _move_into_place(work, folder):
    global step_hook_error
    step_hook_error = None
    if set_files._step_hook is not None:
        set_set_replace_step_hook(call_step_hook)
    try:
        move_set_into_place(utf8_path(work), utf8_path(folder))
    finally:
        set_set_replace_step_hook(NULL)
    if step_hook_error is not None:
        error, step_hook_error = step_hook_error, None
        raise error


def _remove_staging(work):
    remove_set_staging(utf8_path(work))


cdef str folder_text(object path):
    """The folder that a set path names, with links resolved; the set need not exist."""
    return os.path.realpath(set_files.set_folder(set_files.absolute(path_text(path))))


def _named_as_set(error, folder, work, named):
    """The error of a file of the new set written in its staging folder, naming the file by
    the set the caller named instead (the staging folder is the library's own, never seen
    by the caller): the same class and error number, the file and the text naming the set's
    entry where the staged set's entry is named, the set where another entry of the staging
    is. An error of no file of the staging is given back as it is."""
    if error.errno is None:
        return error
    prefix = os.path.join(os.path.dirname(folder), "." + os.path.basename(folder) + ".writing")
    staged = set_files.staged_set(work, folder) if work is not None else None

    def renamed(text):
        if not isinstance(text, str):
            return text
        if staged is not None and (text == staged or text.startswith(staged + "/") or text == staged + ".set"):
            return named + text[len(staged):]
        if text.startswith(prefix):
            return named
        return text

    def retold(text):
        if not isinstance(text, str):
            return text
        if staged is not None:
            text = text.replace(staged, named)
        if work is not None:
            text = text.replace(work, named)
        # A staging folder of the set by any of its names (".x.writing", ".x.writing.2", ...).
        return re.sub(re.escape(prefix) + r"[^/\s'\"]*(/[^\s'\"]*)?", lambda found: named, text)

    filename = renamed(error.filename)
    strerror = retold(error.strerror)
    if filename == error.filename and strerror == error.strerror:
        return error
    return type(error)(error.errno, strerror, filename)


cdef Set create_set(object path, object type_id, object shown):
    cdef C_SetFactory* factory = &C_SetFactory.Instance()
    cdef QString core_text = core_path(path)
    cdef QString core_type = text_from_utf8(str(type_id).encode("utf-8"))
    # A create that fails on the disk raises its file error (errno and file); the factory's
    # null set means the set type declined without one.
    cdef shared_ptr[I_Set] set = factory.CreateOrThrow(core_text, core_type, False)
    if set.get() == NULL or not set.get().IsOpen() or text(set.get().GetTypeIdentifier()) == NULL_SET:
        raise RuntimeError("set can't be created at %s: the set type %s did not create it" % (shown, type_id))
    return init(Set(), set)


def write_set(input, path, *, compress=True):
    """
    Write a new set at the path from a sequence of buffers.

    input: a list, tuple, iterator or generator of buffers (each a Buffer, a numpy array
    or a list of arrays, as scribe takes), or a Set or a slice of one. The set's type
    follows the input: a vector set for vector fields, an image set else; a Set keeps
    its type.
    path: str, bytes or os.PathLike naming the set's folder (its ".set" file goes
    beside it); a relative path is taken from the working folder at the call.
    compress: keyword only; True (the default) packs the data with zlib, False stores it
    unpacked (bool or integer, any other type is refused).

    The set is written beside the target and moved into place when every buffer is
    stored: an element that fails leaves an existing set, or the empty target, as it was.
    An existing set is replaced whole: every file the set layer names the old set's own
    (its parameter file, buffer files, side files such as traces and side settings) goes,
    every other file in its folder stays. A folder that is not a set and holds files is
    refused with FileExistsError, a set folder on another file system than its parameter
    file with OSError (EXDEV) before anything changes, the input set as target with
    ValueError. The move into place survives a kill: the next call on the set finishes or
    undoes it (see ondrek.io.set_files). Calls that change one set take turns, threads as
    processes do; a call on the set from inside this call in the same thread (from the
    input's generator) raises OSError (EDEADLK).
    """
    cdef Set source
    cdef int pack_type = pack_type_of(compress)
    named = set_files.named_set_folder(path_text(path))
    folder = set_files.linked_set(named)
    if isinstance(input, SetView):
        source = input._set
    elif isinstance(input, Set):
        source = input
    else:
        source = None
    if source is not None and source._path is not None and folder_text(source._path) == folder_text(folder):
        raise ValueError("can't write a set onto itself: %s is the input set" % (folder,))
    # A one-shot iterator gives its first element once, for the guess and for storing.
    if isinstance(input, (list, tuple)):
        first = input[0] if len(input) else missing
        rest = iter(input[1:])
    else:
        rest = iter(input)
        first = next(rest, missing)
    if source is not None and source._type_id in (IMAGE, RECORDING, VECTOR):
        type_id = guess_output_set_type(source)
    else:
        type_id = guess_output_set_type([] if first is missing else [first])
    cdef unique_ptr[I_Buffer] core
    if first is not missing:
        core = move(encode_any_buffer(first))
    set_files.check_parents(folder)
    made = set_files.make_parents(folder)
    work = None
    lock = None
    cdef Set target
    try:
        lock = lock_set(folder, PY_DOOR_WRITE_SET)
        set_files.check_target(folder)
        work = set_files.staging_folder(folder)
        staged = set_files.staged_set(work, folder)
        target = create_set(staged, type_id, folder)
        with target:
            set_pack_types(deref(target.set.get()), pack_type)
            if core.get() != NULL:
                target._append(core.get())
                core.reset()
            for element in rest:
                core = move(encode_any_buffer(element))
                target._append(core.get())
                core.reset()
        forget_set(core_path(staged))
        # The parameter file names the file it becomes, as a create of the set layer writes
        # it, not the place in the staging folder where it was written.
        name_staged_parameter_file(utf8_path(staged + ".set"), utf8_path(folder + ".set"))
        set_files.move_into_place(work, folder)
    except BaseException as error:
        if work is not None:
            set_files.remove_staging(work)
        if lock is not None:
            lock.release()
        set_files.remove_folders(made)
        # The staging folder is gone with what failed in it: the error names the set the
        # caller named. One that stays (a move that could not be undone keeps its journal
        # for the settle) is named where it is.
        if isinstance(error, OSError) and (work is None or not os.path.lexists(work)):
            raise _named_as_set(error, folder, work, named).with_traceback(error.__traceback__) from None
        raise
    lock.release()
    forget_set(core_path(folder))
