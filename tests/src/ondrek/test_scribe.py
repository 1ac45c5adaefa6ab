"""scribe and arrays_to_buffer: inputs, sizes, errors; nothing is written unless the export is reached."""

import pathlib
import re

import numpy as np
import pytest

from conftest import REPORT
from ondrek.io.lector import lector
from ondrek.io.scribe import arrays_to_buffer, get_3d_shape, scribe
from ondrek.io.type_mapper import plane_dtypes
from ondrek.types.buffer import Buffer
from ondrek.types.component import Component, Components
from ondrek.types.frame import Grid, ImageFrame, vec2c, vec3c
from ondrek.types.scale import FrameScales


def vector_buffer(**changes):
    frame = arrays_to_buffer(np.zeros((2, 3), vec2c)).frames[0]
    for name, value in changes.items():
        setattr(frame, name, value)
    return Buffer([frame], {})


def image_buffer(planes):
    return Buffer([ImageFrame(Components(PIXEL=Component(planes)), FrameScales(), {})], {})


def test_get_3d_shape():
    assert get_3d_shape.__doc__.startswith("\n    Returns a triple of depth, height, width\n")
    assert get_3d_shape(np.zeros((480, 640))) == (1, 480, 640)
    assert get_3d_shape(np.zeros((2, 3, 4))) == (2, 3, 4)
    with pytest.raises(RuntimeError) as error:
        get_3d_shape(np.zeros(5))
    assert str(error.value) == "unknown error" + REPORT


@pytest.mark.parametrize("make, kind, text", [
    (lambda: (np.zeros((2, 2)), np.zeros((2, 2))), TypeError,
     "expected Buffer, np.ndarray or list[np.ndarray], got tuple"),
    (lambda: {"a": np.zeros((2, 2))}, TypeError, "expected Buffer, np.ndarray or list[np.ndarray], got dict"),
    (lambda: vector_buffer(choices=0), RuntimeError, "Vector frame: Number of choices is 0."),
    (lambda: vector_buffer(choices=-1), OverflowError, "can't convert negative value to uint32_t"),
    (lambda: vector_buffer(choices=2 ** 32), OverflowError, "value too large to convert to uint32_t"),
    (lambda: vector_buffer(grid=Grid(1, -2, 1)), OverflowError, "can't convert negative value to uint32_t"),
    (lambda: image_buffer([np.zeros((1, 2, 3), np.uint16)]), ValueError, "too many values to unpack (expected 2)"),
    (lambda: image_buffer([np.zeros(3, np.uint16)]), ValueError, "need more than 1 value to unpack"),
    (lambda: np.zeros(4, np.uint16), ValueError,
     "expected an array of 2 (height, width) or 3 (depth, height, width) dimensions, got 1"),
    (lambda: np.zeros((0, 4), np.uint16), ValueError, "an array of shape (0, 4) holds no values"),
    (lambda: np.zeros((2, 2), np.int64), TypeError,
     "arrays of dtype int64 can't be written; use uint8, uint16, int32, float32, float64, vec2c or vec3c"),
    (lambda: [np.zeros((2, 2), np.uint8), np.zeros((2, 2), np.uint32)], TypeError,
     "list element 1: arrays of dtype uint32 can't be written; use uint8, uint16, int32, float32, float64, vec2c "
     "or vec3c"),
    (lambda: image_buffer([np.zeros((2, 2), np.uint32)]), TypeError,
     "frame 0: images of dtype uint32 can't be written; use uint8, uint16, int32, float32 or float64"),
    (lambda: [np.zeros((2, 2), np.uint8), "x"], TypeError, "list element 1: expected np.ndarray, got str"),
    (lambda: image_buffer([np.zeros((2, 2), np.int8)]), TypeError,
     "frame 0: component 'PIXEL' has the unsupported dtype int8"),
    (lambda: Buffer([ImageFrame(Components(PIXEL=Component([np.zeros((2, 2), np.uint8)]),
                                           MASK=Component([np.zeros((2, 3), np.uint8)])), FrameScales(), {})], {}),
     ValueError, "frame 0: the planes of component 'MASK' must be arrays of shape (2, 2)"),
    (lambda: Buffer([np.zeros((2, 2))], {}), TypeError, "frame 0: expected ImageFrame or VectorFrame, got ndarray"),
], ids=["tuple", "dict", "zero-choices", "negative-choices", "huge-choices", "negative-grid", "3d-planes",
        "1d-planes", "1d-array", "empty-array", "int64-array", "uint32-in-list", "uint32-buffer", "list-with-text", "int8-component",
        "mask-of-another-shape", "array-as-frame"])
