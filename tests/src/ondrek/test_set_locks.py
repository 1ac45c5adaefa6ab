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
