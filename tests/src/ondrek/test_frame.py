"""The frame the native modules share: converter tables, initialisation, argument binding and
the translation of core exceptions."""

import ctypes
import importlib
import os
import re
import sys
import textwrap
import types

import numpy as np
import pytest

from conftest import run_python

import ondrek.io.attribute
import ondrek.io.component
import ondrek.io.grid
import ondrek.io.lector
import ondrek.io.paths
import ondrek.io.plane
import ondrek.io.scale
import ondrek.io.scribe
import ondrek.io.type_mapper
from ondrek.io.lector import lector
from ondrek.io.scribe import scribe

ctypes.pythonapi.PyCapsule_GetName.restype = ctypes.c_char_p
ctypes.pythonapi.PyCapsule_GetName.argtypes = [ctypes.py_object]

# Every native function the modules publish, in table order, with its signature text.
CAPSULES = [
    ("scribe", "encode_any_buffer", "std::unique_ptr<BufferApi::I_Buffer>  (PyObject *)"),
    ("lector", "decode_buffer", "PyObject *(BufferApi::I_Buffer const &)"),
    ("attribute", "decode_buffer_attributes", "PyObject *(BufferApi::I_Buffer const &)"),
    ("attribute", "decode_frame_attributes", "PyObject *(BufferApi::I_Frame const &)"),
    ("attribute", "decode_new_attributes", "PyObject *(DataObjects::Attributes const &)"),
    ("attribute", "encode_buffer_attributes", "void (BufferApi::I_Buffer &, PyObject *)"),
    ("attribute", "encode_frame_attributes", "void (BufferApi::I_Frame &, PyObject *)"),
    ("attribute", "encode_new_attributes", "void (DataObjects::Attributes &, PyObject *)"),
    ("paths", "sanitize_set_path", "QString (PyObject *)"),
    ("scale", "encode_scale", "Hn::LinearScale (PyObject *)"),
    ("scale", "decode_scale", "PyObject *(Hn::LinearScale const &)"),
    ("scale", "encode_frame_scales", "void (BufferApi::I_Frame &, PyObject *)"),
    ("scale", "decode_frame_scales", "PyObject *(BufferApi::I_Frame const &)"),
    ("scale", "decode_particle_field_scales", "PyObject *(DataObjects::ParticleField const &)"),
    ("scale", "create_empty_scales", "PyObject *(void)"),
    ("scale", "encode_particle_field_scales", "void (DataObjects::ParticleField &, PyObject *)"),
    ("component", "encode_components", "void (BufferApi::I_Frame &, PyObject *)"),
    ("component", "encode_component", "void (BufferApi::I_Frame &, std::string const &, PyObject *)"),
    ("component", "decode_components", "PyObject *(BufferApi::I_Frame const &)"),
    ("grid", "encode_grid", "void (BufferApi::I_FrameVector &, PyObject *)"),
    ("grid", "decode_grid", "PyObject *(BufferApi::I_FrameVector const &)"),
    ("plane", "owning_encode_plane", "BufferApi::I_PlaneBase *(PyObject *)"),
    ("plane", "decode_plane", "PyObject *(BufferApi::I_PlaneBase &)"),
    ("plane", "encode_plane", "void (BufferApi::I_PlaneBase &, PyObject *)"),
    ("type_mapper", "np_to_zentu_type", "enum BufferApi::E_DataType (PyObject *)"),
    ("type_mapper", "is_convertible_to_zentu_type", "int (PyObject *)"),
]


@pytest.mark.parametrize("module, function, signature", CAPSULES, ids=[f"{m}.{f}" for m, f, _ in CAPSULES])
def test_capsule_signature_texts(module, function, signature):
    capi = sys.modules["ondrek.io." + module].__pyx_capi__
    assert ctypes.pythonapi.PyCapsule_GetName(capi[function]).decode() == signature


def test_exports_come_in_table_order():
    for module in ("scribe", "lector", "attribute", "scale", "component", "grid", "plane", "type_mapper"):
        listed = [f for m, f, _ in CAPSULES if m == module]
        exported = list(sys.modules["ondrek.io." + module].__pyx_capi__)
        assert exported[:len(listed)] == listed, module


SOURCES = os.path.join(os.path.dirname(__file__), "..", "..", "..", "src", "ondrek", "io")


def cimported_modules(module):
    """The ondrek.io modules whose declarations the module's source cimports."""
    with open(os.path.join(SOURCES, module + ".pyx")) as source:
        names = re.findall(r"^from ondrek\.io\.(\w+) cimport", source.read(), re.MULTILINE)
    return {name for name in names if os.path.exists(os.path.join(SOURCES, name + ".pyx"))}


