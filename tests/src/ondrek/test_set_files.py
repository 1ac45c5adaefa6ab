"""Replacing a set with write_set: which files are the set's (the set layer's rule), the
move into place stopped by a kill at any moment and settled by the next call, and sets
that cannot be read or written by the account that asks."""

import errno
import hashlib
import json
import os
import random
import re
import signal
import stat
import subprocess
import sys
import time

import numpy as np
import pytest

import core_probe
from ondrek.io import BadFileError, paths, set_files
from conftest import nobody_child
from ondrek.io.lector import lector
from ondrek.io.scribe import scribe
from ondrek.io.set import append_to_set, is_multiset, read_set, write_set


def words(seed, shape=(2, 3)):
    return (np.arange(np.prod(shape), dtype=np.uint16).reshape(shape) * 3 + seed).astype(np.uint16)


def pixels(buffer):
    return buffer.frames[0].components["PIXEL"][0]


def tree(root):
    """Every entry below root: files with the SHA-1 of their bytes, folders, links with
    their targets (never followed)."""
    found = {}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            key = os.path.relpath(path, root)
            if os.path.islink(path):
                found[key] = "-> " + os.readlink(path)
            elif os.path.isdir(path):
                found[key + "/"] = None
            else:
                with open(path, "rb") as file:
                    found[key] = hashlib.sha1(file.read()).hexdigest()
    return found


def without_set_time(entries, root):
    """The tree with the time line and the comment line of each parameter file left out
    (they record when and where the set was written)."""
    result = dict(entries)
    for key in entries:
        if key.endswith(".set") and result[key] is not None and not result[key].startswith("->"):
            with open(os.path.join(root, key), "rb") as file:
                lines = [line for line in file.read().split(b"\n")
                         if not line.startswith(b"SetTime") and not line.startswith(b"//")]
            result[key] = hashlib.sha1(b"\n".join(lines)).hexdigest()
    return result


USER_FILES = {
    "B00001.im7.orig": b"a copy of the first buffer",
    "B00099_export.tif": b"an exported picture",
    "B00001_user-calibration.txt": b"calibration notes",
    "B12345.xml": b"<mine/>",
    "notes.txt": b"my notes",
    "sub/B00001.im7": b"a file in a sub-folder",
    "sub/Settings_Acquisition.xml": b"<not the set's/>",
}

SIDE_FILES = {
    "AnalogData.im7": b"traces of the old recording",
    "Settings_Acquisition.xml": b"<settings/>",
    "Settings_ProcessingTime_{a-b}.xml": b"<time/>",
    "Settings.PlotCalc.xml": b"<plot/>",
}


def put(folder, files):
    for name, content in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as file:
            file.write(content)


# --- Which files are the set's ----------------------------------------------------------

OWN_FILES = [
    # name, user files beside the set's, files put there by hand that the set's reader
    # reads as buffers (and so are the set's own: they go with the old set)
    ("user files that look like buffer files", USER_FILES, {}),
    ("buffer files of other spellings", USER_FILES, {"B1.im7": b"old style", "B7.im7": b"by hand",
                                                      "b0002.IM7": b"lower case"}),
]


@pytest.mark.parametrize("name, user, read", OWN_FILES, ids=[c[0] for c in OWN_FILES])
def test_replacing_a_set_replaces_its_own_files_and_keeps_every_other(tmp_path, name, user, read):
    target = str(tmp_path / "shot")
    write_set([words(1), words(2), words(3)], target)
    put(target, SIDE_FILES)
    put(target, user)
    put(target, read)
    put(str(tmp_path), {"shot.hidden": b"job", "other.txt": b"beside"})
    assert core_probe.core_has_traces(target)
    before = tree(str(tmp_path))

    write_set([words(7)], target)
    after = tree(str(tmp_path))
    kept = {key: value for key, value in before.items()
            if key.startswith("shot/") and key[5:] in user or key in ("shot/sub/", "other.txt")}
    expected = sorted(list(kept) + ["shot/", "shot/B00001.im7", "shot.set"])
    assert sorted(after) == expected
    for key, value in kept.items():
        assert after[key] == value, key
    # Nothing of the old set is read as the new set's: no traces, one buffer.
    assert not core_probe.core_has_traces(target)
    result = read_set(target)
    assert len(result) == 1
    assert (pixels(result[0]) == words(7)).all()
    assert [(pixels(b) == words(7)).all() for b in core_probe.core_view(target)[1]] == [True]


def test_a_buffer_file_that_goes_missing_is_named(tmp_path):
    """A buffer file that is gone (before the set was opened or after) is read as missing:
    FileNotFoundError naming the file, and the buffers after it keep their indices."""
    target = str(tmp_path / "shot")
    write_set([words(k) for k in range(1, 5)], target)
    opened = read_set(target)
    os.unlink(os.path.join(target, "B00002.im7"))
    reopened = read_set(target)
    assert len(opened) == len(reopened) == 4
    for s in (opened, reopened):
        with pytest.raises(FileNotFoundError) as raised:
            s[1]
        assert raised.value.filename == os.path.join(target, "B00002.im7")
        assert [int(pixels(s[i])[0, 0]) for i in (0, 2, 3)] == [1, 3, 4]


@pytest.mark.parametrize("call", ["write_set", "append_to_set"])
def test_a_set_with_a_buffer_file_by_hand_reads_exactly_what_was_written(tmp_path, call):
    """Over a set of five buffers with a user's "B7.im7": write_set takes it with the old set
    (the set reads exactly the new buffers), an append keeps it as buffer 7 and goes after
    it; the user's other files stay."""
    target = str(tmp_path / "shot")
    write_set([words(k) for k in range(1, 6)], target)
    with open(os.path.join(target, "B00002.im7"), "rb") as file:
        put(target, {"B7.im7": file.read(), "notes.txt": b"notes"})
    if call == "write_set":
        write_set([words(11), words(12)], target)
        expected = {0: 11, 1: 12}
    else:
        append_to_set(words(9), target)
        expected = {0: 1, 1: 2, 2: 3, 3: 4, 4: 5, 6: 2, 7: 9}
    result = read_set(target)
    assert len(result) == max(expected) + 1
    assert {i: int(pixels(result[i])[0, 0]) for i in expected} == expected
    assert os.path.exists(os.path.join(target, "B7.im7")) == (call == "append_to_set")
    with open(os.path.join(target, "notes.txt"), "rb") as file:
        assert file.read() == b"notes"


