"""A set inside another set's folder (a multi set's sub set): a change of the inner set
(scribe of a buffer file into its folder, append_to_set) holds the outer set's lock too, so
that a Move of the outer set by another process, which takes the inner set away with its
folder, runs before or after the change, never across it."""

import errno
import os
import select
import signal
import threading
import time

import numpy as np
import pytest

import core_probe
from ondrek.io.scribe import scribe
from ondrek.io.set import append_to_set, read_set
from test_set_files import tree

# How long the moving process pauses inside its move, holding its locks (milliseconds).
PAUSE = 800


def words(seed):
    return np.full((1, 2), seed, np.uint16)


def seeds(result):
    return [[int(buffer.frames[0].components["PIXEL"][0][0, 0]) for buffer in sub] for sub in result]


CHANGES = [
    # name, the change of the sub set Sub1 of the multi set at m
    ("scribe into the sub set's folder", lambda m: scribe(words(77), os.path.join(m, "Sub1", "B00007.im7"))),
    ("append_to_set to the sub set", lambda m: append_to_set(words(77), os.path.join(m, "Sub1"))),
]


def paused_move(source, target):
    """Forks a child that moves the set with the factory as a long Move does: it takes the
    set's lock (the set layer's door, which the factory's Move inside passes on), pauses,
    moves, says so and lets go. Returns the child's id, the pipe that says "paused" (the
    lock is held) and the pipe that says "moved"."""
    paused_read, paused_write = os.pipe()
    moved_read, moved_write = os.pipe()
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            from ondrek.io import set as set_module
            os.close(paused_read)
            os.close(moved_read)
            lock = set_module._TargetLock(source)
            lock.acquire(True)
            os.write(paused_write, b"p")
            time.sleep(PAUSE / 1000)
            moved = core_probe.factory_call("move", source, target)
            os.write(moved_write, b"m" if moved else b"f")
            lock.release()
            code = 0
        finally:
            os._exit(code)
    os.close(paused_write)
    os.close(moved_write)
    return pid, paused_read, moved_read


def reap(pid, limit):
    """Waits for the child at most `limit` seconds (then kills it): its exit status."""
    end = time.monotonic() + limit
    while time.monotonic() < end:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return status
        time.sleep(0.02)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    pytest.fail("the moving process did not end within %s s" % limit)


@pytest.mark.parametrize("name, change", CHANGES, ids=[c[0] for c in CHANGES])
def test_a_change_of_a_sub_set_waits_for_a_move_of_its_multi_set(tmp_path, name, change):
    m = str(tmp_path / "m")
    moved = str(tmp_path / "moved")
    core_probe.multi_set(m, [2, 1])
    before = tree(m)
    pid, paused, moved_pipe = paused_move(m, moved)
    outcome = {}
    try:
        # The move is under way and holds the multi set's lock.
        assert select.select([paused], [], [], 10)[0], "the move did not take the lock"
        assert os.read(paused, 1) == b"p"

        def run():
            started = time.monotonic()
            try:
                change(m)
                outcome["error"] = None
            except Exception as error:  # what the change met is judged below
                outcome["error"] = error
            outcome["waited"] = time.monotonic() - started

        worker = threading.Thread(target=run, daemon=True)
        worker.start()
        worker.join(timeout=20)
        assert not worker.is_alive(), "the change did not end (watchdog)"
        assert os.WEXITSTATUS(reap(pid, 20)) == 0
        assert os.read(moved_pipe, 1) == b"m"
    finally:
        os.close(paused)
        os.close(moved_pipe)
    # The change waited for the move's lock and went on only once the move had taken the
    # multi set away: the sub set is no longer at m, and the change says so with the
    # system's class, having written nothing; the moved multi set holds its buffers only.
    assert outcome["waited"] >= PAUSE / 1000 * 0.9, outcome
    assert isinstance(outcome["error"], OSError) and outcome["error"].errno == errno.ENOENT, outcome
    assert not os.path.lexists(m) and not os.path.lexists(m + ".set")
    assert {key: value for key, value in tree(moved).items() if not key.endswith(".writing.lock")} == before
    assert seeds(read_set(moved)) == [[0, 1], [100]]


def test_a_move_of_a_multi_set_waits_for_a_write_of_its_sub_set(tmp_path):
    """The other order: write_set of the sub set holds the multi set's lock while it writes,
    so a factory Move of the multi set started meanwhile by another process waits for it,
    and then moves the multi set with the new sub set whole."""
    m = str(tmp_path / "m")
    moved = str(tmp_path / "moved")
    core_probe.multi_set(m, [2, 1])
    go_read, go_write = os.pipe()
    moved_read, moved_write = os.pipe()
    pid = os.fork()
    if pid == 0:
        code = 1
        try:
            os.close(go_write)
            os.close(moved_read)
            select.select([go_read], [], [], 20)
            result = core_probe.factory_call("move", m, moved)
            os.write(moved_write, b"m" if result else b"f")
            code = 0
        finally:
            os._exit(code)
    os.close(go_read)
    os.close(moved_write)
    seen = {}

    def buffers():
        yield words(41)
        # The write is under way: the other process starts its move now.
        os.write(go_write, b"g")
        time.sleep(PAUSE / 1000)
        yield words(42)
        seen["moved during the write"] = bool(select.select([moved_read], [], [], 0)[0])

    try:
        from ondrek.io.set import write_set
        write_set(buffers(), os.path.join(m, "Sub1"))
        assert os.WEXITSTATUS(reap(pid, 20)) == 0
        assert os.read(moved_read, 1) == b"m"
    finally:
        os.close(go_write)
        os.close(moved_read)
    assert seen == {"moved during the write": False}
    assert not os.path.lexists(m)
    assert seeds(read_set(moved)) == [[41, 42], [100]]
