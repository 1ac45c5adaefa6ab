"""ondrek.io.particles: read_particles, the particle-field classes and write_particles.

Every test that reads runs twice: with the particle memory budget on (snapshots loaded on
demand, with a budget so small that every new snapshot pushes the older ones out) and
off (the whole field read by read_particles)."""

import copy
import gc
import json
import math
import os
import pickle
import subprocess
import sys

import numpy as np
import pytest

import core_probe
from ondrek.io import BadFileError
from ondrek.io.particles import (DoublePulseParticleField, FourPulseParticleField, TimeResolvedParticleField,
                                 _MultiPulseParticleFieldBase, _ParticleFieldBase, read_particles, write_particles)
from ondrek.types.particles import (NO_TRACK, IPRPulse, IPRTimeStep, MultiPulse, PulseWithTracks, TimeStepWithTracks,
                                    Track, Type, particle_t, particle_with_track_t, scalar_with_track_t)
from ondrek.types.scale import FrameScales, Scale

PARTICLETOOL = os.environ.get("WEX_PARTICLETOOL")
PARTICLECHECK = os.environ.get("WEX_PARTICLECHECK")


# Fixtures ---------------------------------------------------------------------------------

@pytest.fixture(params=["lazy", "eager"])
def mode(request):
    """The loading mode; fields of the other mode are dropped before the switch."""
    gc.collect()
    if request.param == "lazy":
        core_probe.SetupMemoryManagerLimit(0, 1)
    else:
        core_probe.DisableMemoryManager()
    yield request.param
    gc.collect()
    core_probe.SetupMemoryManagerLimit(4096, 1)


def particles_of(rows):
    return np.array([tuple(r) for r in rows], dtype=particle_t)


def pulse_times(blocks, pulses):
    return [[i + 0.25 * p for p in range(pulses)] for i in range(blocks)]


def tracked_dict(blocks, pulses, starts, lengths, names=("a", "b")):
    """A field in track form: track t starts at starts[t] and has lengths[t] particles;
    particle j of track t is (t, j, -t, t + j) and scalar s holds 100 s + 10 t + j."""
    tracks = []
    for t, (start, length) in enumerate(zip(starts, lengths)):
        particles = particles_of([(t, j, -t, t + j) for j in range(length)])
        scalars = {name: np.array([100 * s + 10 * t + j for j in range(length)], dtype=np.float32)
                   for s, name in enumerate(names)}
        tracks.append(Track(start, particles, scalars))
    times = [float(i) for i in range(blocks)] if pulses == 1 else pulse_times(blocks, pulses)
    return {"times": times, "tracks": tracks,
            "scalar_scales": {name: Scale(1.0 + s, 0.5, "u%d" % s, "d%d" % s) for s, name in enumerate(names)},
            "scales": FrameScales(Scale(2.0, 0.0, "mm", "x"), Scale(1.0, 1.0, "mm", "y"), Scale(), Scale(1, 0, "c")),
            "attributes": {"Note": "tracked"}}


def snapshot_dict(blocks, pulses, names=("a",), as_arrays=True):
    """A field in snapshot form: snapshot (i, p) holds i + p + 1 particles
    (i, p, k, 10 i + p + k) with scalar s = 1000 s + 100 i + 10 p + k."""
    def make(rows):
        return particles_of(rows) if as_arrays else [tuple(r) for r in rows]

    def values(i, p, s):
        v = [1000 * s + 100 * i + 10 * p + k for k in range(i + p + 1)]
        return np.array(v, dtype=np.float32) if as_arrays else v

    if pulses == 1:
        particles = [make([(i, 0, k, 10 * i + k) for k in range(i + 1)]) for i in range(blocks)]
        scalars = {name: [values(i, 0, s) for i in range(blocks)] for s, name in enumerate(names)}
        times = [float(i) * 0.5 for i in range(blocks)]
    else:
        particles = [[make([(i, p, k, 10 * i + p + k) for k in range(i + p + 1)]) for p in range(pulses)]
                     for i in range(blocks)]
        scalars = {name: [[values(i, p, s) for p in range(pulses)] for i in range(blocks)]
                   for s, name in enumerate(names)}
        times = pulse_times(blocks, pulses)
    return {"times": times, "particles": particles, "scalars": scalars,
            "scalar_scales": {name: Scale() for name in names}}


@pytest.fixture(scope="module")
def sets(tmp_path_factory):
    """Sets written once for the module, by name."""
    root = tmp_path_factory.mktemp("sets")
    written = {
        "tr": tracked_dict(10, 1, [0, 2, 7, 4], [4, 3, 3, 0]),
        "dp": snapshot_dict(3, 2, names=("a", "")),
        "dpt": tracked_dict(10, 2, [3, 0], [3, 2]),
        "fp": tracked_dict(3, 4, [(1, 3), (0, 0)], [2, 4]),
        "p3": tracked_dict(3, 3, [(0, 2), (1, 0)], [4, 2]),
        "p8": tracked_dict(2, 8, [(0, 7), (0, 0)], [9, 8]),
        "ipr": snapshot_dict(4, 1, names=()),
    }
    paths = {}
    for name, field in written.items():
        paths[name] = str(root / name)
        write_particles(field, paths[name])
    paths["mixed"] = str(root / "mixed")
    core_probe.store_mixed_field(paths["mixed"])
    return paths, written


def as_float32(rows):
    return np.array(rows, dtype=np.float32)


# The classes, indexing and the cached objects ----------------------------------------------

CLASSES = [
    # set, class, type id, blocks, pulses, times shape, repr
    ("tr", TimeResolvedParticleField, Type(1), 10, 1, (10,), "<Time-resolved particle field with 10 time steps and 4 tracks>"),
    ("ipr", TimeResolvedParticleField, Type(1), 4, 1, (4,), "<Time-resolved particle field with 4 time steps and 0 tracks>"),
    ("dp", DoublePulseParticleField, Type(2), 3, 2, (3, 2), "<2-pulse particle field with 3 blocks and 0 tracks>"),
    ("dpt", DoublePulseParticleField, Type(2), 10, 2, (10, 2), "<2-pulse particle field with 10 blocks and 2 tracks>"),
    ("fp", FourPulseParticleField, Type(4), 3, 4, (3, 4), "<4-pulse particle field with 3 blocks and 2 tracks>"),
    ("p3", FourPulseParticleField, Type(4), 3, 3, (3, 3), "<3-pulse particle field with 3 blocks and 2 tracks>"),
    ("p8", FourPulseParticleField, Type(4), 2, 8, (2, 8), "<8-pulse particle field with 2 blocks and 2 tracks>"),
    ("mixed", TimeResolvedParticleField, Type(1), 3, 1, (3,), "<Time-resolved particle field with 3 time steps and 1 track>"),
]


