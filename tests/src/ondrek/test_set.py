"""ondrek.io.set: lazy Set objects over the sets of the set layer, and writing sets from
arrays, lists of arrays, generators, Buffers and other sets. Sets written here are read
back through the module and through the set layer itself (core_probe.core_view)."""

import json
import os
import pickle
import re
import subprocess
import sys
import warnings

import numpy as np
import pytest

import core_probe
import ondrek
from conftest import IM7CHECK, IM7TOOL, REPORT, describe, needs_tools, pack_type
from ondrek.io import BadFileError
from ondrek.io.lector import lector
from ondrek.io.set import Set, SetView, append_to_set, is_multiset, read_set, write_set
from ondrek.types.frame import vec2c, vec3c
from ondrek.types.set_utils import IMAGE, PARTICLE_FIELD, RECORDING, VECTOR, guess_output_set_type


def pixels(buffer, frame=0):
    return buffer.frames[frame].components["PIXEL"][0]


def probe(tmp_path, suffix="probe", **script):
    """A probe set (see core_probe.probe_set) under a name of this test alone."""
    folder = str(tmp_path / (tmp_path.name + "_" + suffix))
    core_probe.probe_set(folder, **script)
    return folder


def words(seed, shape=(3, 4)):
    return (np.arange(np.prod(shape), dtype=np.uint16).reshape(shape) * 3 + seed).astype(np.uint16)


# --- Set: indexing, text form, closing, context ---------------------------------------

INDEXING = [
    ("negative", -1, [2], None),
    ("past the end", 3, None, (IndexError, None)),
    ("reversed slice", slice(None, None, -1), [2, 1, 0], None),
    ("slice past the end", slice(5, None), [], None),
    ("float", 1.0, None, (TypeError, "indices must be integers or slices, not <class 'float'>")),
    ("numpy integer", np.int64(1), [1], None),
    ("numpy unsigned integer", np.uint8(2), [2], None),
    ("numpy float", np.float64(1), None, (TypeError, "indices must be integers or slices, not <class 'numpy.float64'>")),
    ("text", "1", None, (TypeError, "indices must be integers or slices, not <class 'str'>")),
    ("bool", True, [1], None),
]


@pytest.mark.parametrize("name, key, loaded, error", INDEXING, ids=[c[0] for c in INDEXING])
def test_indexing_a_set_of_three_buffers(tmp_path, name, key, loaded, error):
    folder = probe(tmp_path)
    result = read_set(folder)
    assert len(result) == 3
    if error:
        with pytest.raises(error[0]) as raised:
            result[key]
        if error[1]:
            assert str(raised.value) == error[1]
        assert core_probe.probe_counts(folder)[0] == 0
        return
    got = result[key]
    buffers = list(got) if isinstance(key, slice) else [got]
    assert [int(pixels(b)[0, 0]) for b in buffers] == loaded
    assert all(int(pixels(b)[0, 1]) == 7 for b in buffers)
    assert core_probe.probe_counts(folder)[0] == len(loaded)


REPRS = [
    (VECTOR, 1, "<Vector set '{}' with 1 buffer>", None),
    (IMAGE, 0, "<Image set '{}' with 0 buffers>", None),
    (RECORDING, 12, "<Image set '{}' with 12 buffers>", None),
    ("SET_TYPE_ID_PLOT", 2, "<Set '{}' with 2 buffers>", "sets of type SET_TYPE_ID_PLOT are not supported yet"),
]


@pytest.mark.parametrize("type_id, size, text, warning", REPRS, ids=[c[0] for c in REPRS])
def test_text_form_type_and_warnings(tmp_path, type_id, size, text, warning):
    folder = probe(tmp_path, type_id=type_id, size=size)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = read_set(folder + ".set")
    assert [str(w.message) for w in caught] == ([warning] if warning else [])
    assert repr(result) == text.format(os.path.basename(folder))
    assert result.type_id == type_id and result.title == os.path.basename(folder)
    assert len(result) == size and not result.closed


def test_a_set_made_directly_is_empty():
    made = Set()
    assert (len(made), made.title, made.type_id, made.closed) == (0, None, None, False)
    assert repr(made) == "<Set 'None' with 0 buffers>"
    assert list(made) == []
    made.close()
    assert not made.closed  # nothing to close


def test_closing_twice_closes_the_set_once_and_refuses_indexing(tmp_path):
    folder = probe(tmp_path)
    result = read_set(folder)
    result.close()
    result.close()
    assert result.closed
    assert core_probe.probe_counts(folder) == (0, 1)
    with pytest.raises(ValueError, match="^can't use closed set$"):
        result[0]
    assert len(result) == 3 and result.type_id == IMAGE


def test_context_gives_the_set_and_closes_it_when_the_block_raises(tmp_path):
    folder = probe(tmp_path)
    result = read_set(folder)
    with result as entered:
        assert entered is result
        assert int(pixels(entered[2])[0, 0]) == 2
    assert result.closed
    again = read_set(probe(tmp_path, "second"))
    with pytest.raises(KeyError):
        with again:
            raise KeyError("inside")
    assert again.closed