def test_a_buffer_file_put_there_by_hand_goes_with_the_old_set(tmp_path):
    """A user's "B7.im7" in the folder of a set of five buffers is read as buffer 7, so it
    is the set's: write_set of three buffers replaces it with the old set, and the new set
    reads exactly the three; the user's other files stay byte for byte."""
    target = str(tmp_path / "shot")
    write_set([words(k) for k in range(1, 6)], target)
    with open(os.path.join(target, "B00002.im7"), "rb") as file:
        put(target, {"B7.im7": file.read(), "B7.im7.orig": b"mine", "notes.txt": b"notes"})
    assert len(read_set(target)) == 7
    assert "%s/B7.im7" % target in set_files.set_own_entries(target)[0]
    before = tree(str(tmp_path))

    write_set([words(11), words(12), words(13)], target)
    after = tree(str(tmp_path))
    assert "shot/B7.im7" not in after
    for kept in ("shot/B7.im7.orig", "shot/notes.txt"):
        assert after[kept] == before[kept]
    result = read_set(target)
    assert [int(pixels(b)[0, 0]) for b in result] == [11, 12, 13]
    assert sorted(os.listdir(target)) == ["B00001.im7", "B00002.im7", "B00003.im7", "B7.im7.orig", "notes.txt"]


@pytest.mark.parametrize("by_hand", ["B7.im7", "b7.IM7", "B00007_Left.im7", "B 7.im7"])
def test_an_append_after_a_buffer_file_put_there_by_hand_comes_after_it(tmp_path, by_hand):
    """A buffer file put into a set's folder by hand is read as its number, so an append
    comes after it and writes over no file. The set's view is one: every buffer is read at
    the index of its number, len() reaches the highest, the gap before the file by hand is
    read as the missing file it is (named), and the appended buffer is the last."""
    target = str(tmp_path / "shot")
    write_set([words(k) for k in range(1, 6)], target)
    with open(os.path.join(target, "B00002.im7"), "rb") as file:
        put(target, {by_hand: file.read(), "notes.txt": b"notes"})
    before = tree(str(tmp_path))
    listed = read_set(target)
    assert len(listed) == 7
    assert [int(pixels(listed[i])[0, 0]) for i in (0, 1, 2, 3, 4, 6)] == [1, 2, 3, 4, 5, 2]
    for gap in (lambda: listed[5], lambda: listed[-2], lambda: list(listed)):
        with pytest.raises(FileNotFoundError) as raised:
            gap()
        assert raised.value.filename == os.path.join(target, "B00006.im7")
        # Buffers count from 0, files from 1: the text names the buffer and its file.
        assert "buffer 5 (file B00006.im7) doesn't exist" in str(raised.value), str(raised.value)

    append_to_set(words(9), target)
    after = tree(str(tmp_path))
    for name, value in before.items():
        assert after.get(name) == value, name
    assert sorted(set(after) - set(before)) == ["shot/B00008.im7"]
    result = read_set(target)
    assert len(result) == 8
    assert [int(pixels(result[i])[0, 0]) for i in (0, 1, 2, 3, 4, 6, 7)] == [1, 2, 3, 4, 5, 2, 9]
    assert int(pixels(result[-1])[0, 0]) == 9
    assert [int(pixels(b)[0, 0]) for b in result[6:]] == [2, 9]


def test_a_recording_is_replaced_without_the_users_files_named_after_its_streams(tmp_path):
    """A recording owns the exact names its writers make from its stream prefixes; a user's
    file that only begins with a prefix ("Frame0.png", "Frame0-export.tif") stays when
    write_set replaces the recording, and the new set reads exactly what was written."""
    target = str(tmp_path / "rec")
    core_probe.stream_set(target, 2, 4, 3)
    prefixes = sorted({name[:-len("-0.ims")] for name in os.listdir(target) if name.endswith("-0.ims")})
    assert prefixes
    user = {}
    for prefix in prefixes:
        # "-2.ims" and "-9.ims" are spelled as frame-data files, but no stream's table names them.
        for tail in (".png", "-export.tif", "-export.csv", ".bak", ".attr.orig", ".txt", ".csv", "-2.ims", "-9.ims"):
            user[prefix + tail] = ("%s%s of the user's" % (prefix, tail)).encode()
    put(target, user)
    own, _ = set_files.set_own_entries(target)
    assert not [path for path in own if os.path.basename(path) in user]
    before = tree(str(tmp_path))

    write_set([words(4), words(5)], target)
    after = tree(str(tmp_path))
    for name in user:
        assert after.get("rec/" + name) == before["rec/" + name], name
    assert sorted(os.listdir(target)) == sorted(["B00001.im7", "B00002.im7"] + list(user))
    assert [int(pixels(b)[0, 0]) for b in read_set(target)] == [4, 5]


def test_a_buffer_that_does_not_load_is_named(tmp_path):
    target = str(tmp_path / "shot")
    write_set([words(1)], target)
    put(target, {"B2.im7": b"not a buffer file"})
    result = read_set(target)
    assert len(result) == 2
    with pytest.raises(Exception) as raised:
        result[1]
    assert os.path.join(target, "B2.im7") in str(raised.value)


def test_the_own_files_rule_is_the_set_layers(tmp_path):
    target = str(tmp_path / "shot")
    write_set([words(1), words(2)], target)
    put(target, SIDE_FILES)
    put(target, USER_FILES)
    files, folders = set_files.set_own_entries(target)
    names = sorted(os.path.relpath(path, str(tmp_path)) for path in files)
    assert names == ["shot.set", "shot/AnalogData.im7", "shot/B00001.im7", "shot/B00002.im7",
                     "shot/Settings.PlotCalc.xml", "shot/Settings_Acquisition.xml",
                     "shot/Settings_ProcessingTime_{a-b}.xml"]
    assert folders == []
    assert set_files.set_own_entries(str(tmp_path / "missing")) == ([], [])


def _native(root):
    write_set([words(1), words(2)], os.path.join(root, "shot"))
    put(os.path.join(root, "shot"), SIDE_FILES)
    return "shot"