@pytest.mark.parametrize("name, cls, type_id, blocks, pulses, shape, text", CLASSES, ids=[c[0] for c in CLASSES])
def test_class_length_times_and_text_follow_the_set(mode, sets, name, cls, type_id, blocks, pulses, shape, text):
    field = read_particles(sets[0][name])
    assert type(field) is cls and field.type_id == type_id and type(field.type_id) is Type
    assert len(field) == blocks
    assert repr(field) == text
    times = field.times()
    assert times.dtype == np.float64 and times.shape == shape
    if name in sets[1]:
        np.testing.assert_array_equal(times, np.array(sets[1][name]["times"], dtype=np.float64))
    # Every block holds every pulse of the set (3- and 8-pulse sets included).
    last = field[-1]
    if pulses == 1:
        assert isinstance(last, (IPRTimeStep, TimeStepWithTracks))
    else:
        assert isinstance(last, MultiPulse) and len(last.pulses) == pulses


def test_one_track_and_one_block_texts(mode, tmp_path):
    write_particles(tracked_dict(1, 2, [0], [2], names=()), str(tmp_path / "one"))
    assert repr(read_particles(str(tmp_path / "one"))) == "<2-pulse particle field with 1 blocks and 1 track>"


WRITE_NAMES = [
    ("one", "one"), ("one.set", "one"), ("one.SET", "one"),
    ("one.", ValueError), ("one ", ValueError), ("one. .", ValueError),
    # A trailing separator names no set for a create of the set layer: refused alike.
    ("one/", ValueError),
    # A path that names a folder by where it is (this folder, a parent) names no set.
    (".", ValueError), ("./", ValueError), ("..", ValueError), ("sub/..", ValueError), ("sub/../", ValueError),
    ("sub/../one", "one"), ("./one", "one"),
    # The ending ".set" alone leaves no name: the path names the folder it is in.
    (".set", ValueError), ("sub/.set", ValueError), ("sub/.SET", ValueError),
]


@pytest.mark.parametrize("given, made", WRITE_NAMES, ids=[repr(g) for g, _ in WRITE_NAMES])
@pytest.mark.parametrize("source", ["dict", "read field"])
@pytest.mark.parametrize("spelled", ["absolute", "relative"])
def test_write_names_the_set_as_the_set_layer_does(mode, tmp_path, monkeypatch, given, made, source, spelled):
    written = tracked_dict(1, 2, [0], [2], names=())
    field = written
    if source == "read field":
        write_particles(written, str(tmp_path / "source"))
        field = read_particles(str(tmp_path / "source"))
    before = sorted(os.listdir(str(tmp_path)))
    target = tmp_path / "w"
    target.mkdir()
    # Joined as text: a path object would drop "." parts and a trailing separator.
    path = os.path.join(str(target), given)
    if spelled == "relative":
        monkeypatch.chdir(str(target))
        path = given
    if made is ValueError:
        with pytest.raises(ValueError):
            write_particles(field, path)
        assert os.listdir(str(target)) == []
        assert sorted(os.listdir(str(tmp_path))) == sorted(before + ["w"])
        return
    write_particles(field, path)
    assert sorted(os.listdir(str(target))) == [made, made + ".set"]
    assert repr(read_particles(str(target / made))) == "<2-pulse particle field with 1 blocks and 1 track>"
    assert sorted(os.listdir(str(tmp_path))) == sorted(before + ["w"])


USER_FOLDERS = [
    # files in the folder at the set's name, and the spelling of the name
    ({"tracks.bin": b"a user's tracks", "notes.txt": b"a user's notes"}, "E"),
    ({"tracks.bin": b"a user's tracks"}, "./E"),
    ({"B00001.im7": b"a user's image"}, "E.set"),
    ({".hidden": b"a user's hidden file"}, "E"),
]


@pytest.mark.parametrize("files, given", USER_FOLDERS, ids=[g + ":" + ",".join(f) for f, g in USER_FOLDERS])
@pytest.mark.parametrize("source", ["dict", "read field"])
def test_write_refuses_a_users_folder_that_holds_files(mode, tmp_path, files, given, source):
    field = tracked_dict(1, 2, [0], [2], names=())
    if source == "read field":
        write_particles(field, str(tmp_path / "source"))
        field = read_particles(str(tmp_path / "source"))
    folder = tmp_path / "w" / "E"
    folder.mkdir(parents=True)
    for name, data in files.items():
        (folder / name).write_bytes(data)
    with pytest.raises(FileExistsError, match="the folder is not a set and holds other files"):
        write_particles(field, os.path.join(str(tmp_path / "w"), given))
    assert sorted(os.listdir(str(tmp_path / "w"))) == ["E"]
    assert {name: (folder / name).read_bytes() for name in os.listdir(str(folder))} == files


def test_write_takes_an_empty_folder(mode, tmp_path):
    (tmp_path / "E").mkdir()
    write_particles(tracked_dict(1, 2, [0], [2], names=()), str(tmp_path / "E"))
    assert repr(read_particles(str(tmp_path / "E"))) == "<2-pulse particle field with 1 blocks and 1 track>"


INDICES = [
    (-1, ("block", 9)), (-10, ("block", 0)), (True, ("block", 1)), (9, ("block", 9)),
    (10, (IndexError, "index out of range")), (-11, (IndexError, "index out of range")),
    (1.0, (TypeError, "indices must be integers, not <class 'float'>")),
    ("0", (TypeError, "indices must be integers, not <class 'str'>")),
    (slice(0, 2), (TypeError, "indices must be integers, not <class 'slice'>")),
    (np.int64(0), (TypeError, "indices must be integers, not <class 'numpy.int64'>")),
]


@pytest.mark.parametrize("index, expected", INDICES, ids=[repr(i) for i, _ in INDICES])
def test_indexing(mode, sets, index, expected):
    field = read_particles(sets[0]["tr"])
    if expected[0] == "block":
        # Steps 0, 1 and 9 differ from each other.
        np.testing.assert_array_equal(field[index].particles, field._block_at_valid_index(expected[1]).particles)
        assert len(field[index].particles) > 0
    else:
        with pytest.raises(expected[0]) as error:
            field[index]
        assert error.value.args == (expected[1],)


def test_iteration_gives_every_block_in_order(mode, sets):
    field = read_particles(sets[0]["dp"])
    blocks = list(field)
    assert len(blocks) == 3
    for i, block in enumerate(blocks):
        for p, pulse in enumerate(block.pulses):
            assert isinstance(pulse, IPRPulse)
            assert len(pulse.particles) == i + p + 1
            np.testing.assert_array_equal(pulse.particles["x"], np.full(i + p + 1, i, dtype=np.float32))


def test_lazy_loading_keeps_one_snapshot_in_memory(mode, sets):
    """The budget of the lazy mode holds one snapshot: walking the blocks evicts the others."""
    field = read_particles(sets[0]["ipr"])
    assert core_probe.IsMemoryManagerActive() == (mode == "lazy")
    counts = [len(step.particles) for step in field]
    assert counts == [1, 2, 3, 4]
    expected = 4 * 32 if mode == "lazy" else 0  # the last step: 4 particles, no scalars
    assert core_probe.GetMemoryUsage() == expected
    field[0]
    assert core_probe.GetMemoryUsage() == (32 if mode == "lazy" else 0)