def test_sets_cannot_be_pickled_but_can_be_subclassed(tmp_path):
    with pytest.raises(TypeError, match="^no default __reduce__ due to non-trivial __cinit__$"):
        pickle.dumps(read_set(probe(tmp_path)))

    class Named(Set):
        def name(self):
            return "named " + repr(self)

    assert Named().name() == "named <Set 'None' with 0 buffers>"


# --- Lazy loading ------------------------------------------------------------------------

def test_reading_a_set_and_its_length_load_nothing(tmp_path):
    folder = probe(tmp_path, size=5)
    result = read_set(folder)
    assert len(result) == 5
    assert core_probe.probe_counts(folder)[0] == 0
    assert [int(pixels(b)[0, 0]) for b in result] == [0, 1, 2, 3, 4]
    assert core_probe.probe_counts(folder)[0] == 5


def test_a_slice_is_a_view_that_loads_one_buffer_at_a_time(tmp_path):
    folder = probe(tmp_path, size=40)
    result = read_set(folder)
    view = result[::2]
    assert isinstance(view, SetView) and len(view) == 20
    assert (view.title, view.type_id) == (result.title, IMAGE)
    assert repr(view) == "<view of 20 buffers of %r>" % result
    assert core_probe.probe_counts(folder)[0] == 0
    for position, buffer in enumerate(view):
        assert int(pixels(buffer)[0, 0]) == 2 * position
        assert core_probe.probe_counts(folder)[0] == position + 1
    assert int(pixels(view[np.int32(-1)])[0, 0]) == 38
    inner = view[1::3][1:]
    assert len(inner) == 6 and [int(pixels(b)[0, 0]) for b in inner] == [8, 14, 20, 26, 32, 38]
    with pytest.raises(IndexError):
        view[20]
    with pytest.raises(TypeError, match="^indices must be integers or slices, not <class 'float'>$"):
        view[1.0]
    result.close()
    with pytest.raises(ValueError, match="^can't use closed set$"):
        next(iter(view))


PEAK = """
import resource, sys
import numpy as np
from ondrek.io.set import read_set, write_set
path = sys.argv[1]
write_set((np.full((512, 1024), i, np.float32) for i in range(40)), path, compress=False)
result = read_set(path)
first = result[0]
del first
base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
total = 0.0
for buffer in result[:]:
    total += float(buffer.frames[0].as_masked_array()[0, 0])
for buffer in result[::2]:
    total += float(buffer.frames[0].as_masked_array()[0, 0])
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(total, (peak - base) // 1024)
"""