def _multi(root):
    core_probe.multi_set(os.path.join(root, "loop"), [1, 1])
    return "loop"


def _recording(root):
    core_probe.stream_set(os.path.join(root, "rec"), 2, 4, 3)
    return "rec"


def _sub_set_parameters(root, name):
    own, _ = set_files.set_own_entries(os.path.join(root, name))
    return sorted(os.path.relpath(path, root) for path in own if path.endswith(".set") and "/" in
                  os.path.relpath(path, root))[0]


def _stream_file(root, name, tail):
    prefix = sorted(entry[:-len("-0.ims")] for entry in os.listdir(os.path.join(root, name))
                    if entry.endswith("-0.ims"))[0]
    return os.path.join(name, prefix + tail)


SCRIBE_INTO_SETS = [
    # what scribe is asked to write, the set made first, the file (relative), whether it is
    # one of the set's own files that scribe must leave to the set's calls
    ("a set's parameter file", _native, lambda root, name: name + ".set", True),
    ("a native set's side file", _native, lambda root, name: os.path.join(name, "AnalogData.im7"), True),
    ("a native set's side file not there yet", lambda root: write_set([words(1)], os.path.join(root, "s")) or "s",
     lambda root, name: os.path.join(name, "AnalogData.im7"), True),
    ("a sub set's parameter file in a multi set", _multi, _sub_set_parameters, True),
    ("a multi set's parameter file", _multi, lambda root, name: name + ".set", True),
    ("a recording's dark image", _recording, lambda root, name: _stream_file(root, name, "-dark.im7"), True),
    ("a recording's parameter file", _recording, lambda root, name: name + ".set", True),
    ("a new buffer file of a native set", _native, lambda root, name: os.path.join(name, "B00003.im7"), False),
    ("a buffer file of a native set", _native, lambda root, name: os.path.join(name, "B00001.im7"), False),
    ("a user's file in a set's folder", _native, lambda root, name: os.path.join(name, "notes.im7"), False),
    ("a user's file in a recording's folder", _recording, lambda root, name: os.path.join(name, "B00001.im7"),
     False),
    ("a file beside a set", _native, lambda root, name: name + "-copy.im7", False),
]


@pytest.mark.parametrize("name, make, file, own", SCRIBE_INTO_SETS, ids=[c[0] for c in SCRIBE_INTO_SETS])
def test_scribe_leaves_a_sets_own_files_to_the_set(tmp_path, name, make, file, own):
    """scribe writes a buffer file: a set's parameter file, or a file the set's reader reads
    as its own by the set layer's rule (other than a native set's buffer files), is no such
    file and is refused with FileExistsError naming it and the set, before anything is
    written. A native set's buffer files, new or there, and a user's files in or beside a
    set are written as before."""
    root = str(tmp_path)
    made = make(root)
    path = os.path.join(root, file(root, made))
    before = tree(root)
    written = np.full((2, 3), 9, np.uint16)
    if own:
        with pytest.raises(FileExistsError) as raised:
            scribe(written, path)
        assert raised.value.errno == errno.EEXIST
        assert raised.value.filename == path
        assert os.path.join(root, made) in str(raised.value)
        assert tree(root) == before
        return
    scribe(written, path)
    assert (pixels(lector(path)) == written).all()
    after = tree(root)
    assert sorted(key for key in set(before) | set(after) if before.get(key) != after.get(key)) == [file(root, made)]


def test_a_multi_set_is_replaced_with_its_sub_sets(tmp_path):
    target = str(tmp_path / "loop")
    core_probe.multi_set(target, [2, 1])
    assert is_multiset(target)
    put(target, {"notes.txt": b"mine"})
    files, folders = set_files.set_own_entries(target)
    assert len(folders) == 2
    write_set([words(3)], target)
    assert sorted(os.listdir(target)) == ["B00001.im7", "notes.txt"]
    assert not is_multiset(target) and len(read_set(target)) == 1


SUB_SET_USER_FILES = [
    # name, the user's entries in the first sub set's folder
    ("a user's file", {"Sub1/notes.txt": b"inside a sub set"}),
    ("a copy of a buffer file and a folder", {"Sub1/B00001.im7.orig": b"copy", "Sub1/deeper/x": b"y"}),
]


@pytest.mark.parametrize("name, user", SUB_SET_USER_FILES, ids=[c[0] for c in SUB_SET_USER_FILES])
def test_a_sub_set_holding_a_users_files_is_kept_whole(tmp_path, name, user):
    """Replacing a multi set takes its sub sets with it, but a sub set whose folder holds a
    user's files stays, whole and byte for byte, with the user's files; the new set does
    not read it."""
    target = str(tmp_path / "loop")
    core_probe.multi_set(target, [2, 1])
    put(target, user)
    before = tree(str(tmp_path))
    write_set([words(3)], target)
    after = tree(str(tmp_path))
    kept = {key: value for key, value in before.items() if key.startswith("loop/Sub1")}
    assert {key: after.get(key) for key in kept} == kept
    assert not [key for key in after if key.startswith("loop/Sub2") or key == "loop/RecLoopData.xml"]
    assert not is_multiset(target)
    assert [int(pixels(b)[0, 0]) for b in read_set(target)] == [3]
    assert len(read_set(str(tmp_path / "loop" / "Sub1"))) == 2


# --- Kills --------------------------------------------------------------------------------

BUFFERS = 50


def inputs(seed):
    return [words(seed + i, (2, 2)) for i in range(BUFFERS)]


def killed_write(target, seed, step=None, delay=None):
    """write_set in a forked child, stopped by SIGKILL at a rename step of the move into
    place or after a delay; the child's exit status."""
    pid = os.fork()
    if pid == 0:
        try:
            if step is not None:
                def stop(at):
                    if at == step:
                        os.kill(os.getpid(), signal.SIGKILL)
                set_files._step_hook = stop
            write_set(inputs(seed), target, compress=False)
        finally:
            os._exit(0)
    if delay is not None:
        time.sleep(delay)
        os.kill(pid, signal.SIGKILL)
    return os.waitpid(pid, 0)[1]