def test_closed_field_refuses_indexing_and_serves_the_rest(mode, sets):
    with read_particles(sets[0]["tr"]) as field:
        tracks_before = field.tracks()
        assert not field.closed
    assert field.closed
    field.close()
    assert field.closed
    for index in (0, 99, "x"):
        with pytest.raises(ValueError, match="^can't use closed set$"):
            field[index]
    with pytest.raises(ValueError, match="^can't use closed set$"):
        list(field)
    assert len(field) == 10 and field.track_count == 4
    assert field.times().shape == (10,)
    np.testing.assert_array_equal(field.single_track(1).particles, tracks_before[1].particles)
    np.testing.assert_array_equal(field._block_at_valid_index(2).particles, field._block_at_valid_index(2).particles)
    assert field.attributes["Note"] == "tracked"


def test_with_block_passes_exceptions_on_and_closes(mode, sets):
    with pytest.raises(KeyError):
        with read_particles(sets[0]["tr"]) as field:
            raise KeyError("inside")
    assert field.closed


def test_cached_objects_are_the_same_on_every_access(mode, sets):
    field = read_particles(sets[0]["tr"])
    for name in ("attributes", "bounds", "scales", "scalar_scales"):
        assert getattr(field, name) is getattr(field, name)
        # The cycle collector sees them.
        assert any(referent is getattr(field, name) for referent in gc.get_referents(field))
    field.attributes["Added"] = 1
    assert field.attributes["Added"] == 1
    assert field.type_id is not None and field.type_id == Type.TIME_RESOLVED
    assert field.scales == FrameScales(Scale(2.0, 0.0, "mm", "x"), Scale(1.0, 1.0, "mm", "y"), Scale(),
                                       Scale(1, 0, "c"))
    assert field.scalar_scales == {"a": Scale(1.0, 0.5, "u0", "d0"), "b": Scale(2.0, 0.5, "u1", "d1")}
    assert field.bounds == ((0.0, 0.0, -2.0), (2.0, 3.0, 0.0))


# Decoding ---------------------------------------------------------------------------------

def test_blocks_without_tracks_hold_plain_records(mode, sets):
    written = sets[1]["dp"]
    field = read_particles(sets[0]["dp"])
    block = field[2]
    assert isinstance(block, MultiPulse) and block.attributes == {}
    for p, pulse in enumerate(block.pulses):
        assert pulse.particles.dtype == particle_t
        np.testing.assert_array_equal(pulse.particles, written["particles"][2][p])
        assert list(pulse.scalars) == ["a", ""]
        assert pulse.scalars[""].dtype == np.float32
        np.testing.assert_array_equal(pulse.scalars["a"], written["scalars"]["a"][2][p])
        np.testing.assert_array_equal(pulse.scalars[""], written["scalars"][""][2][p])
    assert field.tracks() == []
    with pytest.raises(IndexError, match="^track index 0 out of range$"):
        field.single_track(0)


def test_blocks_with_tracks_carry_track_ids(mode, sets):
    field = read_particles(sets[0]["tr"])
    step = field[2]
    assert isinstance(step, TimeStepWithTracks)
    assert step.particles.dtype == particle_with_track_t
    # Step 2: track 0 (particle 2), then track 1 (particle 0).
    assert step.particles["track_id"].tolist() == [0, 1]
    np.testing.assert_array_equal(step.particles["particle"], particles_of([(0, 2, 0, 2), (1, 0, -1, 1)]))
    assert step.scalars["b"].dtype == scalar_with_track_t
    assert step.scalars["b"].tolist() == [(0, 102.0), (1, 110.0)]
    assert field[9].particles["track_id"].tolist() == [2]


def test_untracked_particles_and_repeated_scalar_names(mode, sets):
    field = read_particles(sets[0]["mixed"])
    step = field[0]
    assert step.particles["track_id"].tolist() == [0, NO_TRACK]
    assert NO_TRACK == 18446744073709551615
    np.testing.assert_array_equal(step.particles["particle"], particles_of([(1, 2, 3, 4), (7, 8, 9, 10)]))
    # "dup" twice gives one key at the first place with the last scale; the empty name is found.
    assert list(field.scalar_scales) == ["dup", ""]
    assert field.scalar_scales["dup"].factor == 2.0 and field.scalar_scales[""].factor == 3.0
    assert list(step.scalars) == ["dup", ""]
    # The k-th key reads scalar k: "dup" scalar 0, "" scalar 1.
    assert step.scalars["dup"]["value"].tolist() == [0.0, 1.0]
    assert step.scalars[""]["value"].tolist() == [10.0, 11.0]
    tracks = field.tracks()
    assert len(tracks) == 1 and tracks[0].start == 0
    np.testing.assert_array_equal(tracks[0].particles, particles_of([(1, 2, 3, 4), (2, 3, 4, 5)]))


def test_added_scalar_key_is_refused_not_read_past_the_arrays(mode, sets):
    field = read_particles(sets[0]["mixed"])
    field.scalar_scales["extra"] = Scale()
    field.scalar_scales["extra2"] = Scale()
    for call in (lambda: field[0], field.tracks, lambda: field.single_track(0)):
        with pytest.raises(RuntimeError, match=r"^Scalar index out of range\.$"):
            call()
    # A step without particles reads no scalar.
    assert len(field[2].particles) == 0 and list(field[2].scalars) == ["dup", "", "extra", "extra2"]


def test_no_scalars_give_empty_dicts(mode, sets):
    field = read_particles(sets[0]["ipr"])
    assert field.scalar_scales == {}
    assert all(step.scalars == {} for step in field)
    assert isinstance(field[3], IPRTimeStep) and len(field[3].particles) == 4


# Tracks -----------------------------------------------------------------------------------

TRACK_STARTS = [("tr", 2, 7), ("dpt", 0, 3), ("fp", 0, (1, 3)), ("p3", 1, (1, 0)), ("p8", 0, (0, 7))]


@pytest.mark.parametrize("name, track, start", TRACK_STARTS, ids=[t[0] for t in TRACK_STARTS])
def test_tracks_come_back_as_written(mode, sets, name, track, start):
    written = sets[1][name]["tracks"]
    field = read_particles(sets[0][name])
    tracks = field.tracks()
    assert len(tracks) == len(written) == field.track_count
    for got, expected in zip(tracks, written):
        assert got.particles.dtype == particle_t
        np.testing.assert_array_equal(got.particles, expected.particles)
        assert list(got.scalars) == ["a", "b"]
        for key in got.scalars:
            assert got.scalars[key].dtype == np.float32
            np.testing.assert_array_equal(got.scalars[key], expected.scalars[key])
    assert tracks[track].start == start
    single = field.single_track(track)
    assert single.start == start
    np.testing.assert_array_equal(single.particles, tracks[track].particles)
    for key in single.scalars:
        np.testing.assert_array_equal(single.scalars[key], tracks[track].scalars[key])


