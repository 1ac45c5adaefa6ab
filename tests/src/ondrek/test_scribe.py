"""scribe and arrays_to_buffer: inputs, sizes, errors; nothing is written unless the export is reached."""

import pathlib

import numpy as np
import pytest

from conftest import REPORT
from ondrek.io.scribe import arrays_to_buffer, get_3d_shape, scribe
from ondrek.types.buffer import Buffer
from ondrek.types.component import Component, Components
from ondrek.types.frame import Grid, ImageFrame, vec2c
from ondrek.types.scale import FrameScales


def vector_buffer(**changes):
    frame = arrays_to_buffer(np.zeros((2, 3), vec2c)).frames[0]
    for name, value in changes.items():
        setattr(frame, name, value)
    return Buffer([frame], {})


def image_buffer(planes):
    return Buffer([ImageFrame(Components(PIXEL=Component(planes)), FrameScales(), {})], {})


def test_get_3d_shape():
    assert get_3d_shape.__doc__ == "\n    Returns a triple of depth, height, width\n    "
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
     "arrays of dtype int64 can't be written; use uint8, uint16, int32, uint32, float32, float64, vec2c or vec3c"),
    (lambda: [np.zeros((2, 2), np.uint8), "x"], TypeError, "list element 1: expected np.ndarray, got str"),
    (lambda: image_buffer([np.zeros((2, 2), np.int8)]), TypeError,
     "frame 0: component 'PIXEL' has the unsupported dtype int8"),
    (lambda: Buffer([ImageFrame(Components(PIXEL=Component([np.zeros((2, 2), np.uint8)]),
                                           MASK=Component([np.zeros((2, 3), np.uint8)])), FrameScales(), {})], {}),
     ValueError, "frame 0: the planes of component 'MASK' must be arrays of shape (2, 2)"),
    (lambda: Buffer([np.zeros((2, 2))], {}), TypeError, "frame 0: expected ImageFrame or VectorFrame, got ndarray"),
], ids=["tuple", "dict", "zero-choices", "negative-choices", "huge-choices", "negative-grid", "3d-planes",
        "1d-planes", "1d-array", "empty-array", "int64-array", "list-with-text", "int8-component",
        "mask-of-another-shape", "array-as-frame"])
def test_invalid_inputs_write_nothing(tmp_path, make, kind, text):
    path = tmp_path / "out.im7"
    with pytest.raises(kind) as error:
        scribe(make(), str(path))
    assert str(error.value) == text
    assert not path.exists()


def test_arrays_to_buffer_takes_arrays_and_lists_only():
    with pytest.raises(TypeError) as error:
        arrays_to_buffer((np.zeros((2, 2)),))
    assert str(error.value) == "expected np.ndarray or list[np.ndarray], got tuple"
    assert len(arrays_to_buffer([np.zeros((2, 2)), np.zeros((3, 3), np.uint8)]).frames) == 2


@pytest.mark.parametrize("path, kind", [
    (pathlib.Path("x.im7"), AttributeError), (b"x.im7", AttributeError)], ids=["path-object", "bytes"])
def test_path_is_converted_before_the_input_is_looked_at(path, kind):
    with pytest.raises(kind):
        scribe(("not", "an", "input"), path)


def test_path_whose_encode_gives_no_bytes():
    class Odd(str):
        def encode(self, *args):
            return "text"
    with pytest.raises(TypeError):
        scribe(np.zeros((2, 2), np.uint16), Odd("x.im7"))


def test_unknown_extension(tmp_path):
    with pytest.raises(RuntimeError) as error:
        scribe(np.zeros((2, 2), np.uint16), str(tmp_path / "x.txt"))
    assert str(error.value) == "Can't write files of type 'TXT'"


def test_empty_list_is_refused_by_the_writer(tmp_path):
    assert arrays_to_buffer([]).frames == []
    with pytest.raises(RuntimeError) as error:
        scribe([], str(tmp_path / "x.im7"))
    assert str(error.value) == "Can't export buffer without frames to IM7."


def test_frames_of_a_list_must_match_for_one_file(tmp_path):
    path = tmp_path / "x.im7"
    with pytest.raises(RuntimeError):
        scribe([np.zeros((2, 2), np.uint16), np.zeros((3, 3), np.uint16)], str(path))
    assert not path.exists()