def test_invalid_inputs_write_nothing(tmp_path, make, kind, text):
    path = tmp_path / "out.im7"
    with pytest.raises(kind) as error:
        scribe(make(), str(path))
    assert str(error.value) == text
    assert not path.exists()


def dtypes_named(text):
    """The dtype names of an error's list "...; use a, b or c"."""
    return re.split(r", | or ", text.split("; use ")[1])


def test_the_dtypes_that_scribe_names_are_written_and_the_others_refused(tmp_path):
    with pytest.raises(TypeError) as error:
        scribe(np.zeros((2, 2), np.int8), tmp_path / "x.im7")
    named = dtypes_named(str(error.value))
    for name in named:
        vector = name.startswith("vec")
        path = tmp_path / ("%s.%s" % (name, "vc7" if vector else "im7"))
        if vector:
            array = np.zeros((2, 3), vec2c if name == "vec2c" else vec3c)
            array["u"] = 3
        else:
            array = np.full((2, 3), 3, np.dtype(name))
        scribe(array, path)
        back = lector(path).frames[0].as_masked_array()
        assert back.shape == array.shape and not (back["u"] if vector else back).mask.any(), name
        assert (back["u"] if vector else back).tolist() == (array["u"] if vector else array).tolist(), name
    for dtype in set(map(str, plane_dtypes())) - set(named):
        with pytest.raises(TypeError):
            scribe(np.zeros((2, 2), dtype), tmp_path / "refused.im7")
        assert not (tmp_path / "refused.im7").exists()


def test_the_dtypes_that_arrays_to_buffer_names_are_frames():
    with pytest.raises(TypeError) as error:
        arrays_to_buffer(np.zeros((2, 2), np.int8))
    assert str(error.value).startswith("arrays of dtype int8 can't be made frames; use ")
    named = dtypes_named(str(error.value))
    assert set(map(str, plane_dtypes())) | {"vec2c", "vec3c"} == set(named)
    for name in named:
        dtype = vec2c if name == "vec2c" else vec3c if name == "vec3c" else np.dtype(name)
        assert arrays_to_buffer(np.zeros((2, 3), dtype)).frames[0].as_masked_array().dtype == dtype


def test_arrays_to_buffer_takes_arrays_and_lists_only():
    with pytest.raises(TypeError) as error:
        arrays_to_buffer((np.zeros((2, 2)),))
    assert str(error.value) == "expected np.ndarray or list[np.ndarray], got tuple"
    assert len(arrays_to_buffer([np.zeros((2, 2)), np.zeros((3, 3), np.uint8)]).frames) == 2


class BadPath:
    def __fspath__(self):
        return 5


@pytest.mark.parametrize("path, text", [
    (5, "expected str, bytes or os.PathLike object, not int"),
    (BadPath(), "expected BadPath.__fspath__() to return str or bytes, not int"),
    (pathlib.Path("x.im7"), "expected Buffer, np.ndarray or list[np.ndarray], got tuple"),
    (b"x.im7", "expected Buffer, np.ndarray or list[np.ndarray], got tuple"),
], ids=["int", "bad-fspath", "path-object", "bytes"])
def test_path_is_converted_before_the_input_is_looked_at(path, text):
    with pytest.raises(TypeError) as error:
        scribe(("not", "an", "input"), path)
    assert str(error.value) == text


def test_unknown_extension(tmp_path):
    path = tmp_path / "x.txt"
    with pytest.raises(RuntimeError) as error:
        scribe(np.zeros((2, 2), np.uint16), path)
    assert str(error.value) == f"{path}: Can't write files of type 'TXT'"


def test_empty_list_is_refused_by_the_writer(tmp_path):
    assert arrays_to_buffer([]).frames == []
    path = tmp_path / "x.im7"
    with pytest.raises(RuntimeError) as error:
        scribe([], path)
    assert str(error.value) == f"{path}: Can't export buffer without frames to IM7."
    assert not path.exists()


def test_frames_of_a_list_must_match_for_one_file(tmp_path):
    path = tmp_path / "x.im7"
    with pytest.raises(RuntimeError):
        scribe([np.zeros((2, 2), np.uint16), np.zeros((3, 3), np.uint16)], str(path))
    assert not path.exists()