def test_empty_track_and_track_start_of_raw_snapshot_7(mode, sets):
    field = read_particles(sets[0]["tr"])
    empty = field.single_track(3)
    assert empty.particles.shape == (0,) and empty.scalars["a"].shape == (0,)
    assert field.tracks()[3].particles.shape == (0,)
    assert field._track_start(7) == 7
    assert read_particles(sets[0]["dpt"])._track_start(7) == 3
    assert read_particles(sets[0]["fp"])._track_start(7) == (1, 3)
    assert read_particles(sets[0]["p8"])._track_start(7) == (0, 7)
    assert read_particles(sets[0]["p3"])._track_start(7) == (2, 1)


@pytest.mark.parametrize("position", [0, 1, 2], ids=["first", "middle", "last"])
def test_snapshot_without_the_tracks_particle_leaves_zeros(mode, tmp_path, track_class, position):
    """A particle of track 1 whose id is replaced by the no-track id in "snapshots.bin":
    the track keeps a zero record there and the block shows the particle on no track."""
    path = str(tmp_path / "z")
    write_particles(tracked_dict(5, 1, [0, 1], [3, 3]), path)
    snapshots = os.path.join(path, "snapshots.bin")
    with open(snapshots, "rb") as file:
        data = bytearray(file.read())
    particle = np.array([(1, position, -1, 1 + position)], dtype=particle_t).tobytes()
    at = data.find(particle)
    assert at >= 8 and data.find(particle, at + 1) == -1 and data[at - 8:at] == (1).to_bytes(8, "little")
    data[at - 8:at] = b"\xff" * 8
    with open(snapshots, "wb") as file:
        file.write(data)
    field = read_particles(path)
    rows = [(1, j, -1, 1 + j) for j in range(3)]
    rows[position] = (0, 0, 0, 0)
    values = [10.0 + j for j in range(3)]
    values[position] = 0.0
    for track in (field.single_track(1), field.tracks()[1]):
        np.testing.assert_array_equal(track.particles, particles_of(rows))
        assert track.scalars["a"].tolist() == values
    assert field[1 + position].particles["track_id"].tolist()[-1] == NO_TRACK
    # The neighbouring track is whole.
    np.testing.assert_array_equal(field.tracks()[0].particles, particles_of([(0, j, 0, j) for j in range(3)]))


class CopyingTrack(Track):
    """A Track that keeps copies of what it is given, not the objects themselves."""

    __slots__ = ()

    def __init__(self, start, particles, scalars):
        super().__init__(start, np.array(particles), dict(scalars))


@pytest.fixture(params=["Track", "CopyingTrack"])
def track_class(request, monkeypatch):
    """tracks() with the Track of the types module and with one that copies its arrays."""
    import ondrek.io.particles as module
    if request.param == "CopyingTrack":
        monkeypatch.setattr(module, "Track", CopyingTrack)
    return request.param


def test_tracks_hold_independent_writable_arrays(mode, sets, track_class):
    written = sets[1]["tr"]["tracks"]
    field = read_particles(sets[0]["tr"])
    tracks = field.tracks()
    for got, expected in zip(tracks, written):
        assert type(got).__name__ == track_class
        assert got.particles.shape == (len(expected.particles),) and got.particles.flags.writeable
        np.testing.assert_array_equal(got.particles, expected.particles)
        for key in ("a", "b"):
            assert got.scalars[key].dtype == np.float32 and got.scalars[key].shape == got.particles.shape
            np.testing.assert_array_equal(got.scalars[key], expected.scalars[key])
    # Overwriting every value of one track leaves its neighbours as they were.
    tracks[1].particles[:] = (7, 7, 7, 7)
    tracks[1].scalars["a"][:] = -1
    for t in (0, 2):
        np.testing.assert_array_equal(tracks[t].particles, written[t].particles)
        np.testing.assert_array_equal(tracks[t].scalars["a"], written[t].scalars["a"])
    # A second call starts from fresh arrays; the cycle collector is left as it was found.
    gc.disable()
    try:
        np.testing.assert_array_equal(field.tracks()[1].particles, written[1].particles)
        assert not gc.isenabled()
    finally:
        gc.enable()
    np.testing.assert_array_equal(field.tracks()[1].particles, written[1].particles)
    assert gc.isenabled()


STRAY_PARTICLES = [
    # label, (track, position) of the particle whose id is replaced, new id, error text
    ("after its track", (1, 0), 0, "index 3 is out of bounds for axis 0 with size 2"),
    ("before its track", (0, 1), 1, "index 4294967294 is out of bounds for axis 0 with size 2"),
    ("unknown track", (1, 1), 7, "list index out of range"),
]


@pytest.mark.parametrize("label, particle, new_id, text", STRAY_PARTICLES, ids=[p[0] for p in STRAY_PARTICLES])
def test_particle_outside_its_track_fails_tracks(mode, tmp_path, track_class, label, particle, new_id, text):
    """Track 0 covers snapshots 0 and 1, track 1 snapshots 3 and 4; one particle's id in
    "snapshots.bin" is replaced."""
    path = str(tmp_path / "s")
    written = tracked_dict(5, 1, [0, 3], [2, 2])
    write_particles(written, path)
    snapshots = os.path.join(path, "snapshots.bin")
    with open(snapshots, "rb") as file:
        data = bytearray(file.read())
    track, position = particle
    record = written["tracks"][track].particles[position:position + 1].tobytes()
    at = data.find(record)
    assert at >= 8 and data.find(record, at + 1) == -1 and data[at - 8:at] == track.to_bytes(8, "little")
    data[at - 8:at] = new_id.to_bytes(8, "little")
    with open(snapshots, "wb") as file:
        file.write(data)
    field = read_particles(path)
    with pytest.raises(IndexError) as error:
        field.tracks()
    assert str(error.value) == text
    # tracks() holds the cycle collector back while it works and lets it go on failure too.
    assert gc.isenabled()


def test_track_keeps_the_objects_it_is_given():
    particles, scalars = np.zeros(2, dtype=particle_t), {}
    track = Track(5, particles, scalars)
    assert track.particles is particles and track.scalars is scalars and track.start == 5
    assert [Type(n) for n in (1, 2, 4)] == [Type.TIME_RESOLVED, Type.DOUBLE_PULSE, Type.FOUR_PULSE]
    assert particle_t.itemsize == 16 and particle_with_track_t.itemsize == 24 and scalar_with_track_t.itemsize == 12


# Errors -----------------------------------------------------------------------------------

ERRORS = [
    ("single_track 5", lambda f: f.single_track(5), IndexError, "track index 5 out of range"),
    ("single_track -1", lambda f: f.single_track(-1), IndexError, "track index -1 out of range"),
    ("block -1", lambda f: f._block_at_valid_index(-1), OverflowError, "can't convert negative value to uint32_t"),
    ("block 2**32", lambda f: f._block_at_valid_index(2 ** 32), OverflowError, "value too large to convert to uint32_t"),
    ("start -1", lambda f: f._track_start(-1), OverflowError, "can't convert negative value to uint32_t"),
    ("start 2**32", lambda f: f._track_start(2 ** 32), OverflowError, "value too large to convert to uint32_t"),
    ("block 10", lambda f: f._block_at_valid_index(10), RuntimeError, "Assertion failed: 'blockIndex < m_blockCount'!"),
    ("pickle", pickle.dumps, TypeError, "no default __reduce__ due to non-trivial __cinit__"),
    ("copy", copy.copy, TypeError, "no default __reduce__ due to non-trivial __cinit__"),
    ("arguments", lambda f: f.tracks(1), TypeError, "tracks() takes exactly 0 positional arguments (1 given)"),
]


