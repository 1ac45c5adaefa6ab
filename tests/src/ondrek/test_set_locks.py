"""The lock of the calls on a set, as the Python calls take it: once, through the set layer's
door, which settles what a killed call left under it. A killed change leaves its lock file
behind with the records that prove its staging folders the library's own; the Python calls
that change a set keep those records for the settle, so that nothing a kill left stays.
"""

import os
import signal

import numpy as np
import pytest

import core_probe
from ondrek.io.set import append_to_set, read_set, write_set


def words(seed):
    return np.full((2, 3), seed, dtype=np.uint16)


def seeds(folder):
    """The first value of each buffer of the set at the folder."""
    return [int(np.asarray(buffer.frames[0].components["PIXEL"][0]).flat[0]) for buffer in read_set(folder)]


def killed_write_set(k, target):
    """write_set of two buffers over the target in a forked child killed before its k-th
    file-system step of the set layer's journal and settle; True when it was killed."""
    pid = os.fork()
    if pid == 0:
        try:
            core_probe.kill_before(k)
            write_set([words(50), words(51)], target)
        finally:
            os._exit(0)
    _, status = os.waitpid(pid, 0)
    return os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGKILL


# The killed call (x holds buffers 1 and 2; "t" is where Rename and Move take it), and the
# contents each set may end with: what it held before the call, or after it.
KILLED = {
    "Rename": (lambda k, x, t: core_probe.killed_at_file_step(k, "rename", x, "t"),
               [{"x": [1, 2]}, {"t": [1, 2]}]),
    "Move": (lambda k, x, t: core_probe.killed_at_file_step(k, "move", x, t),
             [{"x": [1, 2]}, {"t": [1, 2]}]),
    "write_set": (lambda k, x, t: killed_write_set(k, x),
                  [{"x": [1, 2]}, {"x": [50, 51]}]),
}


def meet_append(folder):
    append_to_set(words(9), folder)


def meet_write(folder):
    write_set([words(7)], folder)


def meet_read(folder):
    read_set(folder)


# The Python call that meets what the kill left, on each name of the killed call, and what
# it makes of a set it finds.
MEETINGS = {
    "append_to_set": (meet_append, lambda held: held + [9]),
    "write_set": (meet_write, lambda held: [7]),
    "read_set": (meet_read, lambda held: held),
}


def hidden(folder):
    return sorted(name for name in os.listdir(folder) if name.startswith("."))


@pytest.mark.parametrize("meeting", sorted(MEETINGS))
@pytest.mark.parametrize("killed", sorted(KILLED))
def test_python_calls_settle_whatever_a_killed_change_left(quick_folder, killed, meeting):
    tmp_path = quick_folder
    kill, outcomes = KILLED[killed]
    meet, makes = MEETINGS[meeting]
    for k in range(1, 200):
        root = tmp_path / str(k)
        root.mkdir()
        x, t = str(root / "x"), str(root / "t")
        write_set([words(1), words(2)], x)
        if not kill(k, x, t):
            # Every step of the call was a kill point: the table went through all of them.
            assert k > 1
            break
        left = hidden(str(root))
        # The Python call on each name of the call, as a user's next calls would come.
        for name in (x, t):
            try:
                meet(name)
            except (FileNotFoundError, ValueError):
                # No set at that name (the call took it away, or had not made it yet).
                pass
        assert hidden(str(root)) == [], "killed at step %d, %s left %s" % (k, killed, left)
        # Each set is what the killed call left whole (before or after it), as the meeting
        # made it: never a set lost or mixed.
        found = {name: seeds(str(root / name)) for name in ("x", "t") if os.path.exists(str(root / name) + ".set")}
        made = [{name: makes(held) for name, held in outcome.items()} for outcome in outcomes]
        if meeting == "write_set":
            # write_set makes a set at each name.
            made = [dict({"x": [7], "t": [7]}) for _ in outcomes]
        assert found in made, "killed at step %d, %s left %s" % (k, killed, left)
    else:
        pytest.fail("the call was killed at every one of 200 steps")


