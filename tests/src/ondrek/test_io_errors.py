"""The I/O failures of the modules of ondrek.io reach Python as Python's own classes, with the
system's error number and the file's name: OSError (ENOSPC) for a full disk,
PermissionError for a file the account may not read, FileNotFoundError for a buffer file
that is missing from its set, BadFileError for a damaged one."""

import errno
import json
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
import pytest

from conftest import nobody_child
from ondrek.io import BadFileError
from ondrek.io.lector import lector
from ondrek.io.particles import read_particles, write_particles
from ondrek.io.scribe import scribe
from ondrek.io.set import append_to_set, read_set, write_set


def words(seed, shape=(2, 3)):
    return np.full(shape, seed, np.uint16)


def seeds(result):
    return [int(buffer.frames[0].components["PIXEL"][0][0, 0]) for buffer in result]


# ---- A full disk: a small tmpfs mounted in a private mount namespace of a child ----

FULL_DISK = """
import errno, json, os, sys
import numpy as np
from ondrek.io.scribe import scribe
from ondrek.io.particles import write_particles
from ondrek.types.particles import particle_t
from ondrek.io.set import append_to_set, read_set, write_set

folder, call = sys.argv[1], sys.argv[2]
target = os.path.join(folder, "shot")
noise = np.random.default_rng(1).integers(0, 65535, (1024, 1024), dtype=np.uint16)
write_set([np.full(noise.shape, 5, np.uint16)], target)
try:
    if call == "write_set":
        write_set([noise, noise], target, compress=False)
    elif call == "append_to_set":
        append_to_set(noise, target, compress=False)
    elif call == "scribe":
        scribe(noise, os.path.join(folder, "big.im7"), compress=False)
    elif call == "write_particles":
        many = np.zeros(40000, particle_t)
        write_particles({"times": [0.0, 1.0], "particles": [many, many]}, os.path.join(folder, "parts"))
    outcome = {"error": None}
except Exception as error:
    outcome = {"error": type(error).__name__, "errno": getattr(error, "errno", None),
               "filename": getattr(error, "filename", None), "text": str(error)}
outcome["set"] = [int(b.frames[0].components["PIXEL"][0][0, 0]) for b in read_set(target)]
print(json.dumps(outcome))
"""


def run_on_a_full_disk(call):
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        pytest.skip("a private tmpfs needs root and unshare")
    folder = tempfile.mkdtemp(prefix="ondrek-full")
    try:
        script = 'mount -t tmpfs -o size=1m tmpfs "$1" && exec "$2" -c "$3" "$1" "$4"'
        result = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh",
                                 folder, sys.executable, FULL_DISK, call], capture_output=True, text=True,
                                timeout=60)
        if result.returncode != 0 and "mount" in result.stderr and "Traceback" not in result.stderr:
            pytest.skip("no private tmpfs: " + result.stderr.strip())
        assert result.returncode == 0, result.stderr
        return folder, json.loads(result.stdout)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


FULL = [
    # call, the file the error names (relative to the tmpfs; a set's new buffer files are
    # written in its staging folder), whether the name is a buffer file of the set
    ("write_set", ".im7"),
    ("append_to_set", "shot/B00002.im7"),
    ("scribe", "big.im7"),
    ("write_particles", "parts/snapshots.bin"),
]


@pytest.mark.parametrize("call, named", FULL, ids=[c[0] for c in FULL])
def test_a_full_disk_is_an_os_error_with_enospc_and_the_file(call, named):
    folder, outcome = run_on_a_full_disk(call)
    assert outcome["error"] == "OSError", outcome
    assert outcome["errno"] == errno.ENOSPC, outcome
    assert outcome["filename"] is not None and outcome["filename"].startswith(folder + "/"), outcome
    assert outcome["filename"].endswith(named), outcome
    assert "No space left on device" in outcome["text"], outcome
    # What was stored before stays.
    assert outcome["set"] == [5]


# ---- A buffer file of a set: unreadable, missing, damaged ----

UNREADABLE = """
import json, sys
from ondrek.io.lector import lector
from ondrek.io.set import read_set
target, file = sys.argv[1], sys.argv[2]
outcome = []
opened = read_set(target)
for name, call in (("set", lambda: opened[1]), ("lector", lambda: lector(file)),
                   ("iterate", lambda: list(opened))):
    try:
        call()
        outcome.append([name, None])
    except Exception as error:
        outcome.append([name, type(error).__name__, getattr(error, "errno", None), getattr(error, "filename", None)])
print(json.dumps(outcome))
"""


def test_an_unreadable_buffer_file_is_a_permission_error_naming_it():
    prelude, environment = nobody_child()
    folder = tempfile.mkdtemp(prefix="ondrek-unreadable")
    try:
        os.chmod(folder, 0o755)
        target = os.path.join(folder, "shot")
        write_set([words(1), words(2), words(3)], target)
        file = os.path.join(target, "B00002.im7")
        os.chmod(file, 0)
        result = subprocess.run([sys.executable, "-c", prelude + UNREADABLE, target, file], capture_output=True,
                                text=True, timeout=60, cwd="/", env=environment)
        assert result.returncode == 0, result.stderr
        assert json.loads(result.stdout) == [[name, "PermissionError", errno.EACCES, file]
                                             for name in ("set", "lector", "iterate")]
    finally:
        shutil.rmtree(folder)


def cut(path):
    with open(path, "r+b") as file:
        file.truncate(40)


BROKEN = [
    # how the file is spoiled, the class, the error number (None: not checked)
    ("missing", os.remove, FileNotFoundError, errno.ENOENT),
    ("cut short", cut, BadFileError, None),
]