@pytest.mark.parametrize("label, call, error, text", ERRORS, ids=[e[0] for e in ERRORS])
def test_errors_of_the_wrapper(mode, sets, label, call, error, text):
    field = read_particles(sets[0]["tr"])
    with pytest.raises(error) as raised:
        call(field)
    assert str(raised.value) == text


@pytest.mark.parametrize("cls", [_ParticleFieldBase, _MultiPulseParticleFieldBase, TimeResolvedParticleField,
                                 DoublePulseParticleField, FourPulseParticleField])
def test_classes_made_in_python_hold_no_field(cls, tmp_path):
    field = cls()
    assert len(field) == 0 and list(field) == [] and field.tracks() == []
    assert field.attributes is None and field.track_count == 0
    calls = [lambda: field._store_at(str(tmp_path / "x")), lambda: write_particles(field, str(tmp_path / "y"))]
    if hasattr(field, "_block_at_valid_index"):
        calls.append(lambda: field._block_at_valid_index(0))
    for call in calls:
        with pytest.raises(RuntimeError, match="^particle field not loaded; use read_particles$"):
            call()
    assert not os.path.exists(str(tmp_path / "y"))
    field.close()
    assert field.closed


def test_reading_what_is_no_set(mode, tmp_path):
    with pytest.raises(FileNotFoundError):
        read_particles(str(tmp_path / "missing"))
    with pytest.raises(TypeError):
        read_particles()


# A lazy read error surfaces at block access ------------------------------------------------

def test_cut_snapshot_file_raises_at_block_access(mode, tmp_path):
    path = str(tmp_path / "cut")
    write_particles(snapshot_dict(6, 1, names=()), path)
    snapshots = os.path.join(path, "snapshots.bin")
    with open(snapshots, "rb+") as file:
        file.truncate(os.path.getsize(snapshots) - 40)
    # A damaged file of the set is a BadFileError naming it.
    message = snapshots + ": Corrupt snapshot file #0 in set " + path
    if mode == "lazy":
        field = read_particles(path)
        assert len(field[0].particles) == 1
        with pytest.raises(BadFileError) as error:
            field[5]
        assert str(error.value) == message
        assert error.value.filename == snapshots
        with pytest.raises(BadFileError):
            field[5]
    else:
        with pytest.raises(BadFileError) as error:
            read_particles(path)
        assert str(error.value) == message
        assert error.value.filename == snapshots


# Writing ----------------------------------------------------------------------------------

def stored_attributes(field):
    """The global attributes without those that loading adds (the set's path and index)."""
    return {k: v for k, v in field.attributes.items() if not k.startswith("LoadSet")}


def read_back(path):
    field = read_particles(path)
    return field, [field[i] for i in range(len(field))]


def test_smallest_dict_gives_defaults(mode, tmp_path):
    path = str(tmp_path / "s")
    assert write_particles({"times": [0.0], "particles": [[]]}, path) is None
    field, blocks = read_back(path)
    assert type(field) is TimeResolvedParticleField and len(field) == 1 and field.track_count == 0
    assert len(blocks[0].particles) == 0 and field.scalar_scales == {}
    assert field.bounds == ((0.0, 0.0, 0.0), (1.0, 1.0, 1.0))
    assert field.scales == FrameScales()
    assert stored_attributes(field) == {"_ondrekVersion": __import__("ondrek").__version__}
    assert field.times().tolist() == [0.0]


BOUNDS = [
    ("computed", {}, [(0.5, 1.5, -2.2, 1.0)], ((0, 1, -3), (1, 2, -2))),
    ("nan ignored", {}, [(0.5, 1.5, -2.2, 1.0), (float("nan"), 9.5, -2.5, 1.0)], ((0, 1, -3), (1, 10, -2))),
    ("reversed corners", {"bounds": ((1, 1, 1), (0, 0, 0))}, [(5, 5, 5, 1)], ((0, 0, 0), (1, 1, 1))),
    ("given", {"bounds": ((-1.5, 0, 0), (2, 3, 4.25))}, [(5, 5, 5, 1)], ((-1.5, 0, 0), (2, 3, 4.25))),
    ("no particle", {}, [], ((0, 0, 0), (1, 1, 1))),
]


@pytest.mark.parametrize("label, extra, block0, expected", BOUNDS, ids=[b[0] for b in BOUNDS])
def test_bounds(mode, tmp_path, label, extra, block0, expected):
    path = str(tmp_path / "b")
    write_particles(dict({"times": [0.0, 1.0], "particles": [block0, []]}, **extra), path)
    field = read_particles(path)
    assert field.bounds == tuple(tuple(float(v) for v in corner) for corner in expected)


TIMES = [
    ("float", [0.0, 1.5], TimeResolvedParticleField, None),
    ("float64", list(np.array([0.0, 1.5])), TimeResolvedParticleField, None),
    ("pairs", [[0.0, 0.1], [1.0, 1.1]], DoublePulseParticleField, None),
    ("int", [0, 1], None, TypeError),
    ("float32", list(np.array([0.0, 1.5], dtype=np.float32)), None, TypeError),
    ("empty pulses", [[], []], None, RuntimeError),
]


@pytest.mark.parametrize("label, times, cls, error", TIMES, ids=[t[0] for t in TIMES])
def test_times_choose_the_pulse_count(mode, tmp_path, label, times, cls, error):
    path = str(tmp_path / "t")
    particles = [[] for _ in times] if cls is not DoublePulseParticleField else [[[], []] for _ in times]
    if error is not None:
        with pytest.raises(error) as raised:
            write_particles({"times": times, "particles": particles}, path)
        if error is RuntimeError:
            assert str(raised.value) == "snapshotsPerBlock must not be 0"
        assert not os.path.exists(path)
        return
    write_particles({"times": times, "particles": particles}, path)
    field = read_particles(path)
    assert type(field) is cls
    np.testing.assert_array_equal(field.times(), np.array(times, dtype=np.float64))