def test_importing_scribe_initialises_its_sources_first():
    # Each ondrek.io module records when its initialisation ends; a module must end after
    # every module whose native functions it takes.
    result = run_python(textwrap.dedent("""
        import importlib.abc, importlib.machinery, sys
        finished = []

        class Recording(importlib.abc.MetaPathFinder):
            def find_spec(self, name, path, target=None):
                if not name.startswith("ondrek.io."):
                    return None
                spec = importlib.machinery.PathFinder.find_spec(name, path)
                execute = spec.loader.exec_module
                def exec_module(module):
                    execute(module)
                    finished.append(name[len("ondrek.io."):])
                spec.loader.exec_module = exec_module
                return spec

        sys.meta_path.insert(0, Recording())
        import ondrek.io.scribe
        print(" ".join(finished))
        """))
    assert result.returncode == 0, result.stderr
    finished = result.stdout.split()
    assert finished[-1] == "scribe" and len(set(finished)) == len(finished)
    for position, module in enumerate(finished):
        sources = cimported_modules(module)
        assert sources <= set(finished[:position]), (module, sources, finished)
    assert {"lector", "component", "attribute", "scale", "grid", "type_mapper"} <= cimported_modules("scribe")


def test_removed_module_is_given_back_without_new_initialisation():
    before = sys.modules.pop("ondrek.io.lector")
    try:
        again = importlib.import_module("ondrek.io.lector")
        assert again is before
    finally:
        sys.modules["ondrek.io.lector"] = before


@pytest.mark.parametrize("module", ["lector", "scribe", "attribute"])
def test_executing_a_module_on_another_module_object_is_refused(module):
    definition = ctypes.pythonapi.PyModule_GetDef
    definition.restype = ctypes.c_void_p
    definition.argtypes = [ctypes.py_object]
    execute = ctypes.pythonapi.PyModule_ExecDef
    execute.argtypes = [ctypes.py_object, ctypes.c_void_p]
    with pytest.raises(RuntimeError) as error:
        execute(types.ModuleType("ondrek.io." + module), definition(sys.modules["ondrek.io." + module]))
    assert str(error.value) == f"Module '{module}' has already been imported. Re-initialisation is not supported."


# A stand-in companion module whose converter table is made with ctypes.
STAND_IN = textwrap.dedent("""
    import ctypes, sys, types
    import ondrek.io.{real}
    new = ctypes.pythonapi.PyCapsule_New
    new.restype = ctypes.py_object
    new.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
    names = {names!r}
    texts = [text.encode() for text in names.values()]
    module = types.ModuleType("ondrek.io.{fake}")
    module.__pyx_capi__ = {{name: new(1, text, None) for name, text in zip(names, texts)}}
    sys.modules["ondrek.io.{fake}"] = module
    try:
        import ondrek.io.scribe
    except Exception as error:
        print(type(error).__name__ + ": " + str(error))
    """)


def test_a_signature_text_with_one_blank_more_fails_the_import_with_both_texts():
    wrong = "void (BufferApi::I_Frame &,  PyObject *)"
    names = {"encode_components": wrong,
             "encode_component": "void (BufferApi::I_Frame &, std::string const &, PyObject *)",
             "decode_components": "PyObject *(BufferApi::I_Frame const &)"}
    result = run_python(STAND_IN.format(real="lector", fake="component", names=names))
    assert result.stdout.strip() == (
        "TypeError: C function ondrek.io.component.encode_components has wrong signature "
        "(expected void (BufferApi::I_Frame &, PyObject *), got " + wrong + ")")


def test_a_missing_converter_fails_the_import_naming_module_and_function():
    names = {"decode_grid": "PyObject *(BufferApi::I_FrameVector const &)"}
    result = run_python(STAND_IN.format(real="component", fake="grid", names=names))
    assert result.stdout.strip() == "ImportError: ondrek.io.grid does not export expected C function encode_grid"


@pytest.mark.parametrize("call, text", [
    (lambda: lector(), "lector() takes exactly 1 positional argument (0 given)"),
    (lambda: lector("a", "b"), "lector() takes exactly 1 positional argument (2 given)"),
    (lambda: scribe(np.zeros((2, 2), np.uint8), "x.im7", compres=True),
     "scribe() got an unexpected keyword argument 'compres'"),
    (lambda: scribe(np.zeros((2, 2), np.uint8), "x.im7", False),
     "scribe() takes exactly 2 positional arguments (3 given)"),
], ids=["too-few", "too-many", "unknown-keyword", "keyword-only-by-position"])
def test_argument_errors(call, text):
    with pytest.raises(TypeError) as error:
        call()
    assert str(error.value) == text


def test_core_error_of_an_unsupported_file_reaches_python_as_bad_file_error_with_its_text_and_file(tmp_path):
    from ondrek.io import BadFileError
    path = tmp_path / "picture.tif"
    path.write_bytes(b"II*\0")
    with pytest.raises(BadFileError) as error:
        lector(str(path))
    assert str(error.value) == f"{path}: Can't read files of type 'TIF'"
    assert error.value.filename == str(path)


def test_core_error_text_beyond_ascii_arrives_whole(tmp_path):
    # The text is Latin-1 in the core; read as UTF-8 it would fail to decode. The euro
    # sign of the path has no Latin-1 form at all.
    path = tmp_path / "\u20ac" / "x.\u00e9t\u00e9"
    path.parent.mkdir()
    with pytest.raises(RuntimeError) as error:
        scribe(np.zeros((2, 2), np.uint8), path)
    assert str(error.value) == f"{path}: Can't write files of type '\u00c9T\u00c9'"


def test_modules_carry_an_empty_test_dictionary():
    for module in ("lector", "scribe", "attribute"):
        assert sys.modules["ondrek.io." + module].__test__ == {}
