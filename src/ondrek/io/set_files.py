"""Where write_set puts a set, and how it replaces one whole or not at all.

The new set is written beside the target, in a hidden staging folder of the target's
parent (".<name>.writing", or the next of ".<name>.writing.1", ".<name>.writing.2" and on
where a user's entry is at that name; the user's entry is never touched), and moved into
place only when every buffer is stored. Which files belong to a set is the set layer's rule (the names the set's type
writes: its parameter file, its buffer files, its side files, a multi set's sub sets);
replacing a set moves out exactly those, so a user's other files in the set folder stay
and nothing of the old set is read as part of the new one. A folder that is not a set
and holds anything is refused.

The move into place survives a kill at any moment. Before its first rename a journal in
the staging folder (written whole, then renamed into place) names the old set's own
entries and the new set's. The old set's entries move out (its parameter file first),
then the new set's move in (its parameter file last), so that the set layer finds at the
target the old set whole, no set, or the new set whole. Every call on the target
(write_set, read_set, is_multiset, append_to_set, and the C++ factory's Open and Exists)
first settles what a killed call left:
a staging folder without a journal held only the unfinished new set and goes; one whose
new entries all reached the target is finished (the replaced set goes); any other is
rolled back (the new set's entries go back, the old set's return). A rollback that cannot
put an entry back deletes nothing, keeps the staging folder and says where it is. Calls
on one target take turns through a lock file beside the target (".<name>.writing.lock",
or the next of ".<name>.writing.lck1", ".lck2" and on where a user's entry is at that name;
removed again at the end), so that no call settles the move of a writer that is still
running.

The journal, the move, the lock and the settle are the set layer's (SetApi, in
Core/Sets/SetReplace.h), one implementation for C++ and Python; this module calls them
through ondrek.io.set."""

import errno
import os

# Tests: called with the number of each rename of the move into place (from 1) before it
# is made, to stop the process at that step.
_step_hook = None


def absolute(text):
    """The path made absolute against the working folder now, once, at the call."""
    return os.path.abspath(text)


def set_folder(text):
    """The folder of the set that an absolute path names: the path without a trailing
    separator and without the extension ".set" (in any case), as the set layer names a
    set's folder (a folder named "x.set" is never a set's: the set layer takes it for the
    set "x")."""
    folder = text.rstrip("/") or "/"
    if folder.lower().endswith(".set"):
        folder = folder[:-4]
    return folder


def named_set_folder(text):
    """The absolute set folder (see set_folder) that a path given by the caller for a new
    set names. The name is judged by the set layer's one rule for set names, the rule of
    its creates (ondrek.io.paths.check_set_name), before anything is made: ValueError for a
    path that names no set (its last part ".", "..", ".set" alone or nothing: such a path
    names a folder by where it is, not a set by its name) or one the set layer would name
    otherwise (a trailing blank or dot, a second ".set"), OSError (ENAMETOOLONG) for a name
    too long for the set's lock."""
    from ondrek.io import paths
    paths.check_set_name(text, True)
    return set_folder(absolute(text))


def _refused(code, reason, folder):
    return OSError(code, "set can't be created: " + reason, folder)


def set_own_entries(folder):
    """The files and the folders that the set at the folder wrote itself, by the set
    layer's rule: two sorted lists of absolute paths; empty without a parameter file. The
    folder names the set as every call names one (SetApi::RealSetPath): a link at its name
    is followed to the set it leads to, whose entries are listed."""
    from ondrek.io import set as _set
    return _set._own_entries(_set._real_set(folder))


def linked_set(folder):
    """The target that write_set, append_to_set and write_particles work on for the set
    folder `folder`: the real set by the set layer's one rule for set names
    (SetApi::RealSetPath, the rule of the door every call passes and of the C++ creates and
    opens): the parent folders' links resolved, and a folder that links to a set's folder
    with a parameter file beside it that links to that set's parameter file, a linked
    folder without a parameter file beside it, and a parameter file that links to a set's
    beside no folder, name the linked set. Its real folder is the target, so that the set
    is replaced whole, its parameter file with its buffer files, and the links stay
    (moving the links would put the new buffers into the linked folder and leave its old
    parameter file there). A linked folder whose real folder has a parameter file of its
    own that the name's parameter file does not link to holds another set's files:
    FileExistsError, nothing changed."""
    real = _set_module()._real_set(folder)
    if os.path.islink(real):
        linked = os.path.realpath(real)
        if os.path.lexists(real + ".set") and os.path.lexists(linked + ".set"):
            raise _refused(errno.EEXIST, "the set folder is a link to the folder of the set %s, whose parameter "
                                         "file is not this set's; write to that set" % linked, folder)
    return real


