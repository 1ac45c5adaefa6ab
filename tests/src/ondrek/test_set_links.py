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