def reference(root, seed):
    """The tree of the set that write_set makes of the input, without its time."""
    folder = os.path.join(root, "reference-%d" % seed)
    os.makedirs(folder)
    write_set(inputs(seed), os.path.join(folder, "shot"), compress=False)
    return without_set_time(tree(folder), folder)


def set_part(entries):
    return {key: value for key, value in entries.items() if key == "shot.set" or
            (key.startswith("shot/") and re.match(r"^shot/B\d{5}\.im7$", key))}


def test_a_write_killed_at_any_moment_leaves_the_old_or_the_new_set_whole(quick_folder):
    tmp_path = quick_folder
    root = str(tmp_path / "work")
    os.makedirs(root)
    target = os.path.join(root, "shot")
    sets = {0: reference(str(tmp_path), 0), 100: reference(str(tmp_path), 100)}
    write_set(inputs(0), target, compress=False)
    put(target, USER_FILES)
    put(target, SIDE_FILES)
    put(root, {"beside.txt": b"beside"})
    users = {key: value for key, value in tree(root).items()
             if key == "beside.txt" or key.startswith("shot/") and key[5:] in USER_FILES or key == "shot/sub/"}

    # The first replacement also moves out the side files; the renames of the ones after
    # it: the old set's entries out (its parameter file first), the new set's in (its
    # parameter file last).
    write_set(inputs(100), target, compress=False)
    steps = []
    set_files._step_hook = steps.append
    try:
        started = time.monotonic()
        write_set(inputs(0), target, compress=False)
        duration = time.monotonic() - started
    finally:
        set_files._step_hook = None
    current = 0
    count = len(steps)
    assert steps == list(range(1, 2 * (BUFFERS + 1) + 1))

    # A kill before each kind of rename and at each boundary between kinds, and at every
    # fourth of the runs of like renames between; then kills at random moments.
    rng = random.Random(89)
    chosen = set(range(1, 5)) | set(range(BUFFERS - 1, BUFFERS + 5)) | set(range(count - 3, count + 1))
    chosen |= set(range(1, count + 1, 4))
    moments = [("step", step) for step in sorted(chosen)]
    moments += [("delay", rng.uniform(0, duration * 1.5)) for _ in range(25)]
    outcomes = {"old": 0, "new": 0}
    for number, (kind, value) in enumerate(moments):
        wanted = 0 if current == 100 else 100
        status = killed_write(target, wanted, **{kind: value})
        # The next call settles what the kill left, then the target is one set, whole.
        result = read_set(target)
        now = tree(root)
        leftovers = [name for name in os.listdir(root) if name.startswith(".")]
        assert leftovers == [], (kind, value, leftovers)
        for key, digest in users.items():
            assert now.get(key) == digest, (kind, value, key)
        found = set_part(without_set_time(now, root))
        if kind == "step" or found != set_part(sets[wanted]):
            # Killed before a rename of the move, the write is undone.
            assert found == set_part(sets[current]), (kind, value, status)
            outcomes["old"] += 1
        else:
            current = wanted
            outcomes["new"] += 1
        assert len(result) == BUFFERS
        if number % 8 == 0:
            assert len(core_probe.core_view(target)[1]) == BUFFERS
    assert outcomes["old"] >= len(chosen)
    # Not stopped, the child replaces the set.
    wanted = 0 if current == 100 else 100
    assert killed_write(target, wanted) == 0
    assert set_part(without_set_time(tree(root), root)) == set_part(sets[wanted])


def test_a_running_write_is_not_settled_by_another_call(tmp_path):
    target = str(tmp_path / "shot")
    write_set([words(1)], target)
    staging = str(tmp_path / ".shot.writing")
    os.makedirs(os.path.join(staging, "new", "shot"))
    os.chmod(staging, 0o700)
    lock = set_files.TargetLock(target)
    assert lock.acquire(False)
    try:
        assert len(read_set(target)) == 1
        assert os.path.isdir(staging)
    finally:
        lock.release()
    # A folder at the staging name without a journal of the library is not taken for a
    # write of its own: it is kept, and the set still reads.
    assert len(read_set(target)) == 1
    assert os.path.isdir(staging)
    assert sorted(os.listdir(str(tmp_path))) == [".shot.writing", "shot", "shot.set"]


USERS_ENTRIES = [
    # name, the name beside the set, the kind of the user's entry there
    ("folder at the staging name", ".shot.writing", "folder"),
    ("empty folder at the staging name", ".shot.writing", "empty folder"),
    ("file at the staging name", ".shot.writing", "file"),
    ("link at the staging name", ".shot.writing", "link"),
    ("folder at the lock name", ".shot.writing.lock", "folder"),
    ("file at the lock name", ".shot.writing.lock", "file"),
    ("empty file at the lock name", ".shot.writing.lock", "empty file"),
    ("link at the lock name", ".shot.writing.lock", "link"),
]


@pytest.mark.parametrize("name, at, kind", USERS_ENTRIES, ids=[c[0] for c in USERS_ENTRIES])
@pytest.mark.parametrize("call", ["write_set", "append_to_set"])
def test_a_users_entry_at_a_staging_or_lock_name_does_not_block_the_set(tmp_path, name, at, kind, call):
    target = str(tmp_path / "shot")
    write_set([words(1)], target)
    put(str(tmp_path / "outside"), {"mine.txt": b"mine"})
    entry = str(tmp_path / at)
    if kind == "folder":
        put(entry, {"mine.txt": b"mine"})
    elif kind == "empty folder":
        os.mkdir(entry, 0o700)
    elif kind == "link":
        os.symlink(str(tmp_path / "outside"), entry)
    else:
        with open(entry, "wb") as file:
            file.write(b"" if kind == "empty file" else b"mine")
    users = {key: value for key, value in tree(str(tmp_path)).items()
             if key.startswith(at) or key.startswith("outside")}
    if call == "write_set":
        write_set([words(8)], target)
        expected = [8]
    else:
        append_to_set(words(9), target)
        expected = [1, 9]
    assert [int(pixels(b)[0, 0]) for b in read_set(target)] == expected
    after = tree(str(tmp_path))
    assert {key: after.get(key) for key in users} == users
    assert sorted(name for name in os.listdir(str(tmp_path)) if name.startswith(".")) == [at]


