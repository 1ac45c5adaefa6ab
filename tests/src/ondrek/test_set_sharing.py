"""ondrek.io.set shared between threads and processes: two threads of one process that call
write_set, append_to_set and read_set on one set take turns as two processes do (the wait
for the set's lock never holds the interpreter lock), a thread that asks again for the lock
it holds gets an error instead of waiting for itself, and a Set object reads only the set it
opened: once that set is replaced, moved or removed, in this process or another, reading
through the object raises StaleSetError."""

import errno
import json
import os
import shutil
import subprocess
import sys
import textwrap

import numpy as np
import pytest

from ondrek.io import StaleSetError
from ondrek.io.set import append_to_set, read_set, write_set


def words(seed, shape=(2, 3)):
    return np.full(shape, seed, np.uint16)


def seeds(result):
    """The first pixel of every buffer of a set (each buffer of these tests is one value)."""
    return [int(buffer.frames[0].components["PIXEL"][0][0, 0]) for buffer in result]


# ---- Two threads on one set ----
#
# Each case runs in a child interpreter, so that a hang (both threads waiting for each
# other, one of them holding the interpreter lock) fails the test by the child's timeout
# instead of stopping the run; inside the child each thread is joined with a timeout too.

THREADS = """
import json, os, sys, threading
import numpy as np
from ondrek.io import StaleSetError
from ondrek.io.set import append_to_set, read_set, write_set

target, first, second, rounds, feed = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
SIZE = 200 if feed == "list" else 20


def frames(seed):
    # The elements are made while the set's lock is held: a generator needs the
    # interpreter lock for every element.
    for i in range(SIZE):
        yield np.full((4, 4), seed, np.uint16)


def elements(seed):
    return list(frames(seed)) if feed == "list" else frames(seed)


results = {"read": [], "errors": []}


def call(kind, number):
    try:
        for r in range(rounds):
            seed = number * 100 + r
            if kind == "write_set":
                write_set(elements(seed), target)
            elif kind == "append_to_set":
                append_to_set(np.full((4, 4), seed, np.uint16), target)
            else:
                try:
                    s = read_set(target)
                    results["read"].append(sorted(set(int(b.frames[0].components["PIXEL"][0][0, 0]) for b in s)))
                except StaleSetError:
                    results["read"].append("stale")
    except BaseException as error:
        results["errors"].append("%s: %s" % (type(error).__name__, error))


threads = [threading.Thread(target=call, args=(kind, number), daemon=True)
           for number, kind in ((1, first), (2, second))]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join(timeout=40)
results["hung"] = [thread.is_alive() for thread in threads]
s = read_set(target)
results["final"] = [int(b.frames[0].components["PIXEL"][0][0, 0]) for b in s]
print(json.dumps(results))
sys.stdout.flush()
os._exit(0)
"""

PAIRS = [
    # first thread, second thread, rounds, how write_set gets its elements
    ("write_set", "write_set", 2, "generator"),
    ("write_set", "write_set", 1, "list"),
    ("write_set", "append_to_set", 2, "generator"),
    ("append_to_set", "write_set", 1, "list"),
    ("append_to_set", "append_to_set", 8, "generator"),
    ("write_set", "read_set", 2, "generator"),
    ("read_set", "append_to_set", 6, "generator"),
]


@pytest.mark.parametrize("first, second, rounds, feed", PAIRS,
                         ids=["%s x %s (%s)" % (c[0], c[1], c[3]) for c in PAIRS])
