"""A set named through links: its folder and its parameter file are links to a set in
another folder. write_set on the linked name replaces the real set under the real set's
lock; a write killed at any step of its move into place is settled by the next read_set
through either name, which finds the old set or the new set whole."""

import fcntl
import os
import signal

import numpy as np
import pytest

from ondrek.io import set_files
from ondrek.io.set import read_set, write_set
from test_set_files import pixels, tree, without_set_time, words

OLD = [1, 2, 3]
NEW = [7, 8]


def linked_set(root, link_kind):
    """real/R (with a user's file) and dir/x, dir/x.set linking to it; the real set's folder."""
    real = os.path.join(root, "real", "R")
    os.makedirs(os.path.join(root, "dir"))
    write_set([words(v) for v in OLD], real, compress=False)
    with open(os.path.join(real, "notes.txt"), "wb") as file:
        file.write(b"the user's notes")
    for suffix in ("", ".set"):
        goal = real + suffix if link_kind == "absolute" else os.path.join("..", "real", "R" + suffix)
        os.symlink(goal, os.path.join(root, "dir", "x" + suffix))
    return real


def state(root):
    """The tree below root, parameter files without their time, links' texts with root
    left out (trees of different roots compare)."""
    found = without_set_time(tree(root), root)
    return {key: value.replace(root, "<root>") if isinstance(value, str) and value.startswith("->") else value
            for key, value in found.items()}


def values(path):
    return [int(pixels(b)[0, 0]) for b in read_set(path)]


def held_by_another(lock_file):
    """Whether the lock file is there and locked through another open file."""
    try:
        descriptor = os.open(lock_file, os.O_RDONLY | os.O_NOFOLLOW)
    except OSError:
        return False
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
        fcntl.flock(descriptor, fcntl.LOCK_UN)
        return False
    except BlockingIOError:
        return True
    finally:
        os.close(descriptor)


@pytest.mark.parametrize("link_kind", ["absolute", "relative"])
def test_a_write_through_links_holds_the_real_sets_lock(tmp_path, link_kind):
    root = str(tmp_path)
    real = linked_set(root, link_kind)
    real_lock = os.path.join(root, "real", ".R.writing.lock")
    link_lock = os.path.join(root, "dir", ".x.writing.lock")
    seen = []
    set_files._step_hook = lambda step: seen.append((held_by_another(real_lock), os.path.lexists(link_lock)))
    try:
        write_set([words(v) for v in NEW], os.path.join(root, "dir", "x"), compress=False)
    finally:
        set_files._step_hook = None
    assert seen and all(held for held, _ in seen), seen
    assert not any(beside_link for _, beside_link in seen), seen
    assert values(real) == NEW


def killed_write(target, step):
    pid = os.fork()
    if pid == 0:
        try:
            def stop(at):
                if at == step:
                    os.kill(os.getpid(), signal.SIGKILL)
            set_files._step_hook = stop
            write_set([words(v) for v in NEW], target, compress=False)
        finally:
            os._exit(0)
    return os.waitpid(pid, 0)[1]


@pytest.mark.parametrize("link_kind", ["absolute", "relative"])
def test_a_write_through_links_killed_at_each_step_is_settled_through_either_name(tmp_path, link_kind):
    reference = str(tmp_path / "reference")
    linked_set(reference, link_kind)
    before = state(reference)
    steps = []
    set_files._step_hook = steps.append
    try:
        write_set([words(v) for v in NEW], os.path.join(reference, "dir", "x"), compress=False)
    finally:
        set_files._step_hook = None
    after = state(reference)
    assert steps and before != after
    for step in steps:
        for name in ("dir/x", "real/R"):
            root = str(tmp_path / ("run-%d-%s" % (step, name.replace("/", "-"))))
            linked_set(root, link_kind)
            assert killed_write(os.path.join(root, "dir", "x"), step) == signal.SIGKILL
            # The next read through either name settles the write: the old set or the new.
            found = values(os.path.join(root, name))
            assert found in (OLD, NEW), (step, name, found)
            now = state(root)
            assert now in (before, after), (step, name, sorted(set(now.items()) ^ set(before.items())))
            assert values(os.path.join(root, "dir", "x")) == values(os.path.join(root, "real", "R")) == found


