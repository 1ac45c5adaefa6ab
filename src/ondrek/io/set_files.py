"""Where write_set puts a set: the new set is written beside the target, in a hidden folder
of the target's parent, and moved into place only when every buffer is stored. Replacing a
set moves out only the set's own files (its parameter file and the buffer files that the
set layer names "B" + number), so a user's other files in the set folder stay; a folder
that is not a set and holds anything is refused. A failure at any step leaves the target
as it was before the call."""

import errno
import os
import re
import shutil
import tempfile

# The names that the set layer gives the buffer files of a set: "B", the buffer number
# (five digits or more), an optional suffix and an extension.
_BUFFER_FILE = re.compile(r"^B[0-9]{5,}[^/]*\.[A-Za-z0-9]+$")


def absolute(text):
    """The path made absolute against the working folder now, once, at the call."""
    return os.path.abspath(text)


def set_folder(text):
    """The folder of the set that an absolute path names: the path without a trailing
    separator and without the extension ".set"."""
    folder = text.rstrip("/") or "/"
    if folder.lower().endswith(".set") and not os.path.isdir(folder):
        folder = folder[:-4]
    return folder


def _refused(code, reason, folder):
    return OSError(code, "set can't be created: " + reason, folder)


def set_own_files(folder):
    """The top-level files of the set folder that belong to the set: its buffer files."""
    own = []
    for entry in os.scandir(folder):
        if _BUFFER_FILE.match(entry.name) and entry.is_file(follow_symlinks=False):
            own.append(entry.name)
    return sorted(own)


def check_target(folder):
    """Refuses a target that write_set must not replace, with the system's error class:
    a file where the folder or its parameter file should be, or a folder that is not a
    set and holds anything. Returns True when the target holds a set."""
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


def staging_folder(folder):
    """A new hidden folder beside the target, on its file system, for writing the set."""
    parent = os.path.dirname(folder)
    try:
        return tempfile.mkdtemp(prefix="." + os.path.basename(folder) + ".writing-", dir=parent)
    except OSError as error:
        raise _refused(error.errno, error.strerror, folder) from None


def move_into_place(staged, folder, work):
    """Moves the set written at `staged` (a folder and its parameter file beside it) to
    `folder`. An existing set's own files go to `work` first; the folder's other entries
    stay. On a failure every move made is undone and the error raised."""
    done = []

    def move(source, target):
        os.rename(source, target)
        done.append((source, target))

    parameters = folder + ".set"
    try:
        if os.path.lexists(parameters):
            move(parameters, os.path.join(work, "replaced.set"))
        if os.path.isdir(folder):
            replaced = os.path.join(work, "replaced")
            os.mkdir(replaced)
            for name in set_own_files(folder):
                move(os.path.join(folder, name), os.path.join(replaced, name))
            for name in sorted(os.listdir(staged)):
                target = os.path.join(folder, name)
                if os.path.lexists(target):
                    raise _refused(errno.EEXIST, "the new set's %s would replace a file that is not the set's" % name,
                                   folder)
                move(os.path.join(staged, name), target)
        else:
            move(staged, folder)
        move(staged + ".set", parameters)
    except BaseException:
        for source, target in reversed(done):
            try:
                os.rename(target, source)
            except OSError:
                pass
        raise


def remove_staging(work):
    shutil.rmtree(work, ignore_errors=True)