def test_iterating_a_slice_of_forty_buffers_keeps_memory_near_one_buffer(tmp_path):
    # 40 buffers of 2 MiB: loading them all would take 80 MiB more; one at a time stays
    # within a few buffers. The sanitizer keeps freed memory aside unless told not to.
    environment = dict(os.environ)
    environment["ASAN_OPTIONS"] = (environment.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=0").lstrip(":")
    result = subprocess.run([sys.executable, "-c", PEAK, str(tmp_path / "Big")], capture_output=True, text=True,
                            env=environment, timeout=120)
    assert result.returncode == 0, result.stderr
    total, grown = result.stdout.split()
    assert float(total) == sum(range(40)) + sum(range(0, 40, 2))
    assert int(grown) < 24, "peak memory grew by %s MiB while iterating slices" % grown


def test_a_cut_buffer_file_fails_alone_and_stops_iteration_there(tmp_path):
    path = str(tmp_path / "Cut")
    write_set([words(i) for i in range(3)], path, compress=False)
    cut = os.path.join(path, "B00002.im7")
    with open(cut, "r+b") as file:
        file.truncate(os.path.getsize(cut) // 2)
    result = read_set(path)
    assert len(result) == 3
    np.testing.assert_array_equal(pixels(result[0]), words(0))
    np.testing.assert_array_equal(pixels(result[2]), words(2))
    with pytest.raises(BadFileError, match="B00002.im7"):
        result[1]
    seen = []
    with pytest.raises(BadFileError, match="B00002.im7"):
        for buffer in result:
            seen.append(buffer)
    assert len(seen) == 1


# --- Failures ----------------------------------------------------------------------------

def particle_set(tmp_path):
    from ondrek.io.particles import write_particles
    from test_particles import tracked_dict
    path = str(tmp_path / "Particles")
    write_particles(tracked_dict(1, 2, [0], [2], names=()), path)
    return path


def multi(tmp_path):
    path = str(tmp_path / "Loop")
    core_probe.multi_set(path, [2, 1])
    return path


def stream(tmp_path):
    path = str(tmp_path / "Recording")
    core_probe.stream_set(path, 2, 5, 3)
    return path


def no_set(tmp_path):
    os.makedirs(tmp_path / "Plain")
    return str(tmp_path / "Plain")


def unregistered(tmp_path):
    folder = tmp_path / "Unknown"
    os.makedirs(folder)
    (tmp_path / "Unknown.set").write_text('#GROUP Sets\nSetType = 256;\nSetIdentifier = "NoSuchSetType";\n')
    return str(folder)


def read_first(path):
    return read_set(path)[0]


def plain_file(tmp_path):
    (tmp_path / "Plain.im7").write_bytes(b"not a set")
    return str(tmp_path / "Plain.im7")


def read_particles_of(path):
    from ondrek.io.particles import read_particles
    return read_particles(path)


FAILURES = [
    ("no set", no_set, read_set, BadFileError, "{} is not a set: a set is a folder with a .set file of its name beside it"),
    ("nothing there", lambda t: str(t / "Missing"), read_set, FileNotFoundError,
     "[Errno 2] {0} is not a set: a set is a folder with a .set file of its name beside it: '{0}'"),
    ("a file", plain_file, read_set, NotADirectoryError,
     "[Errno 20] {0} is not a set: a set is a folder with a .set file of its name beside it: '{0}'"),
    ("unregistered type", unregistered, read_set, BadFileError, "set can't be opened, check if it is of supported type"),
    ("unregistered type, multi set test", unregistered, is_multiset, BadFileError,
     "set can't be opened, check if it is of supported type"),
    ("particle set", particle_set, read_set, BadFileError,
     "Particles is a particle field, use ondrek.read_particles to read it"),
    ("append to a multi set", multi, lambda p: append_to_set(words(1), p), RuntimeError,
     "appending to multisets is not supported"),
    ("append a tuple to a multi set", multi, lambda p: append_to_set((words(1),), p), TypeError,
     "expected Buffer, np.ndarray or list[np.ndarray], got tuple"),
    ("append to a stream set", stream, lambda p: append_to_set(np.zeros((3, 5), np.uint16), p), RuntimeError,
     "AppendBuffer"),
    ("particles from an image set", lambda t: existing_set(t), read_particles_of, BadFileError,
     "{} is an image set, not a particle field: use ondrek.io.set.read_set to read it"),
    ("append to a particle set", particle_set, lambda p: append_to_set(words(1), p), BadFileError,
     "Particles is a particle field, use ondrek.read_particles to read it"),
]


@pytest.mark.parametrize("name, make, call, error, text", FAILURES, ids=[c[0] for c in FAILURES])
def test_failures(tmp_path, name, make, call, error, text):
    path = make(tmp_path)
    before = sorted(os.listdir(tmp_path))
    with pytest.raises(error) as raised:
        call(path)
    assert type(raised.value) is error
    assert str(raised.value) == text.format(path)
    assert sorted(os.listdir(tmp_path)) == before


SCRIPTED_FAILURES = [
    ("no buffer", dict(null_index=1), lambda s: s[1], "buffer not available" + REPORT),
    ("set base refuses loading", dict(type_id="SET_TYPE_ID_PLOT", refuse=True), lambda s: s[0],
     "sets of type SET_TYPE_ID_PLOT can't load buffers"),
]


@pytest.mark.parametrize("name, script, call, text", SCRIPTED_FAILURES, ids=[c[0] for c in SCRIPTED_FAILURES])
def test_scripted_set_failures(tmp_path, name, script, call, text):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        result = read_set(probe(tmp_path, **script))
    with pytest.raises(RuntimeError) as raised:
        call(result)
    assert str(raised.value) == text


def test_appending_to_a_set_that_refuses_names_its_type(tmp_path):
    folder = probe(tmp_path, type_id=VECTOR, refuse=True)
    with pytest.raises(RuntimeError) as raised:
        append_to_set(vector_field(1), folder)
    assert str(raised.value) == "sets of type SET_TYPE_ID_VECTOR can't store buffers"


def test_a_missing_sub_set_reads_as_an_empty_malformed_set(tmp_path):
    path = multi(tmp_path)
    subs = read_set(path)
    missing = subs[1].title
    for sub in subs:
        sub.close()
    assert is_multiset(path)
    import shutil
    shutil.rmtree(os.path.join(path, missing))
    os.remove(os.path.join(path, missing + ".set"))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        again = read_set(path)
    assert [len(s) for s in again] == [2, 0]
    assert "malformed set" in [str(w.message) for w in caught]


# --- Writing: what must not happen --------------------------------------------------------

def existing_set(tmp_path):
    path = str(tmp_path / "Kept")
    write_set([words(1), words(2)], path)
    return path


# A set type that declines to create (here: one that is not registered) is named with the
# set; one whose create fails gives its own reason, which the set factory no longer keeps
# to its log.
CREATE_FAILURES = [
    ("NoSuchSetType", "set can't be created at {target}: the set type {type_id} did not create it"),
    ("FailingSet", "no space left on device"),
]


@pytest.mark.parametrize("type_id, text", CREATE_FAILURES, ids=[c[0] for c in CREATE_FAILURES])
def test_creation_that_fails_raises_before_anything_is_stored(tmp_path, monkeypatch, type_id, text):
    import ondrek.io.set as module
    core_probe.register_set_types()
    monkeypatch.setattr(module, "guess_output_set_type", lambda input: type_id)
    target = str(tmp_path / "Failed")
    with pytest.raises(RuntimeError) as raised:
        write_set([words(1)], target)
    assert type(raised.value) is RuntimeError
    assert str(raised.value) == text.format(target=target, type_id=type_id)
    assert os.listdir(tmp_path) == []


BAD_FIRST = [
    ("list", lambda: [np.zeros((2, 2), np.uint32), words(1)]),
    ("generator", lambda: (a for a in [np.zeros((2, 2), np.uint32), words(1)])),
    ("not a buffer", lambda: ["text"]),
]


@pytest.mark.parametrize("name, make", BAD_FIRST, ids=[c[0] for c in BAD_FIRST])
def test_an_input_failing_at_its_first_element_leaves_an_existing_set(tmp_path, name, make):
    path = existing_set(tmp_path)
    files = sorted(os.listdir(path))
    with pytest.raises(TypeError):
        write_set(make(), path)
    assert sorted(os.listdir(path)) == files
    kept = read_set(path)
    assert len(kept) == 2
    np.testing.assert_array_equal(pixels(kept[1]), words(2))


def tree(root):
    """Every folder and file under root, with the bytes of each file."""
    found = {}
    for folder, folders, files in os.walk(root):
        for name in folders:
            found[os.path.relpath(os.path.join(folder, name), root) + "/"] = None
        for name in files:
            with open(os.path.join(folder, name), "rb") as file:
                found[os.path.relpath(os.path.join(folder, name), root)] = file.read()
    return found


def raising_at(position, count=4):
    def generate():
        for index in range(count):
            if index == position:
                raise KeyError("element %d" % index)
            yield words(index)
    return generate()


def plain_folder(tmp_path):
    os.makedirs(tmp_path / "Plain" / "sub")
    (tmp_path / "Plain" / "notes.txt").write_text("my notes")
    return str(tmp_path / "Plain")


def set_of_three(tmp_path):
    path = str(tmp_path / "Three")
    write_set([words(i) for i in range(3)], path)
    return path


def new_target(tmp_path):
    return str(tmp_path / "New")


def deep_target(tmp_path):
    return str(tmp_path / "a" / "b" / "New")


# A failure of any kind, at any element, leaves what was at the target as it was, byte
# for byte: an existing set, a folder of other files, nothing at all (missing parent
# folders made for the set are removed again).
UNCHANGED = [
    ("plain folder with a user file", plain_folder, lambda: [words(1)], FileExistsError),
    ("plain folder, generator", plain_folder, lambda: (words(i) for i in range(2)), FileExistsError),
    ("existing set, bad second list element", set_of_three,
     lambda: [words(1), np.zeros((3, 4), np.complex64)], TypeError),
    ("existing set, bad last tuple element", set_of_three, lambda: (words(1), words(2), "text"), TypeError),
    ("existing set, generator raising at 0", set_of_three, lambda: raising_at(0), KeyError),
    ("existing set, generator raising at 1", set_of_three, lambda: raising_at(1), KeyError),
    ("existing set, generator raising at the last", set_of_three, lambda: raising_at(3), KeyError),
    ("new target, bad third element", new_target, lambda: [words(1), words(2), "text"], TypeError),
    ("new target, generator raising at 1", new_target, lambda: raising_at(1), KeyError),
    ("missing parents, generator raising at the last", deep_target, lambda: raising_at(3), KeyError),
    ("existing set, compress='no'", set_of_three, lambda: [words(1)], TypeError),
]


@pytest.mark.parametrize("name, make, input, error", UNCHANGED, ids=[c[0] for c in UNCHANGED])
def test_a_failing_write_leaves_the_target_as_it_was(tmp_path, name, make, input, error):
    path = make(tmp_path)
    before = tree(tmp_path)
    options = {"compress": "no"} if "compress" in name else {}
    with pytest.raises(error) as raised:
        write_set(input(), path, **options)
    assert tree(tmp_path) == before
    if error is FileExistsError:
        assert str(raised.value) == ("[Errno 17] set can't be created: the folder is not a set and holds other "
                                     "files (notes.txt, sub); write_set replaces sets only: '%s'" % path)
    if make is set_of_three:
        assert [int(pixels(b)[0, 0]) for b in read_set(path)] == [0, 1, 2]


def test_replacing_a_set_keeps_the_users_files_in_its_folder(tmp_path):
    path = set_of_three(tmp_path)
    (tmp_path / "Three" / "notes.txt").write_text("my notes")
    os.makedirs(tmp_path / "Three" / "analysis")
    (tmp_path / "Three" / "analysis" / "B00001.im7").write_bytes(b"mine")
    write_set([words(7), words(8)], path, compress=False)
    assert sorted(os.listdir(path)) == ["B00001.im7", "B00002.im7", "analysis", "notes.txt"]
    assert (tmp_path / "Three" / "notes.txt").read_text() == "my notes"
    assert (tmp_path / "Three" / "analysis" / "B00001.im7").read_bytes() == b"mine"
    result = read_set(path)
    assert [int(pixels(b)[0, 0]) for b in result] == [7, 8]
    assert sorted(os.listdir(tmp_path)) == ["Three", "Three.set"]
    assert core_probe.core_view(path)[0] == IMAGE and len(core_probe.core_view(path)[1]) == 2


def test_an_empty_folder_and_missing_parents_take_a_new_set(tmp_path):
    os.makedirs(tmp_path / "Empty")
    for path in (str(tmp_path / "Empty"), deep_target(tmp_path)):
        write_set([words(1)], path)
        assert [int(pixels(b)[0, 0]) for b in read_set(path)] == [1]
    assert sorted(os.listdir(tmp_path)) == ["Empty", "Empty.set", "a"]


# Every call that creates, opens or links a set or a file takes a relative path from the
# working folder at the call.
def test_relative_paths_through_every_creating_call(tmp_path, monkeypatch):
    from ondrek.io.particles import read_particles, write_particles
    from ondrek.io.scribe import scribe
    from test_particles import tracked_dict
    work = tmp_path / "work"
    os.makedirs(work / "rel")
    monkeypatch.chdir(work)
    write_set([words(1), words(2)], "rel/Images")
    append_to_set(words(3), "rel/Images")
    append_to_set(words(4), os.path.join("rel", "Images.set"), compress=False)
    assert not is_multiset("rel/Images")
    write_set(read_set("rel/Images")[1:], "rel/Copy")
    scribe(words(5), "rel/single.im7")
    write_particles(tracked_dict(1, 2, [0], [2], names=()), "rel/Particles")
    # Read from elsewhere, by absolute paths: what was stored does not depend on the
    # working folder it was written from.
    monkeypatch.chdir(tmp_path)
    images = read_set(str(work / "rel" / "Images"))
    assert [int(pixels(b)[0, 0]) for b in images] == [1, 2, 3, 4]
    assert [int(pixels(b)[0, 0]) for b in read_set(str(work / "rel" / "Copy"))] == [2, 3, 4]
    assert int(pixels(lector(str(work / "rel" / "single.im7")))[0, 0]) == 5
    assert len(read_particles(str(work / "rel" / "Particles"))) == 1
    assert sorted(os.listdir(work / "rel")) == ["Copy", "Copy.set", "Images", "Images.set", "Particles",
                                                "Particles.set", "single.im7"]
    monkeypatch.chdir(work / "rel")
    assert len(read_set("Images")) == 4 and len(read_set("./Copy.set")) == 3
    assert int(pixels(lector("single.im7"))[0, 0]) == 5
    assert len(read_particles("Particles")) == 1


def test_a_set_is_not_written_onto_itself(tmp_path):
    path = existing_set(tmp_path)
    onto_itself = "^can't write a set onto itself: %s is the input set$" % re.escape(path)
    # A new set's name with a trailing separator names no set (as for every create of the
    # set layer): refused by the name rule before the input is looked at.
    no_set = "^No set can be made at \"%s\": .*names no set$" % re.escape(path + "/")
    for target, text in ((path, onto_itself), (path + ".set", onto_itself), (path + "/", no_set),
                         (str(tmp_path / "." / "Kept"), onto_itself)):
        with pytest.raises(ValueError, match=text):
            write_set(read_set(path), target)
        with pytest.raises(ValueError, match=text):
            write_set(read_set(path)[::-1], target)
    assert len(read_set(path)) == 2


def test_a_one_shot_iterator_is_written_whole(tmp_path):
    path = str(tmp_path / "Once")
    write_set(iter([vector_field(1), vector_field(2), vector_field(3)]), path)
    result = read_set(path)
    assert result.type_id == VECTOR and len(result) == 3
    for index, buffer in enumerate(result):
        np.testing.assert_array_equal(buffer.frames[0].as_masked_array().data["u"], vector_field(index + 1)["u"])


# --- Round trips ---------------------------------------------------------------------------

def vector_field(seed, dtype=vec2c, shape=(3, 4)):
    field = np.zeros(shape, dtype)
    for offset, axis in enumerate(dtype.names):
        field[axis] = np.arange(np.prod(shape), dtype=np.float32).reshape(shape) * (seed + offset) - 1.5
    return field


def masked(array):
    mask = np.zeros(array.shape, bool)
    mask.flat[::3] = True
    return np.ma.masked_array(array, mask=mask)


def as_written(element):
    """The frames an element of write_set's input stands for, as arrays."""
    return element if isinstance(element, list) else [element]


def check_frames(buffer, arrays):
    assert len(buffer.frames) == len(arrays)
    for frame, written in zip(buffer.frames, arrays):
        got = frame.as_masked_array()
        assert got.shape == written.shape
        if written.dtype.names:
            for axis in written.dtype.names:
                np.testing.assert_array_equal(got.data[axis], np.ma.getdata(written)[axis])
            np.testing.assert_array_equal(np.ma.getmaskarray(got["u"]), np.ma.getmaskarray(written["u"]))
        else:
            want = np.ma.getdata(written)
            if want.dtype == np.uint8:
                want = want.astype(np.uint16)  # bytes are read back as words
            np.testing.assert_array_equal(got.data, want)
            assert got.dtype == want.dtype
            np.testing.assert_array_equal(np.ma.getmaskarray(got), np.ma.getmaskarray(written))


def typed(dtype, shape, seed):
    values = np.arange(np.prod(shape)).reshape(shape) * (seed + 1) - 3
    if np.issubdtype(dtype, np.unsignedinteger):
        values = np.abs(values)
    return values.astype(dtype)


ROUND_TRIPS = []
for dtype in (np.uint8, np.uint16, np.int32, np.float32, np.float64):
    ROUND_TRIPS.append((f"{np.dtype(dtype)} 2-D masked", lambda d=dtype: [masked(typed(d, (3, 5), i)) for i in range(2)],
                        True, IMAGE, 2))
    ROUND_TRIPS.append((f"{np.dtype(dtype)} 3-D", lambda d=dtype: [typed(d, (2, 3, 4), i) for i in range(2)],
                        False, IMAGE, 0))
ROUND_TRIPS += [
    ("vec2c masked", lambda: [masked(vector_field(i)) for i in range(2)], True, VECTOR, 2),
    ("vec3c 3-D", lambda: [vector_field(i, vec3c, (2, 3, 4)) for i in range(2)], False, VECTOR, 0),
    ("lists as multi-frame buffers", lambda: [[words(i), words(i + 10)] for i in range(3)], 1, IMAGE, 2),
    ("generator", lambda: (words(i) for i in range(4)), True, IMAGE, 2),
    ("tuple", lambda: (words(5), words(6)), False, IMAGE, 0),
    ("empty", lambda: [], True, IMAGE, None),
]


@pytest.mark.parametrize("name, make, compress, type_id, packed", ROUND_TRIPS, ids=[c[0] for c in ROUND_TRIPS])
def test_written_sets_read_back_equal(tmp_path, name, make, compress, type_id, packed):
    path = str(tmp_path / "Written")
    expected = list(make())
    write_set(make(), path, compress=compress)
    result = read_set(path)
    assert result.type_id == type_id
    assert result.title == "Written"
    assert len(result) == len(expected)
    for index, (buffer, element) in enumerate(zip(result, expected)):
        check_frames(buffer, as_written(element))
        assert buffer.attributes["_ondrekVersion"] == ondrek.__version__
        assert buffer.attributes["LoadSetIndex"] is not None
        assert buffer.attributes["LoadSetType"] == type_id
        assert os.path.basename(buffer.attributes["LoadFile"]) in os.listdir(path)
    files = sorted(f for f in os.listdir(path) if f.startswith("B"))
    assert len(files) == len(expected)
    for file in files:
        assert pack_type(os.path.join(path, file)) == packed
    # The set layer reads the same.
    core_type, core_buffers = core_probe.core_view(path)
    assert core_type == type_id
    for buffer, element in zip(core_buffers, expected):
        check_frames(buffer, as_written(element))


SET_TYPES = [(IMAGE, [words(1)], 256), (VECTOR, [vector_field(1)], 512)]


@pytest.mark.parametrize("type_id, input, set_type", SET_TYPES, ids=[c[0] for c in SET_TYPES])
def test_set_files_name_the_set_type(tmp_path, type_id, input, set_type):
    path = str(tmp_path / "Typed")
    write_set(input, path)
    with open(path + ".set") as file:
        assert "SetType = %d;" % set_type in file.read().splitlines()


@needs_tools
def test_buffers_lector_read_from_library_files_are_stored_unchanged(tmp_path):
    from test_roundtrip import comparable
    folder = tmp_path / "library"
    folder.mkdir()
    subprocess.run([IM7TOOL, "write", str(folder)], check=True)
    # Floats with typed scalars, bytes; vectors of four choices, of 2 and 3
    # components, with a typed scalar.
    images = ["float_ts_pack2.im7", "u8_pack0.im7"]
    vectors = ["v3c4peak_pack0.vc7", "v2c4_pack2.vc7"]
    listed = {e["file"] for e in json.loads((folder / "manifest.json").read_text())["files"]}
    assert set(images + vectors) <= listed
    for name, chosen, type_id in (("Images", images, IMAGE), ("Vectors", vectors, VECTOR)):
        path = str(tmp_path / name)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", RuntimeWarning)  # volume attributes are left out
            write_set([lector(str(folder / f)) for f in chosen], path)
        result = read_set(path)
        assert result.type_id == type_id and len(result) == len(chosen)
        for index, original in enumerate(chosen):
            written = os.path.basename(result[index].attributes["LoadFile"])
            want, got = comparable(describe(folder / original)), comparable(describe(os.path.join(path, written)))
            for frame in want["frames"]:
                if frame["dataType"] == 1:  # bytes come back from lector as words
                    frame["dataType"] = 7
                    frame["components"][0]["dataType"] = 7
            assert got == want, original


def test_appending_to_a_set_the_library_wrote(tmp_path):
    path = str(tmp_path / "Loop")
    core_probe.multi_set(path, [2, 1])
    sub = os.path.join(path, read_set(path)[0].title)
    # The sub sets hold one word frame of 2 x 1 pixels per buffer.
    append_to_set(np.array([[5, 7]], np.uint16), sub, compress=False)
    append_to_set(masked(np.array([[6, 7]], np.uint16)), sub + ".set", compress=1)
    append_to_set([np.array([[8, 7]], np.uint8)], sub, compress=np.True_)
    result = read_set(sub)
    assert len(result) == 5
    assert [int(pixels(b)[0, 0]) for b in result] == [0, 1, 5, 6, 8]
    check_frames(result[3], [masked(np.array([[6, 7]], np.uint16))])
    packed = [pack_type(b.attributes["LoadFile"]) for b in result[2:]]
    assert packed == [0, 2, 2]
    assert core_probe.core_view(sub)[0] == IMAGE


# The set's kind and the layout of its buffers (those of its first one) decide what
# append_to_set takes: the refusal comes before the set changes, in the set types' words.
REFUSED_APPENDS = [
    ("vector field to an image set", IMAGE, lambda: vector_field(1, shape=(3, 4)), TypeError,
     "Buffer must contain image frames"),
    ("image to a vector set", VECTOR, lambda: words(1), TypeError, "Buffer must contain vector frames"),
    ("two frames", IMAGE, lambda: [words(1), words(2)], ValueError,
     "Number of frames must not change (the set's buffers: 1, this buffer: 2)"),
    ("wider", IMAGE, lambda: words(1, (3, 5)), ValueError,
     "Image width must not change (the set's buffers: 4, this buffer: 5)"),
    ("lower", IMAGE, lambda: words(1, (2, 4)), ValueError,
     "Image height must not change (the set's buffers: 3, this buffer: 2)"),
    ("deeper", IMAGE, lambda: words(1, (2, 3, 4)), ValueError,
     "Image depth must not change (the set's buffers: 1, this buffer: 2)"),
    ("floats to words", IMAGE, lambda: np.zeros((3, 4), np.float32), TypeError, "Data type must not change"),
    ("vector field of another grid", VECTOR, lambda: vector_field(1, shape=(4, 4)), ValueError,
     "Image height must not change (the set's buffers: 3, this buffer: 4)"),
    ("compress='no'", IMAGE, lambda: words(1), TypeError, "compress must be True or False, not 'no'"),
]


@pytest.mark.parametrize("name, kind, make, error, text", REFUSED_APPENDS, ids=[c[0] for c in REFUSED_APPENDS])
def test_appends_the_set_cannot_hold_are_refused_before_it_changes(tmp_path, name, kind, make, error, text):
    path = str(tmp_path / "Held")
    write_set([vector_field(0) if kind == VECTOR else words(0)], path)
    before = tree(tmp_path)
    options = {"compress": "no"} if "compress" in name else {}
    with pytest.raises(error) as raised:
        append_to_set(make(), path, **options)
    assert type(raised.value) is error
    if "compress" in name:
        assert str(raised.value) == text
    else:
        assert str(raised.value).startswith("can't append to the set ")
        assert str(raised.value).endswith("Held: " + text)
    assert tree(tmp_path) == before
    assert len(read_set(path)) == 1


def test_an_empty_set_takes_a_first_buffer_of_any_layout_of_its_kind(tmp_path):
    path = str(tmp_path / "Empty")
    write_set([], path)
    with pytest.raises(TypeError, match="Buffer must contain image frames$"):
        append_to_set(vector_field(1), path)
    append_to_set(words(1, (5, 6)), path)
    append_to_set(words(2, (5, 6)), path)
    assert [pixels(b).shape for b in read_set(path)] == [(5, 6), (5, 6)]


def test_a_multi_set_reads_as_a_list_of_its_sub_sets(tmp_path):
    path = str(tmp_path / "Loop")
    core_probe.multi_set(path, [2, 1])
    assert is_multiset(path) and is_multiset(path + ".set")
    subs = read_set(path)
    assert isinstance(subs, list) and all(isinstance(s, Set) for s in subs)
    assert [[int(pixels(b)[0, 0]) for b in s] for s in subs] == [[0, 1], [100]]
    single = str(tmp_path / "Single")
    write_set([words(1)], single)
    assert not is_multiset(single)


def test_a_stream_set_reads_as_the_set_layer_loads_it_and_copies_into_a_recording(tmp_path):
    path = str(tmp_path / "Recording")
    core_probe.stream_set(path, 3, 5, 3)
    result = read_set(path)
    assert result.type_id == RECORDING and len(result) == 3
    core_type, core_buffers = core_probe.core_view(path)
    assert core_type == RECORDING
    loaded = list(result)
    for got, want in zip(loaded, core_buffers):
        check_frames(got, [f.as_masked_array() for f in want.frames])
    copy = str(tmp_path / "Copy")
    write_set(read_set(path), copy)
    with open(copy + ".set") as file:
        assert "SetType = 4352;" in file.read().splitlines()
    back = read_set(copy)
    assert back.type_id == RECORDING and len(back) == 3
    for got, want in zip(back, loaded):
        check_frames(got, [f.as_masked_array() for f in want.frames])


@needs_tools
def test_written_buffer_files_pass_the_independent_file_check(tmp_path):
    from test_roundtrip import manifest_entry
    cases = [("Images", [masked(typed(np.float32, (3, 5), 1)), typed(np.int32, (2, 3, 4), 2)], True),
             ("Vectors", [masked(vector_field(1)), vector_field(2, vec3c)], False)]
    for name, arrays, compress in cases:
        path = str(tmp_path / name)
        write_set(arrays, path, compress=compress)
        result = read_set(path)
        for index, array in enumerate(arrays):
            file = result[index].attributes["LoadFile"]
            manifest = tmp_path / (name + str(index) + ".json")
            manifest.write_text(json.dumps(manifest_entry(os.path.basename(file), [array], compress)))
            checked = subprocess.run([sys.executable, IM7CHECK, "check", file, str(manifest)],
                                     capture_output=True, text=True)
            assert checked.returncode == 0, checked.stdout + checked.stderr
            assert "0 failures" in checked.stdout


# --- Companion and module -------------------------------------------------------------

class FakeSet:
    def __init__(self, type_id):
        self.type_id = type_id

    def __iter__(self):
        raise AssertionError("the guess must not load a set of a known type")


GUESSES = [
    ("set of an image type", FakeSet(RECORDING), RECORDING),
    ("set of a vector type", FakeSet(VECTOR), VECTOR),
    ("empty", [], IMAGE),
    ("image array", [words(1)], IMAGE),
    ("vec2c array", (vector_field(1),), VECTOR),
    ("vec3c list of arrays", [[vector_field(1, vec3c)]], VECTOR),
    ("particle field type never", [np.zeros((2, 2), np.float32)], IMAGE),
]


@pytest.mark.parametrize("name, input, type_id", GUESSES, ids=[c[0] for c in GUESSES])
def test_guess_output_set_type(name, input, type_id):
    assert guess_output_set_type(input) == type_id


def test_buffers_keep_the_type_of_the_set_they_came_from(tmp_path):
    path = str(tmp_path / "Vectors")
    write_set([vector_field(1)], path)
    from ondrek.io.scribe import arrays_to_buffer
    assert guess_output_set_type([read_set(path)[0]]) == VECTOR
    assert guess_output_set_type([arrays_to_buffer(vector_field(1))]) == VECTOR
    assert guess_output_set_type([arrays_to_buffer(words(1))]) == IMAGE
    assert PARTICLE_FIELD == "ParticleField"


def run(code):
    environment = dict(os.environ, LC_ALL="C.UTF-8")
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=environment,
                          timeout=60)


def test_importing_the_module_imports_the_modules_it_uses_first():
    result = run("import sys, ondrek.io.set\n"
                 "print(all(m in sys.modules for m in ('ondrek.io.lector', 'ondrek.io.scribe', 'ondrek.io.attribute')))")
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["True"]


def test_without_a_host_the_module_makes_the_application_and_keeps_the_locale():
    result = run("import locale, core_probe\n"
                 "before = [locale.setlocale(c) for c in (locale.LC_TIME, locale.LC_COLLATE)]\n"
                 "assert core_probe.application() == 0\n"
                 "import ondrek.io.set\n"
                 "after = [locale.setlocale(c) for c in (locale.LC_TIME, locale.LC_COLLATE)]\n"
                 "print(core_probe.application() != 0, before == after, locale.setlocale(locale.LC_NUMERIC))")
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["True", "True", "C"]


WRITE = ("import numpy as np, sys\n"
         "from ondrek.io.set import write_set\n"
         "write_set([np.arange(12, dtype=np.float32).reshape(3, 4) / 4, np.ones((2, 2), np.uint16)], sys.argv[1])\n")


def set_files(path):
    files = {}
    for name in sorted(os.listdir(path)):
        with open(os.path.join(path, name), "rb") as file:
            files[name] = file.read()
    with open(path + ".set") as file:
        files[".set"] = [line for line in file.read().splitlines() if not line.startswith(("SetTime", "//"))]
    return files


@pytest.mark.parametrize("german", [False, True], ids=["host", "host with a German default locale"])
def test_a_host_application_stays_the_instance_and_the_set_written_is_the_same(tmp_path, german):
    plain = str(tmp_path / "Plain")
    result = subprocess.run([sys.executable, "-c", WRITE, plain], capture_output=True, text=True,
                            env=dict(os.environ, LC_ALL="C.UTF-8"), timeout=60)
    assert result.returncode == 0, result.stderr
    hosted = str(tmp_path / "Hosted")
    code = ("import core_probe\n"
            "address = core_probe.host_application()\n"
            "import ondrek.io.set\n" +
            ("core_probe.german_default_locale()\n" if german else "") +
            "assert core_probe.application() == address\n" + WRITE +
            "print(core_probe.application() == address)\n")
    result = subprocess.run([sys.executable, "-c", code, hosted], capture_output=True, text=True,
                            env=dict(os.environ, LC_ALL="C.UTF-8"), timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["True"]
    plain_files, hosted_files = set_files(plain), set_files(hosted)
    plain_files[".set"] = [l for l in plain_files[".set"] if "Plain" not in l]
    hosted_files[".set"] = [l for l in hosted_files[".set"] if "Hosted" not in l]
    assert plain_files == hosted_files