# ---- One rule for a set named through links: Python's calls and the C++ factory's ----

import shutil

import core_probe
from ondrek.io.set import append_to_set, is_multiset

# How the name "lx" is laid out beside the set "x" (a folder with a user's file and its
# parameter file): what "lx" and "lx.set" link to (None: nothing there), and the set the
# name means by the set layer's rule (RealSetPath), where a change through it acts.
LAYOUTS = [
    ("both links", "x", "x.set", "x"),
    ("both links, absolute", "/x", "/x.set", "x"),
    ("folder link only", "x", None, "x"),
    ("parameter file link only", None, "x.set", "x"),
    ("dangling links", "y", "y.set", "y"),
]


def lay_out(root, folder_link, parameters_link):
    """The set x (buffers 1 and 2, a user's file in its folder) and the links at lx."""
    x = os.path.join(root, "x")
    write_set([words(1), words(2)], x, compress=False)
    with open(os.path.join(x, "notes.txt"), "wb") as file:
        file.write(b"the user's notes")
    for suffix, goal in (("", folder_link), (".set", parameters_link)):
        if goal is not None:
            os.symlink(root + goal if goal.startswith("/") else goal, os.path.join(root, "lx" + suffix))
    return os.path.join(root, "lx")


def made_by_python(name):
    write_set([], name)
    return True


def made_by_cpp(call):
    return lambda name: core_probe.factory_call(call, name)


CREATES = [
    ("write_set", made_by_python),
    ("C_SetFactory::Create", made_by_cpp("create")),
    ("C_SetFactory::CreateOrThrow", made_by_cpp("create or throw")),
]


@pytest.mark.parametrize("layout, folder_link, parameters_link, meant", LAYOUTS, ids=[c[0] for c in LAYOUTS])
def test_every_create_through_links_makes_the_set_the_name_means(tmp_path, layout, folder_link, parameters_link,
                                                                meant):
    """write_set and the factory's creates of the set named "lx" act alike: each makes the
    new (empty) set at the set the name means, keeping the links and the user's file, and
    leaves the same entries behind (tree checksums, parameter files without their time and
    first line compared)."""
    trees = {}
    for call, create in CREATES:
        root = str(tmp_path / call.replace(":", "-"))
        os.makedirs(root)
        name = lay_out(root, folder_link, parameters_link)
        links = {entry: os.readlink(os.path.join(root, entry)) for entry in ("lx", "lx.set")
                 if os.path.islink(os.path.join(root, entry))}
        assert create(name) is True, call
        assert {entry: os.readlink(os.path.join(root, entry)) for entry in links} == links, call
        assert len(read_set(os.path.join(root, meant))) == 0, call
        if folder_link and parameters_link:
            assert len(read_set(name)) == 0, call
        if meant == "x":
            with open(os.path.join(root, "x", "notes.txt"), "rb") as file:
                assert file.read() == b"the user's notes"
        trees[call] = state(root)
    assert trees["C_SetFactory::Create"] == trees["write_set"]
    assert trees["C_SetFactory::CreateOrThrow"] == trees["write_set"]


def first_line_and_rest(path):
    with open(path, "rb") as file:
        lines = file.read().split(b"\n")
    return lines[0], [line for line in lines[1:] if not line.startswith(b"SetTime")]


@pytest.mark.parametrize("layout, folder_link, parameters_link, meant",
                         [("a plain name", None, None, "lx")] + LAYOUTS, ids=["a plain name"] + [c[0] for c in LAYOUTS])