def stopped_move(tmp_path, moved_old, moved_new):
    """A target as a move into place left it when its process was killed after moving
    moved_old of the old set's entries out (its parameter file first, then its two buffer
    files) and moved_new of the new set's in (its buffer file, then its parameter file)."""
    target = str(tmp_path / "shot")
    write_set([words(1), words(2)], target)
    put(target, {"notes.txt": b"mine"})
    before = tree(str(tmp_path))
    step = moved_old + moved_new + 1
    pid = os.fork()
    if pid == 0:
        try:
            def stop(at):
                if at == step:
                    os.kill(os.getpid(), signal.SIGKILL)
            set_files._step_hook = stop
            write_set([words(5)], target)
        finally:
            os._exit(0)
    assert os.waitpid(pid, 0)[1] == signal.SIGKILL
    staging = str(tmp_path / ".shot.writing")
    return target, staging, before


SETTLED = [
    # name, old entries moved out, new entries moved in, set that the call finds
    ("nothing moved", 0, 0, [1, 2]),
    ("parameter file out", 1, 0, [1, 2]),
    ("old set out", 3, 0, [1, 2]),
    ("first new buffer in", 3, 1, [1, 2]),
]


@pytest.mark.parametrize("name, moved_old, moved_new, found", SETTLED, ids=[c[0] for c in SETTLED])
@pytest.mark.parametrize("call", ["read_set", "write_set", "append_to_set", "lector", "scribe"])
def test_the_next_call_settles_a_stopped_move(tmp_path, name, moved_old, moved_new, found, call):
    target, staging, before = stopped_move(tmp_path, moved_old, moved_new)
    # A buffer file read or written directly in the set's folder meets the set as the set's
    # own calls do: what the kill left is settled first.
    first_file = os.path.join(target, "B00001.im7")
    if call == "read_set":
        assert [int(pixels(b)[0, 0]) for b in read_set(target)] == found
    elif call == "lector":
        assert int(pixels(lector(first_file))[0, 0]) == found[0]
    elif call == "scribe":
        scribe(words(9), first_file)
        assert [int(pixels(b)[0, 0]) for b in read_set(target)] == [9] + found[1:]
    elif call == "append_to_set":
        append_to_set(words(9), target)
        assert [int(pixels(b)[0, 0]) for b in read_set(target)] == found + [9]
    else:
        write_set([words(8)], target)
        assert [int(pixels(b)[0, 0]) for b in read_set(target)] == [8]
    assert sorted(os.listdir(str(tmp_path))) == ["shot", "shot.set"]
    assert (tmp_path / "shot" / "notes.txt").read_bytes() == b"mine"
    if call in ("read_set", "lector") and found == [1, 2]:
        assert tree(str(tmp_path)) == before


def test_a_rollback_that_cannot_put_a_file_back_deletes_nothing_and_says_where(tmp_path):
    target, staging, before = stopped_move(tmp_path, 3, 1)
    # A file took the place of one of the old set's buffer files.
    put(target, {"B00002.im7": b"in the way"})
    for call in range(2):
        with pytest.raises(FileExistsError) as raised:
            read_set(target)
        assert staging in str(raised.value)
        assert str(tmp_path / "shot" / "B00002.im7") in str(raised.value)
        # Nothing is deleted: the file in the way, the user's file and the old set's
        # parameter file stay, the staging folder with the old buffer file is kept.
        assert (tmp_path / "shot" / "B00002.im7").read_bytes() == b"in the way"
        assert (tmp_path / "shot" / "notes.txt").read_bytes() == b"mine"
        assert tree(str(tmp_path / "shot"))["B00001.im7"] == before["shot/B00001.im7"]
        assert os.path.isfile(str(tmp_path / "shot.set"))
        assert os.path.isdir(staging)


def test_a_set_folder_on_another_file_system_is_refused_before_anything_moves(tmp_path):
    other = "/dev/shm"
    if not os.path.isdir(other) or os.stat(other).st_dev == os.stat(str(tmp_path)).st_dev:
        pytest.skip("no second file system at hand")
    import tempfile
    elsewhere = tempfile.mkdtemp(prefix="ondrek-exdev", dir=other)
    try:
        write_set([words(1), words(2)], os.path.join(elsewhere, "shot"))
        import shutil
        shutil.move(os.path.join(elsewhere, "shot.set"), str(tmp_path / "shot.set"))
        os.symlink(os.path.join(elsewhere, "shot"), str(tmp_path / "shot"))
        target = str(tmp_path / "shot")
        assert len(read_set(target)) == 2
        before = (tree(str(tmp_path)), tree(elsewhere))
        with pytest.raises(OSError) as raised:
            write_set([words(5)], target)
        assert raised.value.errno == errno.EXDEV
        assert "another file system" in str(raised.value)
        assert (tree(str(tmp_path)), tree(elsewhere)) == before
        assert [int(pixels(b)[0, 0]) for b in read_set(target)] == [1, 2]
    finally:
        import shutil
        shutil.rmtree(elsewhere)


# --- Sets the account may not read or write ----------------------------------------------

REFUSED = """
import os, sys
import numpy as np
from ondrek.io import BadFileError
from ondrek.io.set import append_to_set, read_set
target = sys.argv[1]
calls = [("read_set", lambda: read_set(target)),
         ("append_to_set", lambda: append_to_set(np.zeros((2, 3), np.uint16), target))]
for name, call in calls:
    try:
        call()
        print(name, "no error")
    except Exception as error:
        print(name, type(error).__name__, sys.argv[2] in str(error))
"""

REFUSALS = [
    # name, mode of the set folder, mode of the parameter file, errors of read_set and
    # append_to_set (None: no error), entry the errors name
    ("unreadable set folder", 0o700, 0o644, ["PermissionError", "PermissionError"], "shot"),
    ("unreadable parameter file", 0o755, 0o600, ["PermissionError", "PermissionError"], "shot.set"),
    ("unwritable set", 0o755, 0o644, [None, "PermissionError"], "shot"),
]


@pytest.fixture
def shared_folder():
    """A folder that the unprivileged account can reach."""
    import shutil
    import tempfile
    folder = tempfile.mkdtemp(prefix="ondrek-refused")
    os.chmod(folder, 0o755)
    yield folder
    shutil.rmtree(folder)


