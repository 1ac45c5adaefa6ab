"""Where write_set puts a set, and how it replaces one whole or not at all.

The new set is written beside the target, in a hidden staging folder of the target's
parent (".<name>.writing-XXXXXXXX"), and moved into place only when every buffer is
stored. Which files belong to a set is the set layer's rule (the names the set's type
writes: its parameter file, its buffer files, its side files, a multi set's sub sets);
replacing a set moves out exactly those, so a user's other files in the set folder stay
and nothing of the old set is read as part of the new one. A folder that is not a set
and holds anything is refused.

The move into place survives a kill at any moment. Before its first rename a journal in
the staging folder (written whole, then renamed into place) names the old set's own
entries and the new set's. The old set's entries move out (its parameter file first),
then the new set's move in (its parameter file last), so that the set layer finds at the
target the old set whole, no set, or the new set whole. Every call on the target
(write_set, read_set, is_multiset, append_to_set) first settles what a killed call left:
a staging folder without a journal held only the unfinished new set and goes; one whose
new entries all reached the target is finished (the replaced set goes); any other is
rolled back (the new set's entries go back, the old set's return). A rollback that cannot
put an entry back deletes nothing, keeps the staging folder and says where it is. Calls
on one target take turns through a lock file beside the target (removed again at the
end), so that no call settles the move of a writer that is still running."""

import errno
import fcntl
import json
import os
import re
import shutil
import tempfile

_JOURNAL = "journal"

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


def check_name(folder):
    """Refuses, with ValueError, a set name that the set layer would change: it drops
    blanks and dots at the end of a set's name, so that "shot " or "shot." would write the
    set "shot", which the caller did not name."""
    name = os.path.basename(folder)
    if name and name != name.rstrip(" ."):
        raise ValueError("set can't be created: a set's name can't end in a blank or a dot (%r), the set "
                         "layer would name it %r" % (name, name.rstrip(" .")))


def _refused(code, reason, folder):
    return OSError(code, "set can't be created: " + reason, folder)


def set_own_entries(folder):
    """The files and the folders that the set at the folder wrote itself, by the set
    layer's rule: two sorted lists of absolute paths; empty without a parameter file."""
    from ondrek.io import set as _set
    return _set._own_entries(folder)


def linked_set(folder):
    """The target that write_set and append_to_set work on for the set folder `folder`.
    A folder that is a link, with a parameter file beside it that links to the parameter
    file beside the linked folder, names the linked set: its real folder is the target, so
    that the set is replaced whole, its parameter file with its buffer files (moving the
    links would put the new buffers into the linked folder and leave its old parameter
    file there). A linked folder whose real folder has a parameter file of its own that the
    target's does not link to holds another set's files: FileExistsError, nothing changed.
    Any other folder is the target itself."""
    if not os.path.islink(folder):
        return folder
    real = os.path.realpath(folder)
    parameters = folder + ".set"
    if os.path.lexists(parameters) and os.path.realpath(parameters) == real + ".set":
        return real
    if os.path.lexists(parameters) and os.path.lexists(real + ".set"):
        raise _refused(errno.EEXIST, "the set folder is a link to the folder of the set %s, whose parameter "
                                     "file is not this set's; write to that set" % real, folder)
    return folder


def check_target(folder):
    """Refuses a target that write_set must not replace, with the system's error class:
    a file where the folder or its parameter file should be, a folder that is not a set
    and holds anything, or a set folder on another file system than its parameter file
    (a link to another file system), whose files cannot be moved beside it. Returns True
    when the target holds a set."""
    check_parents(folder)
    parameters = folder + ".set"
    if os.path.lexists(parameters) and not os.path.isfile(parameters):
        raise _refused(errno.EISDIR, "the set's parameter file %s is not a file" % parameters, folder)
    if os.path.lexists(folder) and not os.path.isdir(folder):
        raise _refused(errno.ENOTDIR, "a file of that name is in the way", folder)
    is_set = os.path.isfile(parameters)
    if not is_set and os.path.isdir(folder):
        entries = sorted(os.listdir(folder))
        if entries:
            shown = ", ".join(entries[:3]) + (", ..." if len(entries) > 3 else "")
            raise _refused(errno.EEXIST, "the folder is not a set and holds other files (%s); "
                                         "write_set replaces sets only" % shown, folder)
    if os.path.isdir(folder) and os.stat(folder).st_dev != os.stat(os.path.dirname(folder)).st_dev:
        raise _refused(errno.EXDEV, "the set folder is on another file system than %s (a link or a mount "
                                    "point); its files cannot be replaced by moves, nothing was changed"
                       % os.path.dirname(folder), folder)
    return is_set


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


# ---- The target's lock ----

