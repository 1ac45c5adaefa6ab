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


PUBLIC_MODULES = ["ondrek.io.lector", "ondrek.io.scribe", "ondrek.io.particles", "ondrek.io.paths",
                  "ondrek.io.type_mapper", "ondrek.validate.validate_array", "ondrek.validate.validate_buffer",
                  "ondrek.validate.validate_particles", "ondrek.types.frame", "ondrek.types.buffer",
                  "ondrek.types.component", "ondrek.types.particles", "ondrek.types.scale"]


def public_functions():
    """Every public function of the package's modules and every public method of their
    public classes, defined there, by qualified name."""
    import importlib
    import inspect
    found = {}
    for name in PUBLIC_MODULES:
        module = importlib.import_module(name)
        for attribute, value in vars(module).items():
            if attribute.startswith("_") or getattr(value, "__module__", None) != name:
                continue
            if inspect.isclass(value):
                for base in value.__mro__:
                    if base is object or not base.__module__.startswith("ondrek."):
                        continue
                    for method, function in vars(base).items():
                        if not method.startswith("_") and callable(function) and not isinstance(function, type):
                            found.setdefault("%s.%s.%s" % (name, attribute, method), function)
            elif callable(value):
                found["%s.%s" % (name, attribute)] = value
    return found


def test_every_public_function_says_what_it_takes_returns_and_raises():
    functions = public_functions()
    for required in ("ondrek.io.lector.lector", "ondrek.io.scribe.scribe", "ondrek.io.particles.read_particles",
                     "ondrek.io.particles.write_particles", "ondrek.io.particles.TimeResolvedParticleField.tracks"):
        assert required in functions
    undocumented = sorted(name for name, function in functions.items() if not (function.__doc__ or "").strip())
    assert undocumented == []
    for name in ("lector", "scribe"):
        text = functions["ondrek.io.%s.%s" % (name, name)].__doc__
        assert "os.PathLike" in text and "Returns" in text and "Raises" in text, name
