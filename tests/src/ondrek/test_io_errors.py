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
from full_disk import run_on_a_full_disk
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
    outcome = error_outcome(error)
outcome["set"] = [int(b.frames[0].components["PIXEL"][0][0, 0]) for b in read_set(target)]
print(json.dumps(outcome))
"""


FULL = [
    # call, the file the error names (relative to the tmpfs): a set's new buffer files are
    # written in its staging folder, and named as the set's own, never by that folder
    ("write_set", "shot/B00001.im7"),
    ("append_to_set", "shot/B00002.im7"),
    ("scribe", "big.im7"),
    ("write_particles", "parts/snapshots.bin"),
]


@pytest.mark.parametrize("call, named", FULL, ids=[c[0] for c in FULL])
def test_a_full_disk_is_an_os_error_with_enospc_and_the_file(call, named):
    folder, outcome = run_on_a_full_disk("ondrek-full", FULL_DISK, call)
    assert outcome["error"] == "OSError", outcome
    assert outcome["errno"] == errno.ENOSPC, outcome
    assert outcome["filename"] is not None and outcome["filename"].startswith(folder + "/"), outcome
    assert outcome["filename"].endswith(named), outcome
    assert "No space left on device" in outcome["text"], outcome
    assert ".writing" not in outcome["text"] + outcome["filename"], outcome
    # What was stored before stays.
    assert outcome["set"] == [5]


ROOM = """
import json, os, sys
import numpy as np
from ondrek.io.particles import write_particles
from ondrek.types.particles import particle_t

folder = sys.argv[1]
filler = os.path.join(folder, "filler")
particles = np.zeros(3, particle_t)
scalars = {"diameter": [np.ones(3, np.float32)] * 2}
outcomes = []
for pages in range(int(sys.argv[2])):
    empty_folder(folder)
    # The disk filled up, then the given number of pages made free again.
    fill_leaving(filler, pages, (65536, 4096))
    try:
        write_particles({"times": [0.0, 1.0], "particles": [particles, particles], "scalars": scalars},
                        os.path.join(folder, "parts"))
        outcomes.append({"error": None})
    except Exception as error:
        outcomes.append(error_outcome(error))
print(json.dumps(outcomes))
"""


def test_every_file_of_a_particle_set_on_a_full_disk_is_an_os_error_with_enospc_naming_it():
    """write_particles with the disk full after 0, 1, 2, ... more pages: whichever file of
    the set finds no room (those written through the safe write among them: the set's
    information, snapshot positions, tracks and scales), the error is OSError ENOSPC
    naming that file."""
    folder, outcomes = run_on_a_full_disk("ondrek-room", ROOM, 16, timeout=120)
    failed = [outcome for outcome in outcomes if outcome["error"] is not None]
    assert failed and outcomes[-1]["error"] is None, outcomes
    named = set()
    for outcome in failed:
        assert outcome["error"] == "OSError" and outcome["errno"] == errno.ENOSPC, outcome
        assert outcome["filename"].startswith(folder + "/"), outcome
        assert "No space left on device" in outcome["text"], outcome
        named.add(os.path.basename(outcome["filename"]))
    assert named & {"info.bin", "snapshotpositions.bin", "tracks.bin", "scales.xml"}, named


SET_ROOM = """
import json, os, sys
import numpy as np
from ondrek.io.scribe import scribe
from ondrek.io.set import append_to_set, read_set, write_set

folder, call, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
filler = os.path.join(folder, "filler")
outcomes = []
for pages in range(rounds):
    empty_folder(folder)
    kept = os.path.join(folder, "kept")
    write_set([np.full((8, 8), 5, np.uint16)], kept)
    target = kept if call == "replace" else os.path.join(folder, "new")
    # The disk filled up, then the given number of pages made free again.
    fill_leaving(filler, pages, (65536, 4096, 512))
    try:
        if call == "append_to_set":
            append_to_set(np.full((8, 8), 6, np.uint16), kept)
        elif call == "scribe":
            scribe(np.full((64, 64), 6, np.uint16), os.path.join(folder, "alone.im7"))
        else:
            write_set([np.full((8, 8), 6 + i, np.uint16) for i in range(3)], target)
        outcome = {"error": None}
    except Exception as error:
        outcome = error_outcome(error)
    os.remove(filler)
    outcome["kept"] = [int(b.frames[0].components["PIXEL"][0][0, 0]) for b in read_set(kept)]
    outcome["entries"] = sorted(os.listdir(folder))
    outcomes.append(outcome)