class TargetLock:
    """The lock of the calls on one target: a hidden file beside it, locked with flock
    (a killed holder's lock ends with it) and removed by the holder when it is done."""

    def __init__(self, folder):
        self.path = os.path.join(os.path.dirname(folder), "." + os.path.basename(folder) + ".writing.lock")
        self._descriptor = None

    def acquire(self, wait):
        """True when locked; False when another call holds the lock and wait is false.
        Raises OSError when the lock file cannot be made."""
        while True:
            descriptor = os.open(self.path, os.O_RDONLY | os.O_CREAT | os.O_CLOEXEC, 0o644)
            try:
                fcntl.flock(descriptor, fcntl.LOCK_EX | (0 if wait else fcntl.LOCK_NB))
            except BlockingIOError:
                os.close(descriptor)
                return False
            except BaseException:
                os.close(descriptor)
                raise
            # The holder before may have removed the file after this call opened it: the
            # lock then is on a file nobody else finds.
            try:
                same = os.path.samestat(os.fstat(descriptor), os.stat(self.path))
            except FileNotFoundError:
                same = False
            if same:
                self._descriptor = descriptor
                return True
            os.close(descriptor)

    def release(self):
        if self._descriptor is None:
            return
        try:
            os.unlink(self.path)
        except OSError:
            pass
        os.close(self._descriptor)
        self._descriptor = None


def lock_target(folder):
    """Waits for the target's lock and settles what a killed call left there; the caller
    releases the lock. PermissionError (or the system's class) when the lock file cannot
    be made beside the target."""
    lock = TargetLock(folder)
    try:
        lock.acquire(True)
    except OSError as error:
        raise _refused(error.errno, "%s can't be made (%s)" % (lock.path, error.strerror), folder) from None
    try:
        recover(folder)
    except BaseException:
        lock.release()
        raise
    return lock


def settle_for_reading(folder):
    """Settles what a killed call left at the target before it is read, when the caller
    may change the target's folder and no other call is running on it; else nothing."""
    parent = os.path.dirname(folder)
    if not os.path.isdir(parent) or not os.access(parent, os.W_OK | os.X_OK):
        return
    lock = TargetLock(folder)
    try:
        if not lock.acquire(False):
            return
    except OSError:
        return
    try:
        recover(folder)
    finally:
        lock.release()


# ---- Staging, journal and the move ----

def staging_folder(folder):
    """A new hidden folder beside the target, on its file system, for writing the set:
    the new set goes to its "new" folder under the target's name."""
    parent = os.path.dirname(folder)
    try:
        work = tempfile.mkdtemp(prefix="." + os.path.basename(folder) + ".writing-", dir=parent)
    except OSError as error:
        raise _refused(error.errno, error.strerror, folder) from None
    os.mkdir(os.path.join(work, "new"))
    return work


def staged_set(work, folder):
    """Where the new set is written in the staging folder."""
    return os.path.join(work, "new", os.path.basename(folder))


def _staging_names(base):
    return re.compile(r"^\.%s\.(writing|replaced)-[a-z0-9_]{8}$" % re.escape(base))


def _sync_folder(path):
    descriptor = os.open(path, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        os.fsync(descriptor)
    finally:
        os.close(descriptor)


def _write_journal(work, content):
    """Writes the journal whole beside its place, synced, then renames it into place."""
    data = json.dumps(content, sort_keys=True).encode("utf-8")
    temporary = os.path.join(work, _JOURNAL + ".writing")
    descriptor = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC, 0o600)
    try:
        view = memoryview(data)
        while view:
            view = view[os.write(descriptor, view):]
        os.fsync(descriptor)
    finally:
        os.close(descriptor)
    os.rename(temporary, os.path.join(work, _JOURNAL))
    _sync_folder(work)


def _valid_entry(rel, base):
    parts = rel.split("/")
    if rel != os.path.normpath(rel) or os.path.isabs(rel) or ".." in parts or len(parts) > 2:
        return False
    if len(parts) == 2:
        return parts[0] == base and parts[1] not in ("", ".")
    return rel in (base, base + ".set", base + ".hidden")


def _read_journal(work, base):
    """The journal of a staging folder; None without one. OSError, with the staging
    folder kept, for a journal that does not read as one."""
    path = os.path.join(work, _JOURNAL)
    try:
        with open(path, "rb") as file:
            content = json.loads(file.read().decode("utf-8"))
    except FileNotFoundError:
        return None
    except (OSError, ValueError) as error:
        raise OSError(errno.EIO, "the move of a set into place was stopped and its journal %s can't be read "
                                 "(%s); nothing was changed, the old set's files that are not at the set "
                                 "are kept in %s" % (path, error, work), work) from None
    if not isinstance(content, dict):
        content = {}
    entries = (content.get("old"), content.get("new"))
    if content.get("target") != base or not all(
            isinstance(kind, list) and all(isinstance(rel, str) and _valid_entry(rel, base) for rel in kind)
            for kind in entries):
        raise OSError(errno.EIO, "the journal %s does not describe a move of the set %s; nothing was changed, "
                                 "the staging folder %s is kept" % (path, base, work), work)
    return content