def writer_error_cases():
    track = lambda start, n=1: Track(start, particles_of([(0, 0, 0, 0)] * n), {})
    return [
        ("not a dict", [], ValueError,
         "expected a particle field returned by read_particles or a custom dict, got list"),
        # A KeyError's text is the repr of its message.
        ("no times", {"particles": [[]]}, KeyError, repr(
            "'times' is missing: a custom particle field needs the time of every block (a float per time step, "
            "or a sequence of one float per pulse for each block)")),
        ("empty times", {"times": [], "particles": []}, ValueError,
         "'times' is empty: a particle field holds at least one block"),
        ("uneven pulse times", {"times": [[0.0, 0.1], [1.0]], "particles": [[[], []], [[], []]]}, ValueError,
         "'times' entry 1 holds 1 pulse time, entry 0 holds 2"),
        ("no particles", {"times": [0.0]}, KeyError, repr(
            "'particles' is missing: a custom particle field holds its particles either as 'particles' (per block) "
            "or as 'tracks'")),
        ("no scalars", {"times": [0.0], "particles": [[(1, 2, 3, 4)]], "scalar_scales": {"s": Scale()}},
         KeyError, repr("'scalars' is missing: 'scalar_scales' lists 's', whose values the particles need")),
        ("scalar missing", {"times": [0.0], "particles": [[(1, 2, 3, 4)]], "scalar_scales": {"s": Scale()},
                            "scalars": {"t": [[1.0]]}}, KeyError,
         repr("'scalars' has no values of the scalar 's' that 'scalar_scales' lists")),
        ("scalar of fewer blocks", {"times": [0.0, 1.0], "particles": [[(1, 2, 3, 4)], []], "scalars": {"t": [[1.0]]}},
         ValueError, "'scalars' entry 't' holds 1 block for the 2 blocks of 'times'"),
        ("scalar of fewer values", {"times": [0.0], "particles": [[(1, 2, 3, 4), (5, 6, 7, 8)]], "scalars": {"t": [[1.0]]}},
         ValueError, "'scalars' entry 't', block 0 holds 1 value for 2 particles"),
        ("scalar of fewer pulses", {"times": pulse_times(1, 2), "particles": [[[(1, 2, 3, 4)], []]],
                                    "scalars": {"t": [[[1.0]]]}},
         ValueError, "'scalars' entry 't', block 0 holds 1 pulse for 2 pulses"),
        ("three values", {"times": [0.0], "particles": [[(1, 2, 3)]]}, ValueError, None),
        ("fewer blocks than times", {"times": [0.0, 1.0], "particles": [[]]}, ValueError,
         "'particles' holds 1 block for the 2 blocks of 'times'"),
        ("more blocks than times", {"times": [0.0], "particles": [[], []]}, ValueError,
         "'particles' holds 2 blocks for the 1 block of 'times'"),
        ("fewer pulses than times", {"times": pulse_times(2, 2), "particles": [[[], []], [[]]]}, ValueError,
         "'particles' block 1 holds 1 pulse for 2 pulse times in 'times'"),
        ("negative start", {"times": [0.0], "tracks": [track(-1)]}, OverflowError, None),
        ("start beyond", {"times": [0.0, 1.0], "tracks": [track(2)]}, RuntimeError,
         "Assertion failed: 'blockIndex < m_blockCount'!"),
        ("pulse beyond", {"times": pulse_times(2, 4), "tracks": [track((0, 4))]}, RuntimeError,
         "Assertion failed: 'indexInBlock < m_snapshotsPerBlockCount'!"),
        ("single start of 4 pulses", {"times": pulse_times(2, 4), "tracks": [track(1)]}, TypeError, None),
        ("track too long", {"times": [0.0, 1.0], "tracks": [track(1, 2)]}, RuntimeError, "Snapshot index out of range"),
        ("track too long after others", {"times": [0.0, 1.0], "tracks": [track(0, 2), track(0), track(1, 2)]},
         RuntimeError, "Snapshot index out of range"),
        ("track too long after a list", {"times": [0.0, 1.0], "tracks": [Track(0, [(0, 0, 0, 0)], {}), track(1, 2)]},
         RuntimeError, "Snapshot index out of range"),
        ("track scalar missing", {"times": [0.0], "scalar_scales": {"s": Scale()},
                                  "tracks": [Track(0, particles_of([(0, 0, 0, 0)]), {"t": as_float32([1])})]},
         KeyError, repr("track 0 has no values of the scalar 's'")),
        ("track scalar of another track missing", {"times": [0.0, 1.0], "tracks": [
            Track(0, particles_of([(0, 0, 0, 0)]), {"t": as_float32([1])}), Track(1, particles_of([(0, 0, 0, 0)]), {})]},
         KeyError, repr("track 1 has no values of the scalar 't'")),
        ("track scalar short", {"times": [0.0, 1.0], "tracks": [Track(0, particles_of([(0, 0, 0, 0)] * 2),
                                                                      {"t": as_float32([1])})]},
         ValueError, "track 0: scalar 't' holds 1 value for 2 particles"),
        ("infinite track particle", {"times": [0.0], "tracks": [Track(0, particles_of([(0, float("-inf"), 0, 0)]), {})]},
         OverflowError, None),
        ("bounds of two", {"times": [0.0], "particles": [[]], "bounds": ((0, 0), (1, 1))}, ValueError, None),
        ("infinite particle", {"times": [0.0], "particles": [[(float("inf"), 0, 0, 0)]]}, OverflowError, None),
        ("names not text", {"times": [0.0], "particles": [[]], "scalar_scales": {1: Scale()}}, TypeError, None),
    ]


@pytest.mark.parametrize("label, field, error, text", writer_error_cases(), ids=[c[0] for c in writer_error_cases()])
def test_writer_errors_leave_no_set(tmp_path, label, field, error, text):
    path = str(tmp_path / "w")
    with pytest.raises(error) as raised:
        write_particles(field, path)
    if text is not None:
        assert str(raised.value) == text
    assert not os.path.exists(path + ".set") and not os.path.exists(os.path.join(path, "info.bin"))


def test_path_is_converted_before_the_field_is_looked_at(tmp_path):
    with pytest.raises(TypeError) as error:
        write_particles([], 5)
    assert str(error.value) == "expected str, bytes or os.PathLike object, not int"
    with pytest.raises(TypeError):
        write_particles(None)


SCALES_AND_SCALARS = [
    # scalar_scales given, scalars of the snapshots, the scales read back
    ("no scales", None, {"b": [[5.0, 6.0]], "a": [[7.0, 8.0]]}, {"b": Scale(), "a": Scale()}),
    ("some scales", {"a": Scale(2.0, 1.0, "m")}, {"b": [[5.0, 6.0]], "a": [[7.0, 8.0]]},
     {"a": Scale(2.0, 1.0, "m"), "b": Scale()}),
]


@pytest.mark.parametrize("label, scales, scalars, expected", SCALES_AND_SCALARS, ids=[c[0] for c in SCALES_AND_SCALARS])
@pytest.mark.parametrize("form", ["snapshots", "tracks"])
def test_scalars_without_a_scale_are_stored_with_the_default_scale(mode, tmp_path, label, scales, scalars, expected,
                                                                   form):
    path = tmp_path / "s"
    field = {"times": [0.0]}
    if form == "snapshots":
        field.update(particles=[particles_of([(1, 2, 3, 4), (5, 6, 7, 8)])], scalars=scalars)
    else:
        field["tracks"] = [Track(0, particles_of([(1, 2, 3, 4)]),
                                 {name: as_float32(values[0][:1]) for name, values in scalars.items()})]
    if scales is not None:
        field["scalar_scales"] = scales
    write_particles(field, path)
    back = read_particles(path)
    assert list(back.scalar_scales.items()) == list(expected.items())
    for name, values in scalars.items():
        stored = back[0].scalars[name]
        got = stored["value"] if stored.dtype.names else stored
        want = values[0] if form == "snapshots" else values[0][:1]
        assert got.tolist()[:len(want)] == want, name


