"""Python -> IM7/VC7 -> Python: arrays written by scribe and read back by lector, the files
checked by the library's own reader (im7tool) and by the independent parser (im7check)
against a manifest made from the arrays; files written by the C++ library pass lector and
scribe unchanged."""

import contextlib
import json
import subprocess
import sys
import warnings

import numpy as np
import pytest

import ondrek
from conftest import IM7CHECK, IM7TOOL, describe, needs_tools, pack_type
from ondrek.io.lector import lector
from ondrek.io.scribe import arrays_to_buffer, scribe
from ondrek.types.frame import vec2c, vec3c

DATA_TYPE_CODES = {np.dtype(np.uint8): 1, np.dtype(np.uint16): 7, np.dtype(np.int32): 5,
                   np.dtype(np.uint32): 6, np.dtype(np.float32): 4, np.dtype(np.float64): 3}
AXIS_SCALE = [1, 0, "pixel", ""]
VALUE_SCALE = [1, 0, "counts", ""]


def values_of(dtype, shape, seed):
    """Values that fill the range of the type: extremes, negatives for signed types."""
    rng = np.random.default_rng(seed)
    if np.issubdtype(dtype, np.integer):
        info = np.iinfo(dtype)
        values = rng.integers(info.min, info.max, size=shape, dtype=dtype, endpoint=True)
        values.flat[:2] = info.min, info.max
        return values
    return (rng.standard_normal(shape) * 1e3).astype(dtype)


def image_input(dtype, shape, mask, seed=1):
    data = values_of(dtype, shape, seed)
    if mask == "plain":
        return data
    if mask == "nomask":
        return np.ma.masked_array(data)
    return np.ma.masked_array(data, mask=values_of(np.uint8, shape, seed + 1) % 3 == 0)


def vector_input(dtype, shape, masked, seed=3):
    data = np.zeros(shape, dtype=dtype)
    for axis in dtype.names:
        data[axis] = values_of(np.float32, shape, seed + len(axis))
        seed += 1
    if not masked:
        return data
    invalid = values_of(np.uint8, shape, seed) % 4 == 0
    return np.ma.masked_array(data, mask=np.stack([invalid] * len(dtype.names), -1).view(
        [(axis, bool) for axis in dtype.names]).reshape(shape))


def invalid_of(array):
    """Where the written mask must hold 0 (for vectors, the mask of "u")."""
    return np.ma.getmaskarray(array["u"] if array.dtype.names else array)


def frame_description(array):
    """The frame that scribe must write for the array, as im7tool describes frames."""
    volume = array if array.ndim == 3 else array[np.newaxis]
    depth, height, width = volume.shape
    invalid = invalid_of(array).reshape(volume.shape)
    data = np.ma.getdata(volume)
    frame = {"size": [width, height, depth], "attributes": {},
             "scales": {"X": AXIS_SCALE, "Y": AXIS_SCALE, "Z": AXIS_SCALE, "I": VALUE_SCALE},
             "mask": "".join("0" if v else "1" for v in invalid.ravel())}

    def component(name, index, values, code):
        return {"name": name, "index": index, "dataType": code, "optional": False, "scale": VALUE_SCALE,
                "values": np.asarray(values).ravel().tolist()}

    if array.dtype.names:
        axes = array.dtype.names
        frame["scales"]["I"] = AXIS_SCALE  # a new vector frame's intensity scale
        frame.update(kind="vector", dataType=4, threeComponents=len(axes) == 3, choices=1, grid=[1, 1, 1])
        frame["components"] = [component(axis.upper() + "0", i, data[axis], 4) for i, axis in enumerate(axes)]
        frame["components"] += [component("ACTIVE_CHOICE", len(axes), np.zeros(volume.shape), 5),
                                component("ENABLED", len(axes) + 1, np.ones(volume.shape), 1)]
    else:
        code = DATA_TYPE_CODES[array.dtype]
        frame.update(kind="image", dataType=code, components=[component("PIXEL", 0, data, code)])
    return frame