@pytest.mark.parametrize("name, folder_mode, file_mode, errors, named", REFUSALS, ids=[c[0] for c in REFUSALS])
def test_sets_the_account_may_not_read_or_write(shared_folder, name, folder_mode, file_mode, errors, named):
    prelude, environment = nobody_child()
    target = os.path.join(shared_folder, "shot")
    write_set([words(i) for i in range(5)], target)
    os.chmod(target, folder_mode)
    os.chmod(target + ".set", file_mode)
    before = tree(shared_folder)
    code = prelude + REFUSED
    result = subprocess.run([sys.executable, "-c", code, target, os.path.join(shared_folder, named)],
                            capture_output=True, text=True, timeout=60, cwd="/", env=environment)
    assert result.returncode == 0, result.stderr
    expected = [call + (" no error" if error is None else " %s True" % error)
                for call, error in zip(["read_set", "append_to_set"], errors)]
    assert result.stdout.splitlines() == expected
    assert tree(shared_folder) == before
    assert len(read_set(target)) == 5


def test_the_account_appends_to_its_set_in_a_folder_it_may_not_change(shared_folder):
    """Appending stores a buffer in the set's folder only: a set of the account's own in a
    folder that takes no new entries from it (no lock file can be made beside the set)
    takes the buffer, and nothing but the new buffer file appears."""
    prelude, environment = nobody_child()
    import pwd
    nobody = pwd.getpwnam("nobody")
    target = os.path.join(shared_folder, "shot")
    write_set([words(i) for i in range(3)], target)
    for path in [target, target + ".set"] + [os.path.join(target, name) for name in os.listdir(target)]:
        os.chown(path, nobody.pw_uid, nobody.pw_gid)
    before = tree(shared_folder)
    code = prelude + ("import sys\nimport numpy as np\nfrom ondrek.io.set import append_to_set\n"
                      "append_to_set((np.arange(6, dtype=np.uint16).reshape(2, 3) * 3 + 9).astype(np.uint16), "
                      "sys.argv[1])\n")
    result = subprocess.run([sys.executable, "-c", code, target], capture_output=True, text=True, timeout=60,
                            cwd="/", env=environment)
    assert result.returncode == 0, result.stderr
    after = tree(shared_folder)
    assert sorted(set(after) - set(before)) == ["shot/B00004.im7"]
    assert {key: after[key] for key in before} == before
    assert [int(pixels(b)[0, 0]) for b in read_set(target)] == [0, 1, 2, 9]


APPEND_DURING_WRITE = """
import os, sys
import numpy as np
from ondrek.io.set import append_to_set
append_to_set(np.full((2, 3), 99, np.uint16), sys.argv[1])
"""


def test_an_append_waits_for_a_running_write_and_goes_after_its_buffers(tmp_path):
    """An append_to_set that starts while write_set replaces the set reads the set that the
    write leaves: its buffer goes after the new set's buffers, never over one of them."""
    target = str(tmp_path / "shot")
    write_set([words(1), words(2)], target)
    go_on, hold = os.pipe()
    started, said = os.pipe()
    writer = os.fork()
    if writer == 0:
        os.close(hold)
        os.close(started)

        def buffers():
            yield words(11)
            os.write(said, b"x")
            os.read(go_on, 1)
            for seed in (12, 13, 14):
                yield words(seed)
        try:
            write_set(buffers(), target)
        finally:
            os._exit(0)
    os.close(go_on)
    os.close(said)
    assert os.read(started, 1) == b"x"
    appender = subprocess.Popen([sys.executable, "-c", APPEND_DURING_WRITE, target], stderr=subprocess.PIPE)
    time.sleep(1.0)
    os.write(hold, b"x")
    os.close(hold)
    os.waitpid(writer, 0)
    assert appender.wait(timeout=60) == 0, appender.stderr.read()
    assert [int(pixels(b)[0, 0]) for b in read_set(target)] == [11, 12, 13, 14, 99]


def linked_pair(tmp_path, link_kind):
    """A set "real" and the folder and the parameter file "shot" linking to it."""
    real = str(tmp_path / "real")
    write_set([np.full((2, 2), 1.5, np.float32)] * 2, real)
    put(real, {"notes.txt": b"mine"})
    for suffix in ("", ".set"):
        goal = real + suffix if link_kind == "absolute" else "real" + suffix
        os.symlink(goal, str(tmp_path / ("shot" + suffix)))
    return real


LINKED = [
    # name, how "shot" and "shot.set" link to "real" and "real.set"
    ("absolute links", "absolute"),
    ("relative links", "relative"),
]


@pytest.mark.parametrize("name, link_kind", LINKED, ids=[c[0] for c in LINKED])
@pytest.mark.parametrize("call", ["write_set", "append_to_set"])
def test_a_set_named_through_links_is_changed_whole(tmp_path, name, link_kind, call):
    """A set whose folder and parameter file are links to another set's is that set:
    replacing it replaces the linked set whole (its parameter file with its buffers) and
    keeps both links; the linked folder's other files stay."""
    real = linked_pair(tmp_path, link_kind)
    before = tree(str(tmp_path))
    if call == "write_set":
        write_set([words(5), words(6), words(7)], str(tmp_path / "shot"))
        expected = [5, 6, 7]
    else:
        write_set([words(5)], real)
        before = tree(str(tmp_path))
        append_to_set(words(6), str(tmp_path / "shot"))
        expected = [5, 6]
    after = tree(str(tmp_path))
    assert after["shot"] == before["shot"] and after["shot.set"] == before["shot.set"]
    assert after["real/notes.txt"] == before["real/notes.txt"]
    assert not [key for key in after if key.startswith(".")]
    for path in (real, str(tmp_path / "shot")):
        result = read_set(path)
        assert result.type_id == read_set(real).type_id
        assert [int(pixels(b)[0, 0]) for b in result] == expected


def test_a_linked_folder_of_another_set_is_refused(tmp_path):
    """A set folder that links to the folder of another set with a parameter file of its
    own holds that set's buffers: replacing them would leave that set half replaced."""
    real = linked_pair(tmp_path, "absolute")
    os.unlink(str(tmp_path / "shot.set"))
    import shutil
    shutil.copyfile(real + ".set", str(tmp_path / "shot.set"))
    before = tree(str(tmp_path))
    with pytest.raises(FileExistsError) as raised:
        write_set([words(5)], str(tmp_path / "shot"))
    assert real in str(raised.value)
    assert tree(str(tmp_path)) == before