print(json.dumps(outcomes))
"""

SET_ROOM_CALLS = [
    # the call (write_set of a new set or over the kept one, an append to the kept one, a
    # file written alone), the buffers of the kept set after the call succeeded
    ("new", [5]),
    ("replace", [6, 7, 8]),
    ("append_to_set", [5, 6]),
    ("scribe", [5]),
]


@pytest.mark.parametrize("call, after", SET_ROOM_CALLS, ids=[c[0] for c in SET_ROOM_CALLS])
def test_a_write_on_a_full_disk_at_every_step_is_enospc_and_keeps_what_was_there(call, after):
    """A write with the disk full after 0, 1, 2, ... more pages: whichever step finds no
    room (the staging folder, the new set's folder, its parameter file and the staging of
    its create, a buffer file and the seek that writes out its header, the journal of the
    move into place), the error is OSError with ENOSPC naming a file on the disk, never
    another class or number, and the set that was there stays whole with nothing left
    beside it."""
    folder, outcomes = run_on_a_full_disk("ondrek-setroom", SET_ROOM, call, 12, timeout=120)
    failed = [outcome for outcome in outcomes if outcome["error"] is not None]
    assert failed and outcomes[-1]["error"] is None, outcomes
    assert any(outcome["error"] == "OSError" for outcome in failed), outcomes
    for outcome in failed:
        assert outcome["error"] == "OSError" and outcome["errno"] == errno.ENOSPC, outcome
        assert outcome["filename"].startswith(folder + "/"), outcome
        assert "No space left on device" in outcome["text"], outcome
        # The file named is the set the caller named, never the library's staging folder.
        assert ".writing" not in outcome["filename"], outcome
        assert outcome["kept"] == [5], outcome
        assert outcome["entries"] == ["kept", "kept.set"], outcome
    assert outcomes[-1]["kept"] == after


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


def fifo(path):
    os.remove(path)
    os.mkfifo(path)


def link_to_nothing(path):
    os.remove(path)
    os.symlink(path + ".gone", path)


BROKEN = [
    # how the file is spoiled, the class and error number (None: errno is None) from the set
    # and from lector (None: lector is not asked), a text the set's error carries
    ("missing", os.remove, FileNotFoundError, errno.ENOENT, None, None, "B00002"),
    ("cut short", cut, BadFileError, None, BadFileError, None, "B00002"),
    # There, but no file to read: named as what it is, never as missing, never opened in a
    # way that waits for a writer.
    ("a FIFO", fifo, BadFileError, None, BadFileError, None, "not a regular file"),
    ("a link to nothing", link_to_nothing, FileNotFoundError, errno.ENOENT, FileNotFoundError, errno.ENOENT,
     "B00002"),
]


@pytest.mark.parametrize("name, spoil, error, number, by_lector, lector_number, text", BROKEN,
                         ids=[c[0] for c in BROKEN])
def test_a_broken_buffer_file_of_a_set_is_named_by_its_file(tmp_path, name, spoil, error, number, by_lector,
                                                             lector_number, text):
    target = str(tmp_path / "shot")
    write_set([words(1), words(2), words(3)], target)
    file = os.path.join(target, "B00002.im7")
    opened = read_set(target)
    spoil(file)
    # The set opened before the file was spoiled, the set opened after it, and the file.
    calls = [(lambda: opened[1], error, number), (lambda: list(opened), error, number),
             (lambda: read_set(target)[1], error, number)]
    if by_lector is not None:
        calls.append((lambda: lector(file), by_lector, lector_number))
    for call, expected, code in calls:
        with pytest.raises(expected) as raised:
            call()
        assert type(raised.value) is expected
        assert raised.value.filename == file
        assert raised.value.errno == code
        assert "B00002" in str(raised.value)
        # A file that is there is never taken for a gap in the set.
        if name != "missing":
            assert "Gap" not in str(raised.value)
    for call, _, _ in calls[:3]:
        with pytest.raises(error) as raised:
            call()
        assert text in str(raised.value)
    # The buffers around it still read.
    assert seeds([opened[0], opened[2]]) == [1, 3]
    assert os.path.lexists(file) == (name != "missing")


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
    diameters = np.full(4, 0.5, np.float32)
    write_particles({"times": [0.0, 1.0], "particles": [particles, particles],
                     "scalars": {"diameter": [diameters, diameters]}, "attributes": {"Operator": "ondrek"}},
                    target)
    return target


# Every file of a particle-field set: its own data and its side files (global and block
# attributes, scales, scalar values, shapes).
PARTICLE_FILES = ["info.bin", "snapshots.bin", "snapshotpositions.bin", "tracks.bin", "attributes.attr",
                  "attributesblocks.attr", "scales.xml", "scalars_0.bin", "shapes.bin"]


def test_the_particle_set_of_the_tables_has_every_file(tmp_path):
    assert sorted(os.listdir(particle_set(tmp_path))) == sorted(PARTICLE_FILES)


UNREADABLE_PARTICLES = """
import json, sys
from ondrek.io.particles import read_particles
try:
    read_particles(sys.argv[1])[0]
    print(json.dumps([None]))