def test_write_set_stores_the_parameter_file_a_cpp_create_stores(tmp_path, layout, folder_link, parameters_link,
                                                                  meant):
    """The parameter file of write_set is byte for byte the one of the C++ create of the same
    set (but for the time it was written): its first line names the set's own parameter
    file, never the place in the staging folder where write_set wrote it."""
    root = str(tmp_path)
    stored = {}
    for call, create in CREATES:
        for entry in os.listdir(root):
            path = os.path.join(root, entry)
            shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) else os.remove(path)
        name = lay_out(root, folder_link, parameters_link)
        create(name)
        stored[call] = first_line_and_rest(os.path.join(root, meant + ".set"))
    first, _ = stored["write_set"]
    assert b".writing" not in first, first
    assert os.path.join(root, meant).encode() + b".set" in first, first
    assert stored["C_SetFactory::Create"] == stored["write_set"]
    assert stored["C_SetFactory::CreateOrThrow"] == stored["write_set"]


# The other calls through the name: each acts on the set the name means, and the set read
# through the name afterwards is that set: (call, what the call does, the buffers read
# through "lx" afterwards).
CHANGES = [
    ("append_to_set", lambda name, root: append_to_set(words(3), name, compress=False), [1, 2, 3]),
    ("write_set", lambda name, root: write_set([words(5)], name, compress=False), [5]),
]


# Every call through every layout that names a set: Python's reads take the name by the set
# layer's rule as its changes do, so append_to_set (which reads the set through the name
# first) and the reads afterwards act on the set the name means, whichever part is a link.
CHANGE_ROWS = [change + layout for change in CHANGES for layout in LAYOUTS if layout[0] != "dangling links"]


@pytest.mark.parametrize("call, change, found, layout, folder_link, parameters_link, meant", CHANGE_ROWS,
                         ids=["%s-%s" % (row[0], row[3]) for row in CHANGE_ROWS])
def test_python_changes_through_links_act_on_the_set_the_name_means(tmp_path, call, change, found, layout,
                                                                     folder_link, parameters_link, meant):
    root = str(tmp_path)
    name = lay_out(root, folder_link, parameters_link)
    links = {entry: os.readlink(os.path.join(root, entry)) for entry in ("lx", "lx.set")
             if os.path.islink(os.path.join(root, entry))}
    change(name, root)
    assert {entry: os.readlink(os.path.join(root, entry)) for entry in links} == links
    assert values(os.path.join(root, meant)) == found
    assert values(name) == found
    assert values(name + ".set") == found
    assert is_multiset(name) is False


# The factory's management calls through a name whose folder and parameter file both link
# to the set x: they change the name (the links are the set there, as a file manager moves
# a link), never what the links lead to; a copy from the name copies the set it leads to.
# (call, the new name given, whether the links are then at the new name, whether they are
# still at "lx")
MANAGEMENT = [
    ("remove", None, False, False),
    ("move", "moved", True, False),
    ("rename", "renamed", True, False),
    ("copy", "copied", False, True),
]


@pytest.mark.parametrize("layout, folder_link, parameters_link, meant", LAYOUTS[:2], ids=[c[0] for c in LAYOUTS[:2]])
@pytest.mark.parametrize("call, new, links_moved, links_kept", MANAGEMENT, ids=[c[0] for c in MANAGEMENT])
def test_factory_management_through_links_keeps_the_linked_set(tmp_path, call, new, links_moved, links_kept, layout,
                                                               folder_link, parameters_link, meant):
    root = str(tmp_path)
    name = lay_out(root, folder_link, parameters_link)
    links = {suffix: os.readlink(name + suffix) for suffix in ("", ".set")}
    x_before = {key: value for key, value in tree(root).items() if key.startswith("x")}
    arguments = [] if new is None else [new if call == "rename" else os.path.join(root, new)]
    assert core_probe.factory_call(call, name, *arguments) is True
    after = tree(root)
    assert {key: value for key, value in after.items() if key.startswith("x")} == x_before
    assert all(os.path.islink(name + suffix) == links_kept for suffix in links)
    if new is not None:
        moved = os.path.join(root, new)
        assert {suffix: os.path.islink(moved + suffix) for suffix in links} == {"": links_moved, ".set": links_moved}
        if links_moved:
            assert {suffix: os.readlink(moved + suffix) for suffix in links} == links
        assert values(moved) == [1, 2]
    if links_kept:
        assert values(name) == [1, 2]