NAMES = [
    # name, path given to write_set (relative to the folder of the set "shot"), entries
    # made first, error
    ("a folder named as a parameter file", "x.set", ["x.set/"], IsADirectoryError),
    ("a blank at the end", "shot ", [], ValueError),
    ("a dot at the end", "shot.", [], ValueError),
    ("dots after the extension", "shot.set..", [], ValueError),
]


@pytest.mark.parametrize("name, given, made, error", NAMES, ids=[c[0] for c in NAMES])
def test_a_name_the_set_layer_would_change_is_refused(tmp_path, name, given, made, error):
    """write_set names the set as the set layer does: a name it would change is refused
    before anything changes, never written as another set (here over "shot") or left half
    made in the staging folder."""
    write_set([words(1), words(2)], str(tmp_path / "shot"))
    for entry in made:
        os.mkdir(str(tmp_path / entry.rstrip("/")))
    before = tree(str(tmp_path))
    with pytest.raises(error):
        write_set([words(5)], str(tmp_path / given))
    assert tree(str(tmp_path)) == before
    assert [int(pixels(b)[0, 0]) for b in read_set(str(tmp_path / "shot"))] == [1, 2]


# --- One name rule for every call that takes a set's name --------------------------------

def particle_field():
    """A one-snapshot particle field in the form write_particles takes."""
    from ondrek.types.particles import particle_t
    from ondrek.types.scale import Scale
    return {"times": [0.0], "particles": [np.array([(1.0, 2.0, 3.0, 4.0)], dtype=particle_t)],
            "scalars": {"a": [np.array([5.0], dtype=np.float32)]}, "scalar_scales": {"a": Scale()}}


def _write_particles(path):
    from ondrek.io.particles import write_particles
    write_particles(particle_field(), path)


def _read_particles(path):
    from ondrek.io.particles import read_particles
    read_particles(path)


# call, whether it makes a new set (the create rule: a trailing separator names no set,
# a name too long for the set's lock is refused), the call
SET_NAME_CALLS = [
    ("write_set", True, lambda path: write_set([words(1)], path)),
    ("write_particles", True, _write_particles),
    ("append_to_set", False, lambda path: append_to_set(words(1), path)),
    ("read_set", False, read_set),
    ("is_multiset", False, is_multiset),
    ("read_particles", False, _read_particles),
]

# Spellings in a working folder that holds the empty folder "N" of a user's and the set
# "S": none names a set (or a place for a new one) that the caller meant. The
# spellings marked False name the user's folder "N", an existing entry that is no set: a
# create refuses them by the name rule, the other calls as no set.
BAD_SET_NAMES = [
    ("N/.set", True), ("N/.SET", True), ("N/.set/", True), ("N/.Set//", True), ("", True), (".", True),
    ("..", True), ("./", True), ("N/.", True), ("N/..", True), ("S/..", True), ("N/x.", True), ("N/x ", True),
    ("N/x. .", True), ("N/x.set.set", True), ("N/", False), ("S/.set", True), ("/", True),
]


@pytest.mark.parametrize("name, no_set_by_name", BAD_SET_NAMES, ids=[repr(n) for n, _ in BAD_SET_NAMES])
@pytest.mark.parametrize("spelled", ["relative", "absolute"])
def test_every_call_refuses_a_name_that_names_no_set(tmp_path, monkeypatch, name, no_set_by_name, spelled):
    """Every Python call that takes a set's name judges it by the set layer's one rule
    before anything is made, locked or settled: a name that names no set is ValueError
    (never a set written into the user's folder, never a staging folder left in it), and the
    working folder, the user's folder and the set stay byte for byte."""
    work = tmp_path / "w"
    (work / "N").mkdir(parents=True)
    write_set([words(1), words(2)], str(work / "S"))
    monkeypatch.chdir(str(work))
    path = name if spelled == "relative" or name.startswith("/") else str(work) + "/" + name
    if path == str(work) + "/":
        # The working folder with a separator: an existing entry that is no set.
        no_set_by_name = False
    before = tree(str(tmp_path))
    for call, creates, run in SET_NAME_CALLS:
        expected = ValueError if no_set_by_name or creates else (OSError, BadFileError, RuntimeError)
        with pytest.raises(expected) as raised:
            run(path)
        if expected is not ValueError:
            assert not isinstance(raised.value, ValueError), call
        assert tree(str(tmp_path)) == before, (call, path)
    assert [int(pixels(b)[0, 0]) for b in read_set("S")] == [1, 2]


def _check_set_name(creating):
    return lambda path: paths.check_set_name(os.fsdecode(os.fspath(path)), creating)


def _buffer_file(path):
    """The first buffer file in the set's folder, spelled as the set's path is."""
    if isinstance(path, bytes):
        return os.path.join(path, b"B00001.im7")
    return os.path.join(path, "B00001.im7")


# Every Python call that takes a set's name, and the calls on a file in a set's folder.
NAME_CALLS = [(call, run) for call, _, run in SET_NAME_CALLS] + [
    ("check_set_name of a new set", _check_set_name(True)),
    ("check_set_name of a set", _check_set_name(False)),
    ("set_folder", paths.set_folder),
    ("scribe into the set", lambda path: scribe(words(1), _buffer_file(path))),
    ("lector in the set", lambda path: lector(_buffer_file(path))),
]


def _renamed_set(root, made, named):
    """The set "made" moved to the name "named" (bytes, relative to root)."""
    write_set([words(1)], os.path.join(root, made))
    os.rename(os.fsencode(os.path.join(root, made)), os.path.join(os.fsencode(root), named))
    os.rename(os.fsencode(os.path.join(root, made + ".set")), os.path.join(os.fsencode(root), named + b".set"))


# Names as os.listdir gives them for bytes it can't decode (b"\xff" as "\udcff"): what is
# at the name first, the name (bytes, relative).
UNDECODABLE_NAMES = [
    ("a new set", lambda root: None, b"new\xff"),
    ("a set", lambda root: _renamed_set(root, "S", b"S\xff"), b"S\xff"),
    ("a new set in a folder", lambda root: os.mkdir(os.path.join(os.fsencode(root), b"D\xfe")), b"D\xfe/x"),
    ("a set in a folder", lambda root: (os.mkdir(os.path.join(os.fsencode(root), b"E\xfd")),
                                        _renamed_set(root, "y", b"E\xfd/y")), b"E\xfd/y"),
]