# ---- A holder of the lock past a gap in the lock names ----

LOCK_TIME_NS = 1271828182  # the time of an empty lock file of the library (1 s 271828182 ns)


def plant_holder(folder, name):
    """A lock file of the library's form at the name beside the set, locked as a call that
    changes the set holds it; the open file (closing it lets go)."""
    import fcntl
    path = os.path.join(folder, name)
    descriptor = os.open(path, os.O_CREAT | os.O_EXCL | os.O_RDWR, 0o644)
    os.utime(descriptor, ns=(LOCK_TIME_NS, LOCK_TIME_NS))
    fcntl.flock(descriptor, fcntl.LOCK_EX)
    return descriptor


def in_flock(thread_id):
    """Whether the thread of this process waits in the system's flock (number 73) or sleeps
    between tries of a lock (nanosleep 35, clock_nanosleep 230: a wait of the modules that
    stays interruptible)."""
    try:
        with open("/proc/self/task/%d/syscall" % thread_id) as file:
            return file.read().split(" ", 1)[0] in ("73", "35", "230")
    except OSError:
        return False


def tree(folder):
    found = {}
    for base, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(base, name)
            key = os.path.relpath(path, folder)
            found[key] = None if os.path.isdir(path) else open(path, "rb").read()
    return found


LOCKING_CALLS = {
    "write_set": (lambda x: write_set([words(5)], x), [5]),
    "append_to_set": (lambda x: append_to_set(words(5), x), [1, 2, 5]),
    "scribe into the set's folder": (lambda x: __import__("ondrek.io.scribe", fromlist=["scribe"]).scribe(
        words(5), os.path.join(x, "B00003.im7")), [1, 2, 5]),
}

USERS_LOCK_NAMES = [".x.writing.lock"] + [".x.writing.lck%d" % i for i in range(1, 6)]

GAPS = {
    "one name after the first four": [".x.writing.lck5"],
    "two names after the first four": [".x.writing.lck4", ".x.writing.lck5"],
    "the second to fourth names": [".x.writing.lck%d" % i for i in range(1, 4)],
    "every name before the holder's": USERS_LOCK_NAMES,
}


@pytest.mark.parametrize("gap", sorted(GAPS))
@pytest.mark.parametrize("call", sorted(LOCKING_CALLS))
def test_a_holder_past_a_gap_in_the_lock_names_is_waited_for(tmp_path, monkeypatch, call, gap):
    """A call that holds the set's lock at a name past the first four (the names before it
    taken by a user's files, some of which the user then removes) keeps every Python call
    that changes the set waiting: nothing changes until it lets go, then the call goes on."""
    import threading
    import time
    run, after = LOCKING_CALLS[call]
    folder = str(tmp_path)
    x = os.path.join(folder, "x")
    write_set([words(1), words(2)], x)
    for name in USERS_LOCK_NAMES:
        with open(os.path.join(folder, name), "w") as file:
            file.write("the user's " + name)
    holder = plant_holder(folder, ".x.writing.lck6")
    for name in GAPS[gap]:
        os.remove(os.path.join(folder, name))
    held = tree(folder)
    # The Python calls wait in short sleeps, a door of the set layer in flock.
    slept = threading.Event()
    sleep = time.sleep

    def noted_sleep(seconds):
        slept.set()
        sleep(seconds)

    monkeypatch.setattr(time, "sleep", noted_sleep)
    outcome = {}

    def caller():
        outcome["thread"] = threading.get_native_id()
        try:
            run(x)
            outcome["done"] = True
        except BaseException as error:
            outcome["error"] = error

    thread = threading.Thread(target=caller)
    thread.start()
    while thread.is_alive() and not slept.is_set() and not in_flock(outcome.get("thread", 0)):
        sleep(0.001)
    assert thread.is_alive(), "the call ran beside the holder of .x.writing.lck6: %r" % (outcome,)
    assert tree(folder) == held
    os.close(holder)
    thread.join()
    monkeypatch.undo()
    assert outcome.get("done"), outcome
    assert seeds(x) == after