except Exception as error:
    print(json.dumps([type(error).__name__, getattr(error, "errno", None), getattr(error, "filename", None)]))
"""


@pytest.mark.parametrize("name", PARTICLE_FILES)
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


SPOILED = [
    # how a file is spoiled, the class, the error number (None: errno is None)
    ("missing", os.remove, FileNotFoundError, errno.ENOENT),
    ("cut", cut_to(3), BadFileError, None),
    ("a FIFO", fifo, BadFileError, None),
]

BROKEN_PARTICLES = [(name,) + spoiled for name in PARTICLE_FILES for spoiled in SPOILED]


@pytest.mark.parametrize("name, how, spoil, error, number", BROKEN_PARTICLES,
                         ids=["%s %s" % (c[0], c[1]) for c in BROKEN_PARTICLES])
def test_a_broken_particle_file_is_named_by_its_file(tmp_path, name, how, spoil, error, number):
    target = particle_set(tmp_path)
    file = os.path.join(target, name)
    spoil(file)
    with pytest.raises(error) as raised:
        read_particles(target)[0]
    assert raised.value.filename == file
    assert raised.value.errno == number
    assert name in str(raised.value)
    assert type(raised.value) is error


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


# ---- Entries that are there but are no files: never written over, never waited for ----

def entry_tree(folder):
    """Every entry below the folder with its kind (and a file's bytes)."""
    import stat
    found = {}
    for root, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(root, name)
            mode = os.lstat(path).st_mode
            if stat.S_ISREG(mode):
                with open(path, "rb") as file:
                    found[os.path.relpath(path, folder)] = file.read()
            else:
                found[os.path.relpath(path, folder)] = stat.S_IFMT(mode)
    return found


IN_THE_WAY = """
import json, os, sys
import numpy as np
from ondrek.io.scribe import scribe
from ondrek.io.set import append_to_set, write_set
call, target = sys.argv[1], sys.argv[2]
data = np.full((2, 3), 7, np.uint16)
try:
    if call == "scribe":
        scribe(data, target)
    elif call == "write_set":
        write_set([data], target)
    elif call == "write_set onto the folder":
        write_set([data], target[:-len(".set")])
    outcome = {"error": None}
except Exception as error:
    outcome = {"error": type(error).__name__, "errno": getattr(error, "errno", None),
               "filename": getattr(error, "filename", None), "text": str(error)}
print(json.dumps(outcome))
"""

WRITES_ONTO = [
    # the call, the entry it meets (relative to the folder), how the entry is made, the
    # class and errno of the refusal
    ("scribe", "pipe.im7", os.mkfifo, "FileExistsError", errno.EEXIST),
    ("scribe", "device.im7", lambda path: os.symlink("/dev/null", path), "FileExistsError", errno.EEXIST),
    ("write_set onto the folder", "x.set", os.mkfifo, "FileExistsError", errno.EEXIST),
    ("write_set onto the folder", "x.set", lambda path: os.symlink(path + ".gone", path), "FileExistsError",
     errno.EEXIST),
    ("write_set onto the folder", "x.set", os.mkdir, "IsADirectoryError", errno.EISDIR),
]


@pytest.mark.parametrize("call, entry, make, error, number", WRITES_ONTO,
                         ids=["%s, %s %d" % (c[0], c[1], i) for i, c in enumerate(WRITES_ONTO)])
def test_a_write_onto_an_entry_that_is_no_file_is_refused_naming_it(tmp_path, call, entry, make, error, number):
    """A pipe with no reader, a device, a link to nothing or a folder where the written file
    (or the set's parameter file) goes is refused with an error naming the entry, which is
    kept as it was; nothing is written and nothing waits for the pipe's other end (the
    child runs under a watchdog; a wait would be a time-out, not a pass)."""
    target = str(tmp_path / entry)
    make(target)
    before = entry_tree(str(tmp_path))
    result = subprocess.run([sys.executable, "-c", IN_THE_WAY, call, target], capture_output=True, text=True,
                            timeout=60)
    assert result.returncode == 0, result.stderr
    outcome = json.loads(result.stdout)
    assert outcome["error"] == error, outcome
    assert outcome["errno"] == number, outcome
    assert outcome["filename"] == target, outcome
    assert target in outcome["text"] and "kept" in outcome["text"], outcome
    assert entry_tree(str(tmp_path)) == before


# ---- A file of a recording: missing, unreadable, cut, no regular file ----

# Every file of the recording the probe writes (one 16-bit camera with a mask): its index,
# the frame and mask tables and their frame-data files, the frame scales, the attributes of
# the frame and of the recording.
RECORDING_FILES = ["ReaderConfiguration.xml", "Frame0-0.ims", "Frame0-1.ims", "Mask0-0.ims", "Mask0-1.ims",
                   "FrameScales0.scales", "MetaData0.attr", "MetaData1.attr"]


def recording(folder):
    import core_probe
    target = os.path.join(str(folder), "rec")
    core_probe.stream_set(target, 3, 5, 3)
    return target


def test_the_recording_of_the_tables_has_every_file(tmp_path):
    target = recording(tmp_path)
    assert sorted(os.listdir(target)) == sorted(RECORDING_FILES)
    assert len(read_set(target)) == 3


def to_folder(path):
    os.remove(path)
    os.mkdir(path)


# What read_set and the reads of every buffer give, in a child when it reads as another
# account: the error's class, errno, file and text; or the count of buffers when nothing
# fails.
READ_RECORDING = """
import json, sys
from ondrek.io.set import read_set
try:
    opened = read_set(sys.argv[1])
    count = len(opened)
    list(opened)
    outcome = {"error": None, "count": count}
except Exception as error:
    outcome = {"error": type(error).__name__, "errno": getattr(error, "errno", None),
               "filename": getattr(error, "filename", None), "text": str(error)}
print(json.dumps(outcome))
"""


def read_recording(target, prelude="", environment=None):
    """The outcome of READ_RECORDING, run in a child under a watchdog: a FIFO that made a
    read wait for its writer would be a time-out, not a pass."""
    result = subprocess.run([sys.executable, "-c", prelude + READ_RECORDING, target], capture_output=True,
                            text=True, timeout=60, cwd="/", env=environment)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


RECORDING_SPOILED = [
    # how the file is spoiled, the class and the error number (None: errno is None)
    ("missing", os.remove, "FileNotFoundError", errno.ENOENT),
    ("cut", cut_to(3), "BadFileError", None),
    ("a FIFO", fifo, "BadFileError", None),
    ("a folder", to_folder, "BadFileError", None),
    ("a link to nothing", link_to_nothing, "FileNotFoundError", errno.ENOENT),
]

BROKEN_RECORDINGS = [(name,) + spoiled for name in RECORDING_FILES for spoiled in RECORDING_SPOILED]


@pytest.mark.parametrize("name, how, spoil, error, number", BROKEN_RECORDINGS,
                         ids=["%s %s" % (c[0], c[1]) for c in BROKEN_RECORDINGS])
def test_a_broken_file_of_a_recording_is_named_by_its_file(tmp_path, name, how, spoil, error, number):
    """read_set of the recording, or the read of its buffers, fails with the class and the
    error number of what happened to the file, naming it; never an empty recording, never
    buffers read without the file."""
    target = recording(tmp_path)
    file = os.path.join(target, name)
    spoil(file)
    outcome = read_recording(target)
    assert outcome["error"] == error, outcome
    assert outcome["errno"] == number, outcome
    assert outcome["filename"] == file, outcome
    assert name in outcome["text"], outcome
    assert os.path.lexists(file) == (how != "missing")


@pytest.mark.parametrize("name", RECORDING_FILES)
def test_an_unreadable_file_of_a_recording_is_a_permission_error_naming_it(name):
    if os.geteuid() == 0:
        prelude, environment = nobody_child()
    else:
        prelude, environment = "", None
    folder = tempfile.mkdtemp(prefix="ondrek-unreadable")
    try:
        os.chmod(folder, 0o755)
        target = recording(folder)
        file = os.path.join(target, name)
        os.chmod(file, 0)
        outcome = read_recording(target, prelude, environment)
        assert outcome["error"] == "PermissionError", outcome
        assert outcome["errno"] == errno.EACCES, outcome
        assert outcome["filename"] == file, outcome
        # Readable again, the recording reads whole: nothing was given up meanwhile.
        os.chmod(file, 0o644)
        assert read_recording(target) == {"error": None, "count": 3}
    finally:
        shutil.rmtree(folder)


# ---- Wrong kinds and entries that are no file: one form whichever module is asked ----

def a_pipe(folder):
    reading, writing = os.pipe()
    folder.pipe = (reading, writing)
    return "/dev/fd/%d" % reading


def a_fifo(folder):
    path = os.path.join(str(folder), "stream.im7")
    os.mkfifo(path)
    return path


def an_image_set(folder):
    path = os.path.join(str(folder), "Images")
    write_set([words(1)], path)
    return path


def a_vector_set(folder):
    from ondrek.types.frame import vec2c
    path = os.path.join(str(folder), "Vectors")
    write_set([np.zeros((3, 4), vec2c)], path)
    return path


class Folder(str):
    """The test's folder; a pipe made in it is closed when the test ends."""
    pipe = ()


WRONG_KIND = [
    # what the path names, the call, a text the error carries
    ("lector of a pipe", a_pipe, lector, "is not a regular file"),
    ("lector of a FIFO", a_fifo, lector, "is not a regular file"),
    ("lector of a device", lambda folder: "/dev/null", lector, "is not a regular file"),
    ("read_particles of an image set", an_image_set, read_particles, "is an image set, not a particle field"),
    ("read_particles of a vector set", a_vector_set, read_particles, "is a vector set, not a particle field"),
    ("read_set of a particle set", particle_set, read_set, "is a particle field"),
]


@pytest.mark.parametrize("name, make, call, text", WRONG_KIND, ids=[c[0] for c in WRONG_KIND])
def test_an_entry_of_the_wrong_kind_is_a_bad_file_naming_it(tmp_path, name, make, call, text):
    """A set of another kind than the call reads, and an entry that is there but is no file
    to read, are BadFileError (an OSError without error number) naming what was given,
    never RuntimeError nor an error number the system did not give."""
    folder = Folder(tmp_path)
    path = make(folder)
    try:
        with pytest.raises(OSError) as raised:
            call(path)
    finally:
        for descriptor in folder.pipe:
            os.close(descriptor)
    assert type(raised.value) is BadFileError, repr(raised.value)
    assert raised.value.errno is None, repr(raised.value)
    assert raised.value.filename is not None and \
        os.path.basename(raised.value.filename) == os.path.basename(path), repr(raised.value)
    assert text in str(raised.value), str(raised.value)


# ---- Every error of the library that carries the system's error number ----

@pytest.mark.parametrize("name", ["SystemFileOpenError", "SystemFileWriteError", "FileVerificationFailed",
                                  "SystemFileIOError", "SetReplaceError"])
@pytest.mark.parametrize("number", [errno.ENOSPC, errno.EXDEV, errno.EACCES, errno.EFBIG])
def test_every_error_carrying_a_number_is_an_os_error_with_it(tmp_path, name, number):
    import core_probe
    path = str(tmp_path / "B00001.im7")
    with pytest.raises(OSError) as raised:
        core_probe.raise_core_error(name, number, path)
    assert raised.value.errno == number
    assert raised.value.filename == path
    assert "the file can't be used" in str(raised.value)