def _finish(work):
    """Ends a move whose new set is in place: the staging folder, which holds the replaced
    set's files, is renamed as done and removed."""
    parent, name = os.path.split(work)
    done = os.path.join(parent, name.replace(".writing-", ".replaced-", 1))
    try:
        os.rename(work, done)
    except OSError:
        # Removed where it is: a staging folder none of whose new entries is left settles
        # as finished again, however much of it is gone.
        done = work
    shutil.rmtree(done, ignore_errors=True)


def _roll_back(work, journal):
    """Moves the new set's entries that reached the target back to the staging folder and
    the old set's entries back to the target, then removes the staging folder. An entry
    that cannot be put back stays where it is, nothing is deleted, and OSError names the
    staging folder that keeps it."""
    parent = os.path.dirname(work)
    failures = []
    for rel in reversed(journal["new"]):
        staged = os.path.join(work, "new", rel)
        placed = os.path.join(parent, rel)
        if not os.path.lexists(staged) and os.path.lexists(placed):
            try:
                os.rename(placed, staged)
            except OSError as error:
                failures.append((placed, error))
    for rel in journal["old"]:
        saved = os.path.join(work, "old", rel)
        placed = os.path.join(parent, rel)
        if os.path.lexists(saved):
            if os.path.lexists(placed):
                failures.append((placed, FileExistsError(errno.EEXIST, "in the way")))
                continue
            try:
                os.rename(saved, placed)
            except OSError as error:
                failures.append((placed, error))
    if failures:
        placed, error = failures[0]
        raise OSError(error.errno or errno.EIO,
                      "the set could not be put back as it was: %s (%s)%s; nothing was deleted, the old set's "
                      "files that are not back are kept in %s (the next call on the set tries again)"
                      % (placed, error.strerror or error, " and %d more" % (len(failures) - 1)
                         if len(failures) > 1 else "", work), work)
    shutil.rmtree(work)


def _settle(work, base):
    if not os.path.isdir(work):
        return
    if os.path.basename(work).startswith("." + base + ".replaced-"):
        shutil.rmtree(work, ignore_errors=True)
        return
    journal = _read_journal(work, base)
    if journal is None:
        # Stopped before the move began: only the unfinished new set is there.
        shutil.rmtree(work)
        return
    if not any(os.path.lexists(os.path.join(work, "new", rel)) for rel in journal["new"]):
        _finish(work)
    else:
        _roll_back(work, journal)


def recover(folder):
    """Finishes or undoes every move into place at the target that a killed call left;
    the caller holds the target's lock."""
    parent, base = os.path.split(folder)
    names = _staging_names(base)
    try:
        entries = sorted(os.listdir(parent))
    except OSError:
        return
    for name in entries:
        if names.match(name):
            _settle(os.path.join(parent, name), base)


def move_into_place(work, folder):
    """Moves the set written at staged_set(work, folder) (a folder and its parameter file
    beside it) to the target; an existing set's own entries move to the staging folder
    first, the folder's other entries stay. A new entry that would replace an entry that
    is not the old set's is refused before anything moves. On a failure every move made
    is undone and the error raised; the caller removes the staging folder afterwards."""
    parent, base = os.path.split(folder)
    new_root = os.path.join(work, "new")
    if os.path.isdir(folder):
        new = [base + "/" + name for name in sorted(os.listdir(os.path.join(new_root, base)))]
    else:
        new = [base]
    new.append(base + ".set")
    old = []
    if os.path.isfile(folder + ".set"):
        files, folders = set_own_entries(folder)
        inside = [os.path.relpath(path, parent) for path in files + folders]
        beside = [rel for rel in (base + ".set", base + ".hidden") if rel in inside]
        old = beside + sorted(rel for rel in inside if rel not in beside and _valid_entry(rel, base))
    kept = set(old)
    for rel in new:
        if rel not in kept and os.path.lexists(os.path.join(parent, rel)):
            raise _refused(errno.EEXIST, "the new set's %s would replace a file that is not the set's" % rel, folder)
    os.makedirs(os.path.join(work, "old", base))
    journal = {"target": base, "old": old, "new": new}
    _write_journal(work, journal)
    step = 0
    try:
        for source, target in ([(os.path.join(parent, rel), os.path.join(work, "old", rel)) for rel in old] +
                               [(os.path.join(new_root, rel), os.path.join(parent, rel)) for rel in new]):
            step += 1
            if _step_hook is not None:
                _step_hook(step)
            os.rename(source, target)
    except BaseException:
        _roll_back(work, journal)
        raise
    _finish(work)


def remove_staging(work):
    """Removes a staging folder whose move did not begin or was rolled back whole."""
    if os.path.isdir(work) and not os.path.lexists(os.path.join(work, _JOURNAL)):
        shutil.rmtree(work, ignore_errors=True)