def manifest_entry(name, arrays, compress):
    frames = [frame_description(a) for a in arrays]
    return {"file": name, "packType": 2 if compress else 0, "planeTable": False,
            "buffer": {"frameCount": len(frames), "frames": frames,
                       "attributes": {"_ondrekVersion": {"text": ondrek.__version__}}}}


def expected_read_back(array):
    """What lector gives for the array: the importer widens bytes to 16-bit words by default."""
    data = np.ma.getdata(array)
    return data.astype(np.uint16) if data.dtype == np.uint8 else data


# IM7 has no image format of unsigned 32-bit values (see test_unsigned_32_bit_images_are_refused).
WRITABLE = [dtype for dtype in DATA_TYPE_CODES if dtype != np.uint32]
CASES = []
for dtype in WRITABLE:
    CASES += [(f"{dtype}-2d-mask-array-zlib", lambda d=dtype: image_input(d, (5, 7), "array"), True),
              (f"{dtype}-3d-nomask-raw", lambda d=dtype: image_input(d, (3, 4, 6), "nomask"), False),
              (f"{dtype}-3d-plain-zlib", lambda d=dtype: image_input(d, (2, 3, 5), "plain"), True)]
CASES += [("vec2c-2d-masked-raw", lambda: vector_input(vec2c, (4, 6), True), False),
          ("vec3c-3d-masked-zlib", lambda: vector_input(vec3c, (2, 3, 5), True), True),
          ("vec2c-3d-plain-zlib", lambda: vector_input(vec2c, (2, 4, 3), False), True),
          ("vec3c-2d-nomask-raw", lambda: np.ma.masked_array(vector_input(vec3c, (3, 3), False)), False)]


@pytest.mark.parametrize("name, make, compress", CASES, ids=[c[0] for c in CASES])
@pytest.mark.parametrize("as_list", [False, True], ids=["array", "list"])
def test_arrays_round_trip(tmp_path, name, make, compress, as_list):
    array = make()
    arrays = [array, array[::-1].copy()] if as_list else [array]
    suffix = ".vc7" if array.dtype.names else ".im7"
    path = str(tmp_path / ("data" + suffix))
    scribe(arrays if as_list else array, path, compress=compress)

    assert pack_type(path) == (2 if compress else 0)
    buffer = lector(path)
    assert buffer.attributes["_ondrekVersion"] == ondrek.__version__
    assert len(buffer.frames) == len(arrays)
    for frame, written in zip(buffer.frames, arrays):
        got = frame.as_masked_array()
        assert got.shape == written.shape
        np.testing.assert_array_equal(np.ma.getmaskarray(got if not written.dtype.names else got["u"]),
                                      invalid_of(written))
        if written.dtype.names:
            for axis in written.dtype.names:
                np.testing.assert_array_equal(got.data[axis], np.ma.getdata(written)[axis])
            assert frame.type_id == "VectorFrame" and frame.choices == 1
            assert (frame.components["ENABLED"][0] == 1).all()
        else:
            assert got.dtype == expected_read_back(written).dtype
            np.testing.assert_array_equal(got.data, expected_read_back(written))


@needs_tools
@pytest.mark.parametrize("name, make, compress", CASES, ids=[c[0] for c in CASES])
def test_written_files_match_a_manifest_of_the_arrays(tmp_path, name, make, compress):
    arrays = [make(), make()]
    suffix = ".vc7" if arrays[0].dtype.names else ".im7"
    path = tmp_path / ("data" + suffix)
    scribe(arrays, str(path), compress=compress)
    entry = manifest_entry(path.name, arrays, compress)

    read = describe(path)
    for got, want in zip(read["frames"], entry["buffer"]["frames"]):
        assert got["mask"] == want["mask"]
        for component in want["components"]:
            assert [c["values"] for c in got["components"] if c["name"] == component["name"]] \
                == [component["values"]], component["name"]

    manifest = tmp_path / "manifest.json"
    manifest.write_text(json.dumps(entry))
    result = subprocess.run([sys.executable, IM7CHECK, "check", str(path), str(manifest)],
                            capture_output=True, text=True)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "0 failures" in result.stdout