@pytest.mark.parametrize("spelled", ["str", "bytes", "pathlib"])
@pytest.mark.parametrize("name, make, given", UNDECODABLE_NAMES, ids=[c[0] for c in UNDECODABLE_NAMES])
def test_every_call_refuses_a_name_with_bytes_that_are_not_utf8(tmp_path, name, make, given, spelled):
    """The library names sets and files by text, which can't hold bytes that are not UTF-8:
    every call that takes a set's name (check_set_name too, which used to accept it) or a
    file in a set's folder refuses such a name with ValueError, before anything is made,
    locked or read, whether the set is there or not; nothing on disk changes."""
    import pathlib
    root = str(tmp_path)
    make(root)
    path = os.path.join(os.fsencode(root), given)
    path = {"str": os.fsdecode(path), "bytes": path, "pathlib": pathlib.Path(os.fsdecode(path))}[spelled]
    before = tree(root)
    for call, run in NAME_CALLS:
        with pytest.raises(ValueError) as raised:
            run(path)
        assert type(raised.value) is ValueError, (call, repr(raised.value))
        assert "not UTF-8" in str(raised.value), (call, str(raised.value))
        assert tree(root) == before, call


# A set's name and its lock's (".<name>.writing.lock") must both be names the file system
# takes (255 bytes): a set of a longer name than 241 bytes could be made but never changed
# or removed again, so no call makes one.
@pytest.mark.parametrize("length", [241, 242, 251, 255])
@pytest.mark.parametrize("call", ["write_set", "write_particles"])
def test_a_new_set_needs_a_name_its_lock_can_take(tmp_path, monkeypatch, call, length):
    monkeypatch.chdir(str(tmp_path))
    (tmp_path / "D").mkdir()
    name = "D/" + "n" * (length - 2) + "\u00e9"
    assert len(os.fsencode(name)) == length + 2
    run = dict((c, r) for c, _, r in SET_NAME_CALLS)[call]
    before = tree(str(tmp_path))
    if length > 241:
        with pytest.raises(OSError) as raised:
            run(name)
        assert raised.value.errno == errno.ENAMETOOLONG
        assert "too long for its lock" in str(raised.value)
        assert raised.value.filename == str(tmp_path / name)
        assert tree(str(tmp_path)) == before
        return
    run(name)
    assert sorted(os.listdir(str(tmp_path / "D"))) == sorted([name[2:], name[2:] + ".set"])
    if call == "write_set":
        # The set is the library's to change: replaced and appended to under its lock.
        write_set([words(3)], name)
        append_to_set(words(4), name)
        assert [int(pixels(b)[0, 0]) for b in read_set(name)] == [3, 4]
    assert sorted(os.listdir(str(tmp_path / "D"))) == sorted([name[2:], name[2:] + ".set"])


def test_a_set_of_a_name_too_long_for_a_lock_made_elsewhere_stays_readable(tmp_path):
    """A set whose name leaves no room for its lock (made by hand or another program) is
    read as any other; a change of it is refused with ENAMETOOLONG and changes nothing."""
    short = str(tmp_path / "short")
    write_set([words(1), words(2)], short)
    long_name = str(tmp_path / ("L" * 250))
    os.rename(short, long_name)
    os.rename(short + ".set", long_name + ".set")
    before = tree(str(tmp_path))
    assert [int(pixels(b)[0, 0]) for b in read_set(long_name)] == [1, 2]
    assert is_multiset(long_name + ".set") is False
    for change in (lambda: append_to_set(words(3), long_name), lambda: write_set([words(3)], long_name)):
        with pytest.raises(OSError) as raised:
            change()
        assert raised.value.errno == errno.ENAMETOOLONG
    assert tree(str(tmp_path)) == before


def _write_read_field(path):
    """write_particles of a field that read_particles gave (the field of "field" beside)."""
    from ondrek.io.particles import read_particles, write_particles
    write_particles(read_particles(os.path.join(os.path.dirname(path), "field")), path)


# Every Python call that makes a set, and what a user keeps at the set's name: none is a
# set, so each create refuses it with FileExistsError naming the user's entry
# (relative), nothing written.
PY_CREATES = [
    ("write_set", lambda path: write_set([np.ones((4, 4), np.uint16)], path)),
    ("write_particles", _write_particles),
    ("write_particles of a read field", _write_read_field),
]
USERS_ENTRIES_AT_A_NAME = [
    ("text alone", {"x.set": b"my notes\n"}, "x.set"),
    ("text beside a folder", {"x.set": b"my notes\n", "x/B00001.im7": b"data\n"}, "x.set"),
    ("text beside a folder of particle files", {"x.set": b"my notes\n", "x/tracks.bin": b"mine"}, "x.set"),
    ("a folder holding files", {"x/tracks.bin": b"mine", "x/notes.txt": b"notes"}, "x"),
]


@pytest.mark.parametrize("call, create", PY_CREATES, ids=[c[0] for c in PY_CREATES])
@pytest.mark.parametrize("where, entries, named", USERS_ENTRIES_AT_A_NAME, ids=[c[0] for c in USERS_ENTRIES_AT_A_NAME])
def test_every_create_refuses_a_users_text_or_folder_at_the_sets_name(tmp_path, call, create, where, entries, named):
    """A user's text at x.set (no line of a parameter file) names no set, and a folder of a
    user's files is none: every Python create refuses the name with FileExistsError naming
    that file or folder, and the user's files stay byte for byte. A create that makes only
    sets of its own kind (write_particles) gives the same error as write_set, not its
    refusal of a set of another kind."""
    _write_particles(str(tmp_path / "field"))
    put(str(tmp_path), entries)
    before = tree(str(tmp_path))
    with pytest.raises(FileExistsError) as raised:
        create(str(tmp_path / "x"))
    assert raised.value.errno == errno.EEXIST
    assert raised.value.filename == str(tmp_path / named), repr(raised.value)
    assert tree(str(tmp_path)) == before