def check_target(folder):
    """Refuses a target that write_set must not replace, with the system's error class:
    a file where the folder or its parameter file should be, a folder that is not a set
    and holds anything, or a set folder on another file system than its parameter file
    (a link to another file system), whose files cannot be moved beside it. Returns True
    when the target holds a set."""
    check_parents(folder)
    parameters = folder + ".set"
    if os.path.lexists(parameters) and not os.path.isfile(parameters):
        # Named by the entry in the way, which is kept: a folder is one (IsADirectoryError);
        # a pipe, a device, a socket or a link to nothing is no parameter file of a set
        # (FileExistsError). It is never opened (a pipe would wait for its other end).
        if os.path.isdir(parameters):
            raise OSError(errno.EISDIR, "set can't be created: %s is a folder, not the set's parameter file; it "
                                        "was kept and nothing was written" % parameters, parameters)
        raise OSError(errno.EEXIST, "set can't be created: %s is there but is not a file (%s), so it is not the "
                                    "set's parameter file; it was kept and nothing was written"
                      % (parameters, _kind_of_entry(parameters)), parameters)
    if os.path.lexists(folder) and not os.path.isdir(folder):
        raise _refused(errno.ENOTDIR, "a file of that name is in the way", folder)
    is_set = os.path.isfile(parameters)
    check_not_user_folder(folder, "write_set replaces sets only")
    if os.path.isdir(folder) and os.stat(folder).st_dev != os.stat(os.path.dirname(folder)).st_dev:
        raise _refused(errno.EXDEV, "the set folder is on another file system than %s (a link or a mount "
                                    "point); its files cannot be replaced by moves, nothing was changed"
                       % os.path.dirname(folder), folder)
    return is_set


def check_not_user_folder(folder, what):
    """Refuses (FileExistsError) a folder at the set's name that is not a set (no
    parameter file beside it) and holds anything: a set written there would overwrite the
    user's files that carry the names its type writes. An empty folder is taken."""
    if os.path.isfile(folder + ".set") or not os.path.isdir(folder):
        return
    entries = sorted(os.listdir(folder))
    if entries:
        shown = ", ".join(entries[:3]) + (", ..." if len(entries) > 3 else "")
        raise _refused(errno.EEXIST, "the folder is not a set and holds other files (%s); %s" % (shown, what),
                       folder)


def _kind_of_entry(path):
    """What the entry at the path is, in words, for a refusal that names it."""
    import stat
    try:
        mode = os.stat(path).st_mode
    except OSError:
        return "a link to nothing"
    if stat.S_ISFIFO(mode):
        return "a FIFO"
    if stat.S_ISSOCK(mode):
        return "a socket"
    if stat.S_ISCHR(mode) or stat.S_ISBLK(mode):
        return "a device"
    return "not a regular file"


def check_parents(folder):
    """Refuses, with the system's error class and before anything is made, a target
    below a file (NotADirectoryError) or below a folder that refuses new entries
    (PermissionError), where the set layer could only say that it failed."""
    ancestor = os.path.dirname(folder)
    while ancestor and not os.path.lexists(ancestor) and os.path.dirname(ancestor) != ancestor:
        ancestor = os.path.dirname(ancestor)
    if not os.path.lexists(ancestor):
        return
    if not os.path.isdir(ancestor):
        raise _refused(errno.ENOTDIR, "%s is not a folder" % ancestor, folder)
    if not os.path.lexists(folder) and not os.access(ancestor, os.W_OK | os.X_OK):
        raise _refused(errno.EACCES, "%s does not take new entries" % ancestor, folder)


def make_parents(folder):
    """Makes the missing folders above the target; returns them, outermost first, so
    that a failure can remove them again."""
    missing = []
    parent = os.path.dirname(folder)
    while parent and not os.path.lexists(parent):
        missing.append(parent)
        up = os.path.dirname(parent)
        if up == parent:
            break
        parent = up
    missing.reverse()
    try:
        for path in missing:
            os.mkdir(path)
    except OSError as error:
        remove_folders(missing)
        raise _refused(error.errno, "%s (%s)" % (error.strerror, error.filename), folder) from None
    return missing


def remove_folders(made):
    """Removes the folders that make_parents made, innermost first, where still empty."""
    for path in reversed(made):
        try:
            os.rmdir(path)
        except OSError:
            pass


# ---- The target's lock, the staging folder and the move: the set layer's ----

def _set_module():
    from ondrek.io import set as _set
    return _set


class TargetLock:
    """The lock of the calls on one target (the set layer's SetReplaceLock): a hidden file
    beside it, locked with flock (a killed holder's lock ends with it) and removed by the
    holder when it is done."""

    def __init__(self, folder):
        self._lock = _set_module()._TargetLock(folder)

    def acquire(self, wait):
        """True when locked; False when another call holds the lock and wait is false.
        Raises OSError when the lock file cannot be made."""
        return self._lock.acquire(wait)

    def release(self):
        self._lock.release()


def lock_target(folder):
    """Waits for the target's lock and settles what a killed call left there; the caller
    releases the lock. PermissionError (or the system's class) when the lock file cannot
    be made beside the target."""
    lock = TargetLock(folder)
    lock.acquire(True)
    try:
        recover(folder)
    except BaseException:
        lock.release()
        raise
    return lock


def recover(folder):
    """Finishes or undoes every move into place at the target that a killed call left;
    the caller holds the target's lock."""
    _set_module()._settle(folder)


def staging_folder(folder):
    """A new hidden folder beside the target, on its file system, for writing the set:
    the new set goes to its "new" folder under the target's name."""
    return _set_module()._staging_folder(folder)


def staged_set(work, folder):
    """Where the new set is written in the staging folder."""
    return _set_module()._staged_set(work, folder)


def move_into_place(work, folder):
    """Moves the set written at staged_set(work, folder) to the target by the set layer's
    move (journal, the old set's own entries out, the new set's in); on a failure every
    move made is undone and the error raised; the caller removes the staging folder."""
    _set_module()._move_into_place(work, folder)


def remove_staging(work):
    """Removes a staging folder whose move did not begin or was rolled back whole."""
    _set_module()._remove_staging(work)