def test_unsigned_32_bit_images_are_refused_before_anything_is_written(tmp_path):
    path = tmp_path / "data.im7"
    with pytest.raises(TypeError) as error:
        scribe(image_input(np.uint32, (2, 3), "plain"), str(path))
    assert str(error.value) == ("arrays of dtype uint32 can't be written; use uint8, uint16, int32, float32, float64, "
                                "vec2c or vec3c")
    assert not path.exists()


def test_arrays_to_buffer_gives_frames_without_the_version_attribute():
    arrays = [image_input(dtype, (3, 4), "array", seed) for seed, dtype in enumerate((np.float32, np.uint32, np.uint8))]
    buffer = arrays_to_buffer(arrays)
    assert "_ondrekVersion" not in buffer.attributes
    assert len(buffer.frames) == 3
    for frame, array in zip(buffer.frames, arrays):
        np.testing.assert_array_equal(frame.as_masked_array().mask, array.mask)
        np.testing.assert_array_equal(frame.as_masked_array().data, array.data)
        assert frame.as_masked_array().dtype == array.dtype


@contextlib.contextmanager
def no_warning():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        yield


# Attributes that the importer sets from the file it reads, and the one scribe adds.
IMPORT_ATTRIBUTES = ("LoadFile", "_Header_", "_ondrekVersion")


def comparable(description):
    """The description without what the import and scribe add, and without global typed
    scalars (attribute volumes), which the attribute converters leave out with a warning.
    scribe gives every frame a mask: a frame without one counts as all valid, and the
    components after the new mask keep their order, not their index."""
    for frame in description["frames"]:
        if frame["mask"] is None:
            frame["mask"] = "1" * (frame["size"][0] * frame["size"][1] * frame["size"][2])
        for component in frame["components"]:
            del component["index"]
        # Without plane table the layout keeps the active choice of enabled vectors only.
        named = {c["name"]: c for c in frame["components"]}
        if "ACTIVE_CHOICE" in named:
            named["ACTIVE_CHOICE"]["values"] = [a if e else 0 for a, e in zip(
                named["ACTIVE_CHOICE"]["values"], named["ENABLED"]["values"])]
    for attributes in [description["attributes"]] + [f["attributes"] for f in description["frames"]]:
        for key in [k for k, v in attributes.items() if k.startswith(IMPORT_ATTRIBUTES) or "volume" in v]:
            del attributes[key]
    return description


@pytest.fixture(scope="module")
def library_files(tmp_path_factory):
    folder = tmp_path_factory.mktemp("library")
    subprocess.run([IM7TOOL, "write", str(folder)], check=True)
    return folder, json.load(open(folder / "manifest.json"))["files"]


# The files are checked in eight groups, so that the parts of the suite share them.
@needs_tools
@pytest.mark.parametrize("group", range(8))
def test_files_written_by_the_library_pass_lector_and_scribe_unchanged(library_files, tmp_path, group):
    folder, files = library_files
    assert len(files) >= 8
    for entry in files[group::8]:
        original = describe(folder / entry["file"])
        # A global typed scalar (attribute volume) is left out when reading, with one
        # warning, and writing the buffer back says nothing more.
        with pytest.warns(RuntimeWarning) if "volume" in json.dumps(original["attributes"]) else no_warning():
            buffer = lector(str(folder / entry["file"]))
        copy = tmp_path / entry["file"]
        with no_warning():
            scribe(buffer, str(copy), compress=True)
        want, got = comparable(original), comparable(describe(copy))
        # Bytes come back as 16-bit words from lector (the importer's default) and stay so.
        for frame in want["frames"]:
            if frame["dataType"] == 1:
                frame["dataType"] = 7
                frame["components"][0]["dataType"] = 7
        assert got == want, entry["file"]

