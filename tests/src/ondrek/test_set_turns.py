"""Calls on one set take turns whichever folder their account may write (a set of an
account's own in another account's folder is appended to under the lock of the set's own
folder), and a read during a replacement of the set finds the old set or the new one."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np
import pytest

from conftest import nobody_child
from ondrek.io import BadFileError, StaleSetError
from ondrek.io.set import append_to_set, is_multiset, read_set, write_set


def words(seed):
    return np.full((2, 3), seed, dtype=np.uint16)


def seeds(folder):
    return sorted(int(np.asarray(buffer.frames[0].components["PIXEL"][0]).flat[0]) for buffer in read_set(folder))


APPENDS = """
import sys
import numpy as np
from ondrek.io.set import append_to_set
target, first, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
print("ready", flush=True)
sys.stdin.readline()
for seed in range(first, first + count):
    append_to_set(np.full((2, 3), seed, dtype=np.uint16), target)
"""


@pytest.mark.parametrize("second_account", ["nobody", "root"])
def test_appends_take_turns_where_the_parent_folder_takes_no_new_entries(second_account):
    """Two processes append to nobody's set in root's folder: one of nobody's, and one of
    nobody's or of root's (who may write the parent folder and takes the lock file there):
    every buffer each reported is in the set."""
    prelude, environment = nobody_child()
    base = tempfile.mkdtemp(prefix="ondrek-turns")
    try:
        os.chmod(base, 0o755)
        parent = os.path.join(base, "P")
        os.mkdir(parent, 0o755)
        target = os.path.join(parent, "x")
        write_set([words(1), words(2)], target)
        nobody = __import__("pwd").getpwnam("nobody")
        for path in (target, target + ".set"):
            os.chown(path, nobody.pw_uid, nobody.pw_gid)
        for root, folders, files in os.walk(target):
            for name in folders + files:
                os.chown(os.path.join(root, name), nobody.pw_uid, nobody.pw_gid)
        count = 20
        runs = [(prelude, 100), (prelude if second_account == "nobody" else "", 200)]
        children = [subprocess.Popen([sys.executable, "-c", code + APPENDS, target, str(first), str(count)],
                                     env=environment, cwd="/", stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
                    for code, first in runs]
        # Both begin together, once both are ready.
        for child in children:
            assert child.stdout.readline() == "ready\n", child.stderr.read()
        for child in children:
            child.stdin.write("go\n")
            child.stdin.flush()
        for child in children:
            _, errors = child.communicate(timeout=120)
            assert child.returncode == 0, errors
        expected = sorted([1, 2] + [first + i for _, first in runs for i in range(count)])
        assert seeds(target) == expected
    finally:
        shutil.rmtree(base)


REPLACES = """
import sys, time
import numpy as np
from ondrek.io import set_files
from ondrek.io.set import write_set
set_files._step_hook = lambda step: time.sleep(0.02)
target = sys.argv[1]
generation = 0
while True:
    generation += 1
    write_set([np.full((2, 3), generation, dtype=np.uint16)] * (2 + generation % 2), target)
    if generation == 1:
        print("replacing", flush=True)
"""


@pytest.mark.parametrize("call", ["read_set", "is_multiset"])
def test_a_read_during_a_replacement_finds_the_old_or_the_new_set(tmp_path, call):
    """Another process replaces the set again and again, each step of its move into place
    made slow: every read finds a set (one of two or three buffers, all of one generation)."""
    target = str(tmp_path / "x")
    write_set([words(0)] * 2, target)
    writer = subprocess.Popen([sys.executable, "-c", REPLACES, target], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)
    looks = 0
    missed = []
    try:
        assert writer.stdout.readline() == "replacing\n"
        end = time.monotonic() + 2
        while time.monotonic() < end:
            looks += 1
            try:
                if call == "read_set":
                    found = seeds(target)
                    assert len(found) in (2, 3) and len(set(found)) == 1, found
                else:
                    assert is_multiset(target) is False
            except (BadFileError, FileNotFoundError) as error:
                missed.append(str(error))
            except StaleSetError:
                pass  # replaced again and again while it was opened: told as stale
    finally:
        writer.kill()
        _, errors = writer.communicate(timeout=60)
    assert writer.returncode == -9, errors
    assert looks >= 3
    assert missed == [], "%d of %d looks found no set: %s" % (len(missed), looks, missed[:3])