def test_paths_of_every_form_name_the_same_set(mode, tmp_path):
    import pathlib
    for form in (str, pathlib.Path, os.fsencode):
        path = form(tmp_path / ("set-" + form.__name__))
        write_particles({"times": [0.0, 0.5], "particles": [particles_of([(1, 2, 3, 4)]), []]}, path)
        field = read_particles(path)
        assert field.times().tolist() == [0.0, 0.5] and field[0].particles.tolist() == [(1, 2, 3, 4)]
        path = form(tmp_path / ("copy-" + form.__name__))
        write_particles(field, path)
        assert read_particles(path)[0].particles.tolist() == [(1, 2, 3, 4)]
        field.close()


def test_track_form(mode, tmp_path):
    path = str(tmp_path / "t")
    first = Track(3, particles_of([(1, 1, 1, 1), (2, 2, 2, 2), (3, 3, 3, 3)]), {})
    second = Track(4, particles_of([(9, 9, 9, 9)]), {})
    write_particles({"times": pulse_times(6, 2), "tracks": [first, second], "particles": "never read"}, path)
    field = read_particles(path)
    # Start 3 of a double-pulse field: snapshots (3, 0), (3, 1), (4, 0).
    assert [len(p.particles) for p in field[3].pulses] == [1, 1]
    pulse = field[4].pulses[0]
    assert pulse.particles["track_id"].tolist() == [0, 1]
    np.testing.assert_array_equal(pulse.particles["particle"], particles_of([(3, 3, 3, 3), (9, 9, 9, 9)]))
    assert [t.start for t in field.tracks()] == [3, 4]
    # A four-pulse track that starts at (2, 3) goes on in (3, 0).
    path4 = str(tmp_path / "t4")
    write_particles({"times": pulse_times(4, 4), "tracks": [Track((2, 3), particles_of([(1, 0, 0, 0), (2, 0, 0, 0)]), {})]},
                    path4)
    field4 = read_particles(path4)
    assert len(field4[2].pulses[3].particles) == 1 and len(field4[3].pulses[0].particles) == 1
    assert field4.tracks()[0].start == (2, 3)
    # No tracks: no particles, times still set.
    empty = str(tmp_path / "e")
    write_particles({"times": [0.0, 2.0], "tracks": []}, empty)
    field = read_particles(empty)
    assert field.track_count == 0 and [len(s.particles) for s in field] == [0, 0]
    assert field.times().tolist() == [0.0, 2.0]


ROUND_TRIPS = [(form, pulses, arrays) for form in ("snapshots", "tracks") for pulses in (1, 2, 4)
               for arrays in (True, False)]


@pytest.mark.parametrize("form, pulses, arrays", ROUND_TRIPS,
                         ids=["%s-%d-%s" % (f, p, "arrays" if a else "lists") for f, p, a in ROUND_TRIPS])
def test_custom_dict_round_trip(mode, tmp_path, form, pulses, arrays):
    path = str(tmp_path / "r")
    if form == "snapshots":
        written = snapshot_dict(3, pulses, names=("a", "b"), as_arrays=arrays)
    else:
        starts = [0, 1, 2] if pulses != 4 else [(0, 0), (0, 3), (1, 2)]
        written = tracked_dict(3, pulses, starts, [3 * pulses, 2, 1])
        if not arrays:
            for track in written["tracks"]:
                track.particles = [tuple(float(v) for v in p) for p in track.particles]
                track.scalars = {k: [float(v) for v in values] for k, values in track.scalars.items()}
    write_particles(written, path)
    field = read_particles(path)
    assert len(field) == 3 and field.times().shape == ((3,) if pulses == 1 else (3, pulses))
    np.testing.assert_array_equal(field.times(), np.array(written["times"], dtype=np.float64))
    if form == "snapshots":
        for i in range(3):
            block = field[i]
            pulses_of = [block] if pulses == 1 else list(block.pulses)
            for p, pulse in enumerate(pulses_of):
                expected = written["particles"][i] if pulses == 1 else written["particles"][i][p]
                np.testing.assert_array_equal(pulse.particles, particles_of(expected))
                for name in ("a", "b"):
                    values = written["scalars"][name][i] if pulses == 1 else written["scalars"][name][i][p]
                    np.testing.assert_array_equal(pulse.scalars[name], as_float32(values))
    else:
        tracks = field.tracks()
        for got, expected in zip(tracks, written["tracks"]):
            assert got.start == expected.start
            np.testing.assert_array_equal(got.particles, particles_of(expected.particles))
            for name in ("a", "b"):
                np.testing.assert_array_equal(got.scalars[name], as_float32(expected.scalars[name]))
    assert field.attributes["_ondrekVersion"] == __import__("ondrek").__version__
    if not arrays:
        # Lists take the element-by-element road, arrays the memoryviews: same files.
        fast = str(tmp_path / "fast")
        if form == "snapshots":
            write_particles(snapshot_dict(3, pulses, names=("a", "b"), as_arrays=True), fast)
        else:
            write_particles(tracked_dict(3, pulses, starts, [3 * pulses, 2, 1]), fast)
        assert sorted(os.listdir(fast)) == sorted(os.listdir(path))
        for name in os.listdir(path):
            with open(os.path.join(path, name), "rb") as one, open(os.path.join(fast, name), "rb") as other:
                assert one.read() == other.read(), name


def track_forms_dict(pulses, form):
    """Eight tracks over 6 blocks, some overlapping, one empty, one with a NaN and a -0.0
    coordinate, in the given form: "lists" (tuples and lists of floats), "arrays"
    (particle_t and float32 arrays), "arrays then lists", "lists then arrays", "strided"
    (arrays that are every other element of larger ones), "float64 scalars" or "longer
    scalars" (float32 arrays with values beyond the track)."""
    # (block, pulse of a four-pulse field, particle count)
    layout = [(0, 0, 4), (1, 3, 2 * pulses), (1, 0, 0), (0, 1, 5), (3, 2, 3), (1, 1, 1), (0, 0, 5 * pulses), (4, 0, 2)]
    tracks = []
    for t, (block, pulse, length) in enumerate(layout):
        rows = [(t + 0.25 * j, -1.5 * j, 0.5 * t - j, 100.0 + t + j) for j in range(length)]
        if t == 3:
            rows[1] = (float("nan"), -0.0, rows[1][2], rows[1][3])
        values = {"a": [10.0 * t + j for j in range(length)], "b": [-0.5 * j for j in range(length)]}
        kind = form
        if form in ("arrays then lists", "lists then arrays"):
            kind = "arrays" if (t < 4) == (form == "arrays then lists") else "lists"
        if kind == "lists":
            particles, scalars = rows, values
        elif kind == "strided":
            wide = particles_of([r for row in rows for r in (row, (7, 7, 7, 7))])
            particles = wide[::2]
            scalars = {k: np.repeat(np.array(v, dtype=np.float32), 3)[::3] for k, v in values.items()}
        else:
            particles = particles_of(rows)
            dtype = np.float64 if kind == "float64 scalars" else np.float32
            extra = [99.0] if kind == "longer scalars" else []
            scalars = {k: np.array(v + extra, dtype=dtype) for k, v in values.items()}
        tracks.append(Track((block, pulse) if pulses == 4 else block, particles, scalars))
    times = [float(i) for i in range(6)] if pulses == 1 else pulse_times(6, pulses)
    return {"times": times, "tracks": tracks, "scalar_scales": {"a": Scale(), "b": Scale(2.0, 0.0, "m")}}


