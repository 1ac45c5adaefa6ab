"""Attribute converters of buffers and frames."""

import warnings

import numpy as np
import pytest

from conftest import REPORT
from ondrek.io.lector import lector
from ondrek.io.scribe import arrays_to_buffer, scribe
from ondrek.types.scale import Scale

import core_probe  # test-only module built beside the suites


def test_every_kind_of_buffer_attribute_decodes_in_name_order():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        decoded = core_probe.decode_every_kind()
    assert list(decoded) == sorted(decoded, key=lambda k: k.encode("latin-1"))
    plane = decoded.pop("plane")
    assert plane.dtype == np.int32 and plane.tolist() == [[-3, -2, -1], [0, 1, 2]]
    assert decoded == {
        "double": -2.25, "empty": "", "float": float(np.float32(0.1)), "int": -1, "no plane": None,
        "scale": Scale(2.5, -1.0, "mm", "\u00b5 axis"), "text": "\u00b5m \u20ac", "uint": 4294967295,
        "volume": None, "word": 65535}
    assert [type(decoded[k]) for k in ("int", "uint", "word", "float", "double")] == [int, int, int, float, float]
    assert [(w.category, str(w.message)) for w in caught] == [
        (RuntimeWarning, "unable to read attribute no plane" + REPORT),
        (RuntimeWarning, "attribute volume is of unknown type 9" + REPORT)]


def test_warnings_made_errors_stop_the_decoding():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning):
            core_probe.decode_every_kind()


ARRAYS = [np.array([1.5, -2.0], np.float32), np.arange(6, dtype=np.int32).reshape(2, 3) - 3,
          np.array([[0, 65535]], np.uint16), np.array([[1e300, -1e-300]]), np.array([[7, 255]], np.uint8),
          np.array([[4294967295]], np.uint32)]


@pytest.mark.parametrize("array", ARRAYS, ids=[f"{a.dtype}-{a.ndim}d" for a in ARRAYS])
def test_array_values_become_planes_of_their_type(array):
    error, decoded = core_probe.encode_into_buffer({"array": array})
    assert error is None
    assert decoded["array"].dtype == array.dtype
    np.testing.assert_array_equal(decoded["array"], array.reshape(1, -1) if array.ndim == 1 else array)


ENCODING_CASES = [
    # (dict, stored afterwards, warnings)
    ({"a": 1, "b": "x"}, {"b": "x", "keep": "old"},
     ["attribute a is of unsupported type <class 'int'>" + REPORT]),
    ({"f": 0.5, "t": True, "n": None, "l": [1], "s": Scale()}, {"b": "replaced", "keep": "old"},
     ["attribute %s is of unsupported type %s%s" % (k, t, REPORT)
      for k, t in (("f", float), ("t", bool), ("n", type(None)), ("l", list), ("s", Scale))]),
    ({}, {"b": "replaced", "keep": "old"}, []),
    ({"e": ""}, {"b": "replaced", "e": "", "keep": "old"}, []),
    ({"\u00e9t\u00e9": "\u00b5 \u20ac"}, {"b": "replaced", "keep": "old", "\u00e9t\u00e9": "\u00b5 \u20ac"}, []),
    ({"\u20ac": "euro"}, {"b": "replaced", "keep": "old", "\\u20ac": "euro"}, []),
]


@pytest.mark.parametrize("attributes, stored, texts", ENCODING_CASES,
                         ids=["int-skipped", "other-kinds-skipped", "empty", "empty-text", "latin-1-name",
                              "name-beyond-latin-1"])
def test_encoding_replaces_same_names_and_skips_other_kinds(attributes, stored, texts):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        error, decoded = core_probe.encode_into_buffer(attributes)
    assert error is None
    assert decoded == stored
    assert [(w.category, str(w.message)) for w in caught] == [(RuntimeWarning, t) for t in texts]


@pytest.mark.parametrize("attributes, kind, text", [
    (None, AttributeError, "'NoneType' object has no attribute 'items'"),
    ({"b": "new", 5: "x"}, AttributeError, "'int' object has no attribute 'encode'"),
    ({"b": "new", "big": np.zeros((1, 2), np.int64)}, TypeError, "no plane type holds values of dtype int64"),
    ({"b": "new", "cube": np.zeros((1, 2, 2), np.float32)}, ValueError,
     "a plane holds a 1-D or 2-D array, got 3 dimensions"),
], ids=["none", "key-without-encode", "unsupported-dtype", "three-dimensions"])
def test_a_failing_entry_leaves_the_target_unchanged(attributes, kind, text):
    error, decoded = core_probe.encode_into_buffer(attributes)
    assert type(error) is kind and str(error) == text
    assert decoded == {"b": "replaced", "keep": "old"}


def test_buffer_and_frame_attributes_round_trip_through_a_file(tmp_path):
    buffer = arrays_to_buffer([np.zeros((2, 3), np.uint16), np.ones((2, 3), np.uint16)])
    buffer.attributes = {"\u00e9": "caf\u00e9 \u20ac", "Counts": np.array([[1, 2, 65535]], np.uint16)}
    buffer.frames[1].attributes = {"Note": "second", "Spots": np.array([[0.5, -0.75]], np.float32)}
    path = str(tmp_path / "attributes.im7")
    scribe(buffer, path)
    back = lector(path)
    assert back.attributes["\u00e9"] == "caf\u00e9 \u20ac"
    np.testing.assert_array_equal(back.attributes["Counts"], buffer.attributes["Counts"])
    assert back.attributes["Counts"].dtype == np.uint16
    assert back.frames[1].attributes["Note"] == "second"
    np.testing.assert_array_equal(back.frames[1].attributes["Spots"], buffer.frames[1].attributes["Spots"])
