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
        "word": 65535}
    assert [type(decoded[k]) for k in ("int", "uint", "word", "float", "double")] == [int, int, int, float, float]
    assert [(w.category, str(w.message)) for w in caught] == [
        (RuntimeWarning, "unable to read attribute no plane" + REPORT),
        (RuntimeWarning, "attribute volume is a global typed scalar (attribute volume), which the Python modules "
                         "do not read: left out")]


VOLUME_WARNING = ("attribute TS:Temperature is a global typed scalar (attribute volume), which the Python modules "
                  "do not read: left out")


def test_a_global_typed_scalar_warns_once_plainly_and_not_again_when_written_back(tmp_path):
    path = tmp_path / "temperature.im7"
    core_probe.temperature_file(str(path))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        buffer = lector(path)
        scribe(buffer, tmp_path / "back.im7")
        back = lector(tmp_path / "back.im7")
    assert [(w.category, str(w.message)) for w in caught] == [(RuntimeWarning, VOLUME_WARNING)]
    assert "TS:Temperature" not in buffer.attributes and "TS:Temperature" not in back.attributes
    assert len(back.frames) == 2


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


# Data-object attribute stores.

def test_every_tag_of_a_store_decodes_or_warns_in_name_order():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        decoded = core_probe.decode_every_tag()
    assert list(decoded) == sorted(decoded, key=lambda k: k.encode("latin-1"))
    arrays = {k: decoded.pop(k) for k in ("12 words", "13 ints", "14 floats", "15 doubles", "15 no doubles")}
    assert decoded == {"01 bytes": "caf\u00e9", "01 empty": "", "01 text": "\u00b5m \u20ac", "\u00e9t\u00e9": "summer"}
    expected = {"12 words": np.array([[0, 65535, 7]], np.uint16),
                "13 ints": np.array([[-2 ** 31, 2 ** 31 - 1]], np.int32),
                "14 floats": np.array([[0.1, -1.5, np.inf]], np.float32),
                "15 doubles": np.array([[1e300, -0.0, 0.1]]),
                "15 no doubles": np.zeros((1, 0))}
    for name, array in expected.items():
        assert arrays[name].dtype == array.dtype and arrays[name].shape == array.shape, name
        np.testing.assert_array_equal(arrays[name], array)
    assert np.signbit(arrays["15 doubles"][0, 1])
    scalars = ["02 int8", "03 int16", "04 int32", "05 int64", "06 uint8", "07 uint16", "08 uint32", "09 uint64",
               "10 float", "11 double"]
    assert [(w.category, str(w.message)) for w in caught] == [
        (RuntimeWarning, "attribute %s is of unsupported type %d%s" % (name, int(name[:2]), REPORT))
        for name in scalars]


def test_an_empty_store_decodes_to_an_empty_dict():
    assert core_probe.decode_empty_store() == {}


STRING, UINT16_LIST, INT32_LIST, FLOAT_LIST, DOUBLE_LIST = 1, 12, 13, 14, 15
KEPT = {"b": "replaced", "keep": "old"}

NEW_ROUND_TRIPS = [
    # (name, value, name read back, value read back, tag stored)
    ("text", "\u00b5 \u20ac \U0001F600", "text", "\u00b5 \u20ac \U0001F600", STRING),
    ("b", "", "b", "", STRING),
    ("\u00e9t\u00e9", "x", "\u00e9t\u00e9", "x", STRING),
    ("\u20ac", "euro", "\\u20ac", "euro", STRING),
    ("words", np.array([[0, 1, 65535]], np.uint16), "words", None, UINT16_LIST),
    ("ints", np.array([[-2 ** 31, 0, 2 ** 31 - 1]], np.int32), "ints", None, INT32_LIST),
    ("floats", np.array([[0.1, -np.inf, np.nan, 3.4e38]], np.float32), "floats", None, FLOAT_LIST),
    ("doubles", np.array([[1e-300, -2.5, np.nan, 1.7976931348623157e308]]), "doubles", None, DOUBLE_LIST),
    ("strided", np.arange(12, dtype=np.int32).reshape(3, 4)[:1, ::2], "strided", None, INT32_LIST),
    ("no words", np.zeros((1, 0), np.uint16), "no words", None, UINT16_LIST),
    ("no ints", np.zeros((1, 0), np.int32), "no ints", None, INT32_LIST),
    ("no floats", np.zeros((1, 0), np.float32), "no floats", None, FLOAT_LIST),
    ("no doubles", np.zeros((1, 0)), "no doubles", None, DOUBLE_LIST),
]