@pytest.mark.parametrize("name, spoil, error, number", BROKEN, ids=[c[0] for c in BROKEN])
def test_a_broken_buffer_file_of_a_set_is_named_by_its_file(tmp_path, name, spoil, error, number):
    target = str(tmp_path / "shot")
    write_set([words(1), words(2), words(3)], target)
    file = os.path.join(target, "B00002.im7")
    opened = read_set(target)
    spoil(file)
    calls = [lambda: opened[1], lambda: list(opened)]
    if name != "missing":
        calls.append(lambda: lector(file))
    for call in calls:
        with pytest.raises(error) as raised:
            call()
        assert raised.value.filename == file
        if number is not None:
            assert raised.value.errno == number
        assert "B00002" in str(raised.value)
    # The buffers around it still read.
    assert seeds([opened[0], opened[2]]) == [1, 3]


def test_a_missing_buffer_file_of_a_vector_set_is_named_with_its_extension(tmp_path):
    from ondrek.types.frame import vec2c
    target = str(tmp_path / "flow")
    fields = []
    for seed in range(3):
        field = np.zeros((2, 3), vec2c)
        field["u"] = seed
        fields.append(field)
    write_set(fields, target)
    os.remove(os.path.join(target, "B00002.vc7"))
    with pytest.raises(FileNotFoundError) as raised:
        read_set(target)[1]
    assert raised.value.filename == os.path.join(target, "B00002.vc7")
    assert raised.value.errno == errno.ENOENT


def test_lector_of_a_missing_file_is_file_not_found(tmp_path):
    file = str(tmp_path / "none.im7")
    with pytest.raises(FileNotFoundError) as raised:
        lector(file)
    assert raised.value.errno == errno.ENOENT
    assert raised.value.filename == file


# ---- A file of a particle-field set: unreadable, missing, damaged ----

def particle_set(folder):
    from ondrek.types.particles import particle_t
    target = os.path.join(str(folder), "parts")
    particles = np.zeros(4, particle_t)
    particles["x"] = [1, 2, 3, 4]
    write_particles({"times": [0.0, 1.0], "particles": [particles, particles]}, target)
    return target


UNREADABLE_PARTICLES = """
import json, sys
from ondrek.io.particles import read_particles
try:
    read_particles(sys.argv[1])[0]
    print(json.dumps([None]))
except Exception as error:
    print(json.dumps([type(error).__name__, getattr(error, "errno", None), getattr(error, "filename", None)]))
"""


@pytest.mark.parametrize("name", ["info.bin", "snapshots.bin", "tracks.bin"])
def test_an_unreadable_particle_file_is_a_permission_error_naming_it(name):
    prelude, environment = nobody_child()
    folder = tempfile.mkdtemp(prefix="ondrek-unreadable")
    try:
        os.chmod(folder, 0o755)
        target = particle_set(folder)
        file = os.path.join(target, name)
        os.chmod(file, 0)
        result = subprocess.run([sys.executable, "-c", prelude + UNREADABLE_PARTICLES, target], capture_output=True,
                                text=True, timeout=60, cwd="/", env=environment)
        assert result.returncode == 0, result.stderr
        assert json.loads(result.stdout) == ["PermissionError", errno.EACCES, file]
    finally:
        shutil.rmtree(folder)


def cut_to(size):
    def spoil(path):
        with open(path, "r+b") as file:
            file.truncate(size)
    return spoil


BROKEN_PARTICLES = [
    # the file, how it is spoiled, the class, the error number (None: not checked)
    ("info.bin", os.remove, FileNotFoundError, errno.ENOENT),
    ("snapshots.bin", os.remove, FileNotFoundError, errno.ENOENT),
    ("tracks.bin", os.remove, FileNotFoundError, errno.ENOENT),
    ("snapshotpositions.bin", os.remove, FileNotFoundError, errno.ENOENT),
    ("info.bin", cut_to(3), BadFileError, None),
    ("snapshots.bin", cut_to(3), BadFileError, None),
    ("tracks.bin", cut_to(3), BadFileError, None),
    ("snapshotpositions.bin", cut_to(3), BadFileError, None),
]


@pytest.mark.parametrize("name, spoil, error, number", BROKEN_PARTICLES,
                         ids=["%s %s" % (c[0], "missing" if c[1] is os.remove else "cut") for c in BROKEN_PARTICLES])
def test_a_broken_particle_file_is_named_by_its_file(tmp_path, name, spoil, error, number):
    target = particle_set(tmp_path)
    file = os.path.join(target, name)
    spoil(file)
    with pytest.raises(error) as raised:
        read_particles(target)[0]
    assert raised.value.filename == file
    if number is not None:
        assert raised.value.errno == number
    else:
        assert raised.value.errno is None
    assert name in str(raised.value)


def garbage(path):
    with open(path, "wb") as file:
        file.write(b"not an image file at all" * 4)


def file_type_2(path):
    # The word at offset 0 is the file's type: 2 and above is not an IM7 file.
    with open(path, "r+b") as file:
        file.write(b"\x02\x00")


OTHER_KIND = [
    # how the buffer file is spoiled, a text the error carries
    ("garbage", garbage, "Invalid header."),
    ("file type 2", file_type_2, "File not of type IM7."),
]


@pytest.mark.parametrize("spoil, text", [c[1:] for c in OTHER_KIND], ids=[c[0] for c in OTHER_KIND])
def test_a_buffer_file_of_another_kind_in_a_set_is_a_bad_file_naming_it(tmp_path, spoil, text):
    target = str(tmp_path / "shot")
    write_set([words(1), words(2)], target)
    file = os.path.join(target, "B00002.im7")
    spoil(file)
    for call in (lambda: read_set(target)[1], lambda: lector(file)):
        with pytest.raises(BadFileError) as raised:
            call()
        assert raised.value.filename == file
        assert "B00002.im7" in str(raised.value)
        assert text in str(raised.value)