@pytest.fixture
def readable_folder():
    """A temporary folder that every account may read and enter, but only this one change."""
    import shutil
    import tempfile
    folder = tempfile.mkdtemp(prefix="ondrek-lock-readers")
    os.chmod(folder, 0o755)
    yield folder
    shutil.rmtree(folder)


def hold_lock_file(path, operation, unprivileged):
    """A forked child that opens the lock file for reading only and holds its flock, as the
    unprivileged account or as this one; its pid and the pipe end whose closing lets it go."""
    import fcntl
    import pwd
    nobody = pwd.getpwnam("nobody")
    ready_read, ready_write = os.pipe()
    stay_read, stay_write = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(ready_read)
            os.close(stay_write)
            if unprivileged:
                os.setgroups([])
                os.setgid(nobody.pw_gid)
                os.setuid(nobody.pw_uid)
            descriptor = os.open(path, os.O_RDONLY)
            fcntl.flock(descriptor, operation | fcntl.LOCK_NB)
            os.write(ready_write, b"1")
            os.read(stay_read, 1)
        finally:
            os._exit(0)
    os.close(ready_write)
    os.close(stay_read)
    held = os.read(ready_read, 1) == b"1"
    os.close(ready_read)
    return pid, stay_write, held


def let_go(pid, stay):
    os.close(stay)
    os.waitpid(pid, 0)


HOLDERS = {
    "the unprivileged account, shared": (True, "LOCK_SH", False),
    "the unprivileged account, exclusive": (True, "LOCK_EX", False),
    "another process of the set's account": (False, "LOCK_EX", True),
}


@pytest.mark.parametrize("holder", sorted(HOLDERS))
@pytest.mark.parametrize("call", sorted(LOCKING_CALLS))
def test_a_lock_held_by_an_account_that_cannot_change_the_set_holds_no_call(readable_folder, call, holder):
    """An account that may only read the set's folder can open the set's lock file (readable
    by every account that may change the set) and hold its flock; the Python calls that
    change the set pass that lock over and end. A holder of the set's own account is waited
    for, and the call ends once it lets go."""
    import fcntl
    import threading
    if os.geteuid() != 0:
        pytest.skip("needs root to drop to an unprivileged account")
    unprivileged, operation, waits = HOLDERS[holder]
    run, after = LOCKING_CALLS[call]
    x = os.path.join(readable_folder, "x")
    write_set([words(1), words(2)], x)
    # The lock file a killed change of the set's account left: the library's, empty, readable.
    lock_file = os.path.join(readable_folder, ".x.writing.lock")
    descriptor = os.open(lock_file, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o644)
    os.utime(descriptor, ns=(LOCK_TIME_NS, LOCK_TIME_NS))
    os.close(descriptor)
    pid, stay, held = hold_lock_file(lock_file, getattr(fcntl, operation), unprivileged)
    outcome = {}

    def caller():
        try:
            run(x)
            outcome["done"] = True
        except BaseException as error:
            outcome["error"] = error

    thread = threading.Thread(target=caller, daemon=True)
    try:
        assert held, "the holder took no lock"
        before = tree(readable_folder)
        thread.start()
        thread.join(0.3 if waits else 5)
        if waits:
            assert thread.is_alive(), "the call ran beside a holder of the set's account: %r" % (outcome,)
            assert tree(readable_folder) == before
            let_go(pid, stay)
            pid = None
            thread.join(5)
        assert not thread.is_alive(), "the call still waits for the holder"
    finally:
        if pid is not None:
            let_go(pid, stay)
        if thread.ident is not None:
            thread.join()
    assert outcome.get("done"), outcome
    assert seeds(x) == after
    left = sorted(name for name in os.listdir(readable_folder) if name not in ("x", "x.set"))
    assert left in ([], [".x.writing.lock"])