@pytest.mark.parametrize("name, value, name_back, value_back, tag", NEW_ROUND_TRIPS,
                         ids=[case[0].encode("ascii", "backslashreplace").decode() for case in NEW_ROUND_TRIPS])
def test_store_values_round_trip(name, value, name_back, value_back, tag):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        error, decoded, tags = core_probe.encode_into_store({name: value})
    assert error is None
    assert tags == {**{k: STRING for k in KEPT}, name_back: tag}
    back = decoded.pop(name_back)
    assert decoded == {k: v for k, v in KEPT.items() if k != name_back}
    if isinstance(value, str):
        assert back == value_back
    else:
        assert back.dtype == value.dtype and back.shape == value.shape
        np.testing.assert_array_equal(back, value)


@pytest.mark.parametrize("attributes, texts", [
    ({"a": 1, "s": "x"}, ["attribute a is of unsupported type <class 'int'>" + REPORT]),
    ({"f": 0.5, "t": True, "n": None, "l": [1.0], "s": "x"},
     ["attribute %s is of unsupported type %s%s" % (k, t, REPORT)
      for k, t in (("f", float), ("t", bool), ("n", type(None)), ("l", list))]),
    ({"big": np.zeros((1, 3), np.int64), "u8": np.zeros((1, 3), np.uint8), "be": np.zeros((1, 3), ">f8"),
      "s": "x"},
     ["attribute %s is of unsupported dtype %s%s" % (k, t, REPORT) for k, t in (("big", "int64"), ("u8", "uint8"),
                                                                                ("be", ">f8"))]),
], ids=["int", "other-kinds", "other-dtypes"])
def test_store_encoding_skips_other_kinds_with_a_warning(attributes, texts):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        error, decoded, tags = core_probe.encode_into_store(attributes)
    assert error is None
    assert decoded == {**KEPT, "s": "x"}
    assert [(w.category, str(w.message)) for w in caught] == [(RuntimeWarning, t) for t in texts]


class RowsOf(np.ndarray):
    """An int32 array whose row holds the Python ints given, to reach the range checks."""

    def __new__(cls, dtype, *values):
        array = np.zeros((1, len(values)), dtype).view(cls)
        array.values = list(values)
        return array

    def __array_finalize__(self, source):
        self.values = getattr(source, "values", [])

    def __getitem__(self, index):
        return self.values if index == 0 else super().__getitem__(index)


@pytest.mark.parametrize("attributes, kind, text", [
    (None, AttributeError, "'NoneType' object has no attribute 'items'"),
    ({"a": "x", 5: "y"}, AttributeError, "'int' object has no attribute 'encode'"),
    ({"a": "x", "tall": np.zeros((2, 3)), "z": "y"}, ValueError,
     "array attributes with shapes other than (1, N) can't be used with particle fields"),
    ({"a": "x", "column": np.zeros(3)}, ValueError,
     "array attributes with shapes other than (1, N) can't be used with particle fields"),
    ({"a": "x", "flat": np.array([2.0])}, TypeError, "object of type 'numpy.float64' has no len()"),
    ({"a": "x", "wide": RowsOf(np.int32, 1, 2 ** 31)}, OverflowError, "value too large to convert to int"),
    ({"a": "x", "negative": RowsOf(np.uint16, 1, -1)}, OverflowError,
     "can't convert negative value to unsigned short"),
    ({"a": "x", "high": RowsOf(np.uint16, 65536)}, OverflowError, "value too large to convert to unsigned short"),
    ({"a": "x", "word": RowsOf(np.float64, "1.0")}, TypeError, "must be real number, not str"),
], ids=["none", "key-without-encode", "two-rows", "one-dimension", "one-element", "int32-range", "uint16-negative",
        "uint16-range", "not-a-number"])
def test_a_failing_store_entry_stops_after_the_entries_before_it(attributes, kind, text):
    error, decoded, tags = core_probe.encode_into_store(attributes)
    assert type(error) is kind and str(error) == text
    assert decoded == (KEPT if attributes is None else {**KEPT, "a": "x"})


def test_store_warnings_made_errors_stop_the_encoding():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        error, decoded, tags = core_probe.encode_into_store({"a": "x", "n": 1, "z": "y"})
    assert type(error) is RuntimeWarning
    assert decoded == {**KEPT, "a": "x"}