def folder_contents(path):
    contents = {}
    for name in sorted(os.listdir(path)):
        with open(os.path.join(path, name), "rb") as file:
            contents[name] = file.read()
    return contents


TRACK_FORMS = [(form, pulses) for pulses in (1, 2, 4)
               for form in ("arrays", "arrays then lists", "lists then arrays", "strided", "float64 scalars",
                            "longer scalars")]


@pytest.mark.parametrize("form, pulses", TRACK_FORMS, ids=["%s-%d" % f for f in TRACK_FORMS])
def test_every_form_of_tracks_gives_the_same_files(tmp_path, form, pulses):
    """Tracks of arrays are written in one pass, others particle by particle, and a
    dict may mix both: the folders are the same byte for byte."""
    reference = str(tmp_path / "lists")
    write_particles(track_forms_dict(pulses, "lists"), reference)
    path = str(tmp_path / "other")
    written = track_forms_dict(pulses, form)
    write_particles(written, path)
    expected = folder_contents(reference)
    assert folder_contents(path) == expected
    # The tracks and their links come back as written.
    field = read_particles(path)
    assert field.track_count == len(written["tracks"])
    for got, track in zip(field.tracks(), written["tracks"]):
        # Bytes, since a NaN record never equals itself.
        assert got.particles.tobytes() == particles_of([tuple(p) for p in track.particles]).tobytes()
        np.testing.assert_array_equal(got.scalars["a"], as_float32(list(track.scalars["a"])[:len(got.particles)]))


def compare_fields(first, second):
    assert type(first) is type(second) and len(first) == len(second) and first.track_count == second.track_count
    assert first.scales == second.scales and first.scalar_scales == second.scalar_scales
    assert first.bounds == second.bounds
    np.testing.assert_array_equal(first.times(), second.times())
    for a, b in zip(first, second):
        pulses = list(a.pulses) if isinstance(a, MultiPulse) else [a]
        others = list(b.pulses) if isinstance(b, MultiPulse) else [b]
        for x, y in zip(pulses, others):
            np.testing.assert_array_equal(x.particles, y.particles)
            assert list(x.scalars) == list(y.scalars)
            for key in x.scalars:
                np.testing.assert_array_equal(x.scalars[key], y.scalars[key])
    for x, y in zip(first.tracks(), second.tracks()):
        assert x.start == y.start
        np.testing.assert_array_equal(x.particles, y.particles)


@pytest.mark.parametrize("name", ["tr", "dp", "fp", "p3", "p8", "mixed"])
def test_read_field_written_again_is_identical(mode, sets, tmp_path, name):
    original = read_particles(sets[0][name])
    copy_path = str(tmp_path / "copy")
    write_particles(original, copy_path)
    again = read_particles(copy_path)
    compare_fields(original, again)
    expected = stored_attributes(original)
    expected["_ondrekVersion"] = __import__("ondrek").__version__
    assert stored_attributes(again) == expected
    # The object and its set are unchanged.
    assert read_particles(sets[0][name]).attributes == original.attributes


# The C++ loader and the independent checker -------------------------------------------------

needs_particletool = pytest.mark.skipif(not (PARTICLETOOL and PARTICLECHECK),
                                        reason="particletool and particlecheck.py are not given")


def describe(path, how):
    result = subprocess.run([PARTICLETOOL, "load", path, how], capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    return json.loads(result.stdout)


def assert_matches_description(field, description):
    """The wrapper holds what the C++ loader describes."""
    pulses = description["snapshotsPerBlock"]
    assert len(field) == description["blocks"] and field.track_count == len(description["tracks"])
    assert list(field.scalar_scales) == list(dict.fromkeys(description["scalarNames"]))
    tracked = field.track_count > 0
    for i in range(len(field)):
        block = field[i]
        for p, pulse in enumerate(block.pulses if pulses > 1 else [block]):
            snapshot = description["snapshots"][i * pulses + p]
            rows = snapshot["particles"]
            records = pulse.particles["particle"] if tracked else pulse.particles
            np.testing.assert_array_equal(records, particles_of([r[1:5] for r in rows]))
            if tracked:
                ids = [NO_TRACK if r[0] is None or r[0] == -1 else r[0] for r in rows]
                assert pulse.particles["track_id"].tolist() == ids
            for k, key in enumerate(field.scalar_scales):
                values = pulse.scalars[key]["value"] if tracked else pulse.scalars[key]
                np.testing.assert_array_equal(values, as_float32(snapshot["scalars"][k]))
    starts = [t[0] for t in description["tracks"]]
    for track, first in zip(field.tracks(), starts):
        assert track.start == field._track_start(int(first))


@needs_particletool
def test_sets_stored_in_cpp_read_as_the_cpp_loader_reads_them(mode, tmp_path):
    written = str(tmp_path / "cpp")
    result = subprocess.run([PARTICLETOOL, "write", written], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    with open(os.path.join(written, "manifest.json")) as file:
        manifest = json.load(file)
    checked = 0
    for entry in manifest["sets"]:
        if entry["field"]["version"] != 2:
            continue
        description = describe(entry["path"], mode)
        if "error" in description:
            continue
        assert_matches_description(read_particles(entry["path"]), description)
        checked += 1
    assert checked > 0


def particlecheck():
    sys.path.insert(0, os.path.dirname(PARTICLECHECK))
    try:
        import particlecheck as module
    finally:
        sys.path.pop(0)
    return module


@needs_particletool
@pytest.mark.parametrize("name", ["tr", "dp", "dpt", "fp", "p3", "p8", "ipr"])
def test_sets_written_from_python_pass_particlecheck(mode, sets, name):
    """particlecheck.py rebuilds every file of the folder from the description of the
    field; the description is checked against the Python input first."""
    path = sets[0][name]
    description = describe(path, "eager")
    with read_particles(path) as field:  # in the mode of the test
        assert_matches_description(field, description)
        written = sets[1][name]
        np.testing.assert_array_equal(field.times(), np.array(written["times"], dtype=np.float64))
    # What the library adds when it loads (the calibration volume of the measurement
    # volume, the set's path) is not in the folder: the description has what was written.
    description["calibrationVolume"] = []
    attributes = dict(written.get("attributes", {}), _ondrekVersion=__import__("ondrek").__version__)
    description["attributes"] = {name: {"text": value} for name, value in attributes.items()}
    description["blockAttributes"] = [{} for _ in range(description["blocks"])]
    check = particlecheck()
    del check.failures[:]
    check.check_v2_set({"name": name, "path": path, "field": description, "write": {"maxFileSize": 0}})
    assert check.failures == []