def test_two_threads_on_one_set_take_turns(tmp_path, first, second, rounds, feed):
    target = str(tmp_path / "shot")
    write_set([np.full((4, 4), 7, np.uint16)], target)
    try:
        result = subprocess.run([sys.executable, "-c", THREADS, target, first, second, str(rounds), feed],
                                capture_output=True, text=True, timeout=90)
    except subprocess.TimeoutExpired:
        pytest.fail("the two threads did not end: they wait for each other")
    assert result.returncode == 0, result.stderr
    outcome = json.loads(result.stdout)
    assert outcome["hung"] == [False, False]
    assert outcome["errors"] == []
    kinds = (first, second)
    final = outcome["final"]
    size = 200 if feed == "list" else 20
    writers = [number for number, kind in ((1, first), (2, second)) if kind == "write_set"]
    appenders = [number for number, kind in ((1, first), (2, second)) if kind == "append_to_set"]
    if writers:
        # The set is the last write's whole, followed by the appends made after it.
        written = final[:size]
        assert len(set(written)) == 1 and written[0] // 100 in writers, final[:3]
        assert all(seed // 100 in appenders for seed in final[size:])
    else:
        # Every append is there once, each thread's in its order.
        assert final[0] == 7
        appended = final[1:]
        expected = sorted(number * 100 + r for number in appenders for r in range(rounds))
        assert sorted(appended) == expected
        for number in appenders:
            mine = [seed for seed in appended if seed // 100 == number]
            assert mine == sorted(mine)
    if "read_set" in kinds:
        # A read gives one set whole: one generation of a write, or the buffers of appends.
        for seen in outcome["read"]:
            if seen == "stale" or not writers:
                continue
            generations = set(value for value in seen if value // 100 in writers or value == 7)
            assert len(generations) == 1, seen


SAME_THREAD = """
import errno, sys
import numpy as np
from ondrek.io.set import append_to_set, read_set, write_set

target, inner = sys.argv[1], sys.argv[2]


def frames():
    yield np.full((2, 3), 1, np.uint16)
    if inner == "append_to_set":
        append_to_set(np.full((2, 3), 2, np.uint16), target)
    else:
        write_set([np.full((2, 3), 2, np.uint16)], target)
    yield np.full((2, 3), 3, np.uint16)


try:
    write_set(frames(), target)
    print("no error")
except OSError as error:
    print(type(error).__name__, error.errno == errno.EDEADLK, str(error))
print([int(b.frames[0].components["PIXEL"][0][0, 0]) for b in read_set(target)])
"""

@pytest.mark.parametrize("inner", ["append_to_set", "write_set"])
def test_a_thread_that_locks_its_set_again_gets_an_error(tmp_path, inner):
    """The generator that write_set reads calls on the same set: that call would wait for
    the lock its own thread holds. It raises OSError (EDEADLK) and the set stays as it was."""
    target = str(tmp_path / "shot")
    write_set([np.full((2, 3), 9, np.uint16)], target)
    try:
        result = subprocess.run([sys.executable, "-c", SAME_THREAD, target, inner],
                                capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        pytest.fail("the thread waits for the lock it holds itself")
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[0].startswith("OSError True "), lines
    assert "this thread is inside a call that changes the set" in lines[0]
    assert lines[1] == "[9]"


# ---- A signal while a call waits for the set's lock ----
#
# A call waits for the lock of a set that another thread or process holds (a write_set whose
# generator stands still); Ctrl-C (SIGINT) must stop the wait at once with
# KeyboardInterrupt, not when the holder ends, change nothing on disk and leave the set to
# the holder, with no lock of the interrupted call left behind (a change made afterwards in
# the same thread goes through). Every Python call that waits for a set's lock is a row.

HOLDER = """
import sys, numpy as np
from ondrek.io.set import write_set
def frames():
    yield np.full((2, 3), 2, np.uint16)
    print("holding", flush=True)
    sys.stdin.readline()
    yield np.full((2, 3), 3, np.uint16)
write_set(frames(), sys.argv[1])
"""

INTERRUPTED = """
import hashlib, os, signal, subprocess, sys, threading
import numpy as np
from ondrek.io import set_files
from ondrek.io.particles import write_particles
from ondrek.io.scribe import scribe
from ondrek.io.set import append_to_set, read_set, write_set
from ondrek.types.particles import particle_t

target, call, holder, hold, to = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
five = np.full((2, 3), 5, np.uint16)
CALLS = {
    "write_set": lambda: write_set([five], target),
    "append_to_set": lambda: append_to_set(five, target),
    "scribe of a new buffer file": lambda: scribe(five, os.path.join(target, "B00009.im7")),
    "scribe over a buffer file": lambda: scribe(five, os.path.join(target, "B00001.im7")),
    "scribe through a link to the set's folder": lambda: scribe(five, os.path.join(target + "-link", "B00009.im7")),
    "write_particles": lambda: write_particles({"times": [0.0], "particles": [np.zeros(2, particle_t)]}, target),
    "lock_target": lambda: set_files.lock_target(target).release(),
}


def tree():
    found = {}
    for folder, folders, files in os.walk(os.path.dirname(target)):
        for name in folders + files:
            path = os.path.join(folder, name)
            found[path] = None if os.path.isdir(path) else hashlib.sha1(open(path, "rb").read()).hexdigest()
    return found


if holder == "process":
    other = subprocess.Popen([sys.executable, "-c", hold, target], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             text=True)
    other.stdout.readline()
    release = lambda: (other.stdin.write("go\\n"), other.stdin.close(), other.wait())
else:
    holding, go = threading.Event(), threading.Event()
    def frames():
        yield np.full((2, 3), 2, np.uint16)
        holding.set()
        go.wait()
        yield np.full((2, 3), 3, np.uint16)
    def lock_alone():
        # The lock without a change under way (no staging folder beside the set).
        lock = set_files.lock_target(target)
        holding.set()
        go.wait()
        lock.release()
    thread = threading.Thread(target=lock_alone if holder == "thread holding the lock alone"
                              else lambda: write_set(frames(), target))
    thread.start()
    holding.wait()
    release = lambda: (go.set(), thread.join())
# The signal comes while the call waits; the holder lets go only after the call has ended.
before = tree()
# Sent to the process, the signal interrupts the waiting thread's sleep; sent to another
# thread, it only marks the signal as pending, which the wait must notice by itself.
threading.Timer(0.5, lambda: os.kill(os.getpid(), signal.SIGINT) if to == "the process"
                else signal.pthread_kill(threading.get_ident(), signal.SIGINT)).start()
try:
    CALLS[call]()
    print("not interrupted")
except KeyboardInterrupt:
    print("KeyboardInterrupt")
after = tree()
print("tree unchanged" if after == before else "tree changed: %r" % sorted(
    path for path in set(before) | set(after) if before.get(path, "-") != after.get(path, "-")))
release()
print([int(b.frames[0].components["PIXEL"][0][0, 0]) for b in read_set(target)])
append_to_set(np.full((2, 3), 6, np.uint16), target)
print([int(b.frames[0].components["PIXEL"][0][0, 0]) for b in read_set(target)])
"""

# the waiting call, who holds the set's lock (a write_set, or a thread that holds only the
# lock, with no staging folder beside the set), whom the signal is sent to (the process, or
# another thread of it: Ctrl-C reaches whichever thread the system picks)
WAITING_CALLS = ("write_set", "append_to_set", "scribe of a new buffer file", "scribe over a buffer file",
                 "scribe through a link to the set's folder", "write_particles", "lock_target")
INTERRUPTS = [(call, holder, "the process") for call in WAITING_CALLS for holder in ("thread", "process")] + [
    ("scribe of a new buffer file", "thread holding the lock alone", "the process"),
    ("scribe through a link to the set's folder", "thread holding the lock alone", "the process"),
] + [(call, "process", "another thread") for call in WAITING_CALLS]


@pytest.mark.parametrize("call, holder, to", INTERRUPTS,
                         ids=["%s, held by another %s, signal to %s" % c for c in INTERRUPTS])
def test_a_signal_stops_a_wait_for_the_sets_lock(tmp_path, call, holder, to):
    target = str(tmp_path / "shot")
    write_set([np.full((2, 3), 1, np.uint16)], target)
    os.symlink(target, target + "-link")
    try:
        result = subprocess.run([sys.executable, "-c", INTERRUPTED, target, call, holder, HOLDER, to],
                                capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        pytest.fail("the signal did not stop the wait for the set's lock")
    assert result.returncode == 0, result.stderr
    # The holder's write (buffers 2 and 3) lands whole, then the append in the thread that
    # was interrupted.
    final = [1] if holder == "thread holding the lock alone" else [2, 3]
    assert result.stdout.splitlines() == ["KeyboardInterrupt", "tree unchanged", str(final), str(final + [6])]


# A call that only reads a set never waits for its lock: it reads the set as it is while
# another process holds the lock to change it (the change has not moved anything in yet).
READ_BESIDE_A_CHANGE = """
import json, os, subprocess, sys
from ondrek.io import BadFileError
from ondrek.io.lector import lector
from ondrek.io.particles import read_particles
from ondrek.io.set import is_multiset, read_set

target, call, hold = sys.argv[1], sys.argv[2], sys.argv[3]
other = subprocess.Popen([sys.executable, "-c", hold, target], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         text=True)
other.stdout.readline()
first = lambda buffer: int(buffer.frames[0].components["PIXEL"][0][0, 0])
try:
    if call == "read_set":
        print(json.dumps([first(b) for b in read_set(target)]))
    elif call == "is_multiset":
        print(json.dumps(is_multiset(target)))
    elif call == "lector":
        print(json.dumps(first(lector(os.path.join(target, "B00001.im7")))))
    else:
        try:
            read_particles(target)
        except BadFileError as error:
            print(json.dumps(type(error).__name__))
finally:
    other.stdin.write("go\\n")
    other.stdin.close()
    other.wait()
"""

READS = [
    # the call, what it gives while the change waits
    ("read_set", [1]),
    ("is_multiset", False),
    ("lector", 1),
    ("read_particles", "BadFileError"),
]


@pytest.mark.parametrize("call, read", READS, ids=[c[0] for c in READS])
def test_a_read_never_waits_for_the_sets_lock(tmp_path, call, read):
    target = str(tmp_path / "shot")
    write_set([np.full((2, 3), 1, np.uint16)], target)
    try:
        result = subprocess.run([sys.executable, "-c", READ_BESIDE_A_CHANGE, target, call, HOLDER],
                                capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        pytest.fail("the read waited for the lock of the change beside it")
    assert result.returncode == 0, result.stderr
    assert json.loads(result.stdout) == read
    assert [int(b.frames[0].components["PIXEL"][0][0, 0]) for b in read_set(target)] == [2, 3]


# ---- A Set object and the set it opened ----

def replace(target):
    write_set([words(50), words(51), words(52), words(53)], target)


def move(target):
    os.rename(target, target + "-moved")
    os.rename(target + ".set", target + "-moved.set")


def remove(target):
    shutil.rmtree(target)
    os.remove(target + ".set")


def move_and_put_another(target):
    move(target)
    write_set([words(60), words(61), words(62)], target)


REPLACE_IN_CHILD = """
import sys
import numpy as np
from ondrek.io.set import write_set
write_set([np.full((2, 3), 70 + i, np.uint16) for i in range(3)], sys.argv[1])
"""


def replace_in_another_process(target):
    result = subprocess.run([sys.executable, "-c", REPLACE_IN_CHILD, target], capture_output=True, text=True,
                            timeout=60)
    assert result.returncode == 0, result.stderr


CHANGES = [
    ("replaced", replace),
    ("replaced by another process", replace_in_another_process),
    ("moved", move),
    ("removed", remove),
    ("moved, another set put there", move_and_put_another),
]


@pytest.mark.parametrize("name, change", CHANGES, ids=[c[0] for c in CHANGES])
def test_a_set_object_never_reads_a_set_it_did_not_open(tmp_path, name, change):
    target = str(tmp_path / "shot")
    write_set([words(1), words(2), words(3)], target)
    opened = read_set(target)
    view = opened[1:]
    assert seeds([opened[0]]) == [1]
    change(target)
    assert len(opened) == 3
    for read in (lambda: opened[1], lambda: opened[2], lambda: opened[-1], lambda: list(opened), lambda: view[0],
                 lambda: list(view)):
        with pytest.raises(StaleSetError) as raised:
            read()
        assert raised.value.errno == errno.ESTALE
        assert raised.value.filename == target + ".set"
        assert str(raised.value).startswith("[Errno %d] the set %s was replaced, moved or removed since it was "
                                            "opened" % (errno.ESTALE, target))
    assert isinstance(raised.value, OSError)
    # The set read anew is the set there now.
    if os.path.exists(target + ".set"):
        assert seeds(read_set(target))[0] in (50, 60, 70)


def test_a_set_object_reads_its_set_while_nothing_changes_it(tmp_path):
    """Other sets written beside it, and reads of other objects, do not stop a Set."""
    target = str(tmp_path / "shot")
    write_set([words(1), words(2), words(3)], target)
    opened = read_set(target)
    write_set([words(9)], str(tmp_path / "other"))
    again = read_set(target)
    assert seeds(opened) == [1, 2, 3]
    assert seeds(again) == [1, 2, 3]
    assert seeds(opened[::-1]) == [3, 2, 1]


READER = """
import json, sys, time
from ondrek.io import BadFileError, StaleSetError
from ondrek.io.set import read_set
target, until = sys.argv[1], time.monotonic() + float(sys.argv[2])
objects = mixed = stale = 0
while time.monotonic() < until:
    try:
        s = read_set(target)
    except (StaleSetError, FileNotFoundError, BadFileError):
        # Between the old set's files going and the new set's coming there is no set.
        continue
    objects += 1
    seen = set()
    try:
        for buffer in s:
            seen.add(int(buffer.frames[0].components["PIXEL"][0][0, 0]) // 100)
    except StaleSetError:
        stale += 1
    if len(seen) > 1:
        mixed += 1
print(json.dumps({"objects": objects, "mixed": mixed, "stale": stale}))
"""


def test_a_reader_in_another_process_never_mixes_two_sets(tmp_path):
    """While this process replaces a set again and again, a reader in another process reads
    every object's buffers: each object gives buffers of one generation, or StaleSetError."""
    target = str(tmp_path / "shot")
    write_set([words(100 + i) for i in range(6)], target)
    reader = subprocess.Popen([sys.executable, "-c", READER, target, "4"], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
    generation = 1
    try:
        while reader.poll() is None:
            generation += 1
            write_set([words(generation * 100 + i) for i in range(6)], target)
        out, err = reader.communicate(timeout=60)
    finally:
        if reader.poll() is None:
            reader.kill()
    assert reader.returncode == 0, err
    outcome = json.loads(out)
    assert outcome["objects"] > 0
    assert outcome["mixed"] == 0, outcome
    assert generation > 2


# ---- A buffer file written or read in a set's folder while write_set changes the set ----
#
# A file directly in a set's folder is the set's: scribe writes it under the set's lock (it
# waits for a write_set that holds it, without the interpreter lock), and lector reads it
# without waiting (a running change is never disturbed). A file beside the set is no set's:
# scribe writes it at once.

BESIDE_A_WRITE = """
import json, os, sys, threading
import numpy as np
from ondrek.io.lector import lector
from ondrek.io.scribe import scribe
from ondrek.io.set import read_set, write_set

target, call, place = sys.argv[1], sys.argv[2], sys.argv[3]
folders = {"in the set": target, "through a link to the set's folder": target + "-link",
           "beside the set": os.path.dirname(target)}
file = os.path.join(folders[place], "B00001.im7")
holding, go = threading.Event(), threading.Event()
ended, read = [], []


def frames():
    yield np.full((2, 3), 2, np.uint16)
    holding.set()
    go.wait()
    yield np.full((2, 3), 3, np.uint16)


def change():
    write_set(frames(), target)
    ended.append("write_set")


def other():
    if call == "scribe":
        scribe(np.full((2, 3), 9, np.uint16), file)
    else:
        read.append(int(lector(file).frames[0].components["PIXEL"][0][0, 0]))
    ended.append(call)


writer = threading.Thread(target=change, daemon=True)
writer.start()
holding.wait()
caller = threading.Thread(target=other, daemon=True)
caller.start()
# A call that needs the set's lock is still waiting after this; one that does not has ended.
caller.join(timeout=0.5)
go.set()
writer.join(timeout=30)
caller.join(timeout=30)
print(json.dumps({"ended": ended, "hung": [writer.is_alive(), caller.is_alive()], "read": read,
                  "final": [int(b.frames[0].components["PIXEL"][0][0, 0]) for b in read_set(target)]}))
sys.stdout.flush()
os._exit(0)
"""

BESIDE_A_WRITE_CASES = [
    # the call, where its file is, which call ends first, what the set holds at the end
    ("scribe", "in the set", ["write_set", "scribe"], [9, 3]),
    ("scribe", "through a link to the set's folder", ["write_set", "scribe"], [9, 3]),
    ("scribe", "beside the set", ["scribe", "write_set"], [2, 3]),
    ("lector", "in the set", ["lector", "write_set"], [2, 3]),
    ("lector", "through a link to the set's folder", ["lector", "write_set"], [2, 3]),
]


@pytest.mark.parametrize("call, place, ended, final", BESIDE_A_WRITE_CASES,
                         ids=["%s %s" % c[:2] for c in BESIDE_A_WRITE_CASES])
def test_a_buffer_file_in_a_sets_folder_takes_turns_with_write_set(tmp_path, call, place, ended, final):
    target = str(tmp_path / "shot")
    write_set([np.full((2, 3), 1, np.uint16)], target)
    os.symlink(target, target + "-link")
    if place == "beside the set":
        write_set([np.full((2, 3), 5, np.uint16)], str(tmp_path / "other"))
        os.rename(str(tmp_path / "other" / "B00001.im7"), str(tmp_path / "B00001.im7"))
    try:
        result = subprocess.run([sys.executable, "-c", BESIDE_A_WRITE, target, call, place],
                                capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        pytest.fail("the calls did not end: a wait for the set's lock holds the interpreter lock")
    assert result.returncode == 0, result.stderr
    outcome = json.loads(result.stdout)
    assert outcome["hung"] == [False, False]
    assert outcome["ended"] == ended
    assert outcome["final"] == final
    if call == "lector":
        # The set as it was before the write: the write's new files are not in place yet.
        assert outcome["read"] == [1]
    # Nothing of the change is left beside the set.
    assert sorted(name for name in os.listdir(str(tmp_path)) if name.startswith(".")) == []
