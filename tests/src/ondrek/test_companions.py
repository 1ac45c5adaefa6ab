"""Companion modules: type mapping, components with typed scalars and scales, frame scales
and grid, decoded objects that own their data."""

import gc

import numpy as np
import pytest

from ondrek.io.lector import lector
from ondrek.io.scribe import arrays_to_buffer, scribe
from ondrek.io.type_mapper import zentu_type
from ondrek.types.component import Component
from ondrek.types.frame import Grid, vec3c
from ondrek.types.scale import FrameScales, Scale


@pytest.mark.parametrize("dtype, code", [
    (np.uint8, 1), (np.uint16, 7), (np.int32, 5), (np.uint32, 6), (np.float32, 4), (np.float64, 3),
    (np.int8, None), (np.int16, None), (np.int64, None), (np.uint64, None), (np.float16, None), (bool, None),
    (np.complex64, None), (">u2", None), (vec3c, None), ("no dtype", None)])
def test_dtypes_that_planes_hold(dtype, code):
    assert zentu_type(dtype) == code


def test_components_scales_and_grid_round_trip_through_a_file(tmp_path):
    buffer = arrays_to_buffer(np.ma.masked_array(np.zeros((2, 2, 3), vec3c)))
    frame = buffer.frames[0]
    frame.scales = FrameScales(Scale(0.5, -3, "mm", "x"), Scale(2, 0, "\u00b5m", "y \u20ac"), Scale(1e-5, 7, "s", ""),
                               Scale(0.001, 0, "m/s", "velocity"))
    frame.grid = Grid(8, 8, 4)
    frame.components["TS:Count"] = Component([np.full((2, 3), -5 + z, np.int32) for z in range(2)],
                                             Scale(3, 1, "\u00b5", "count"))
    path = str(tmp_path / "field.vc7")
    scribe(buffer, path)
    back = lector(path).frames[0]
    assert back.scales == frame.scales
    assert back.grid == (8, 8, 4) and back.is_3c
    assert back.components["TS:Count"] == frame.components["TS:Count"]
    assert back.components["U0"].scale == frame.scales.i


def test_decoded_arrays_outlive_the_file_buffer(tmp_path):
    path = str(tmp_path / "stack.im7")
    stack = np.arange(3 * 4 * 5, dtype=np.uint16).reshape(3, 4, 5)
    scribe(stack, path)
    planes = lector(path).frames[0].components["PIXEL"]
    gc.collect()
    assert all(p.base is not None and p.flags.owndata is False for p in planes)
    planes[0][0, 0] = 999
    np.testing.assert_array_equal(np.stack(planes)[:, 1:], stack[:, 1:])
    assert planes[0][0, 0] == 999


def test_a_plane_shared_by_two_components_is_taken_once_and_copied_once():
    import core_probe
    components = core_probe.take_shared_plane()
    pixel, shared = components["PIXEL"][0], components["TS:Shared"][0]
    assert pixel.tolist() == shared.tolist() == [[1, 2, 3], [4, 5, 6]]
    shared[0, 0] = 100
    assert pixel[0, 0] == 1
