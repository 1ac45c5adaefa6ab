"""lector: path checks, stream-set image files, frames of the file."""


import os
import pathlib
import re

import numpy as np
import pytest

from ondrek.io import BadFileError
from ondrek.io.lector import _is_set_path, lector
from ondrek.io.scribe import scribe
from ondrek.types.frame import vec2c


@pytest.fixture
def stream_set(tmp_path):
    """A set folder (with its .set file beside it) holding an image stream file."""
    folder = tmp_path / "Recording"
    folder.mkdir()
    (tmp_path / "Recording.set").write_text("#GROUP\nSetType=1;\n")
    image = folder / "Cam-0.IMS"
    image.write_bytes(b"\0" * 16)
    return folder, image


def test_docstring_starts_with_its_summary_line():
    assert lector.__doc__.startswith("\n    Load an image or vector buffer from the path and return it.\n")


# The system's error classes, with the text that names the path.
@pytest.mark.parametrize("name, kind, text", [
    ("folder", IsADirectoryError, "[Errno 21] {path} is a directory: '{path}'"),
    ("missing.im7", FileNotFoundError, "[Errno 2] file {path} doesn't exist: '{path}'"),
    ("missing/x.im7", FileNotFoundError, "[Errno 2] file {path} doesn't exist: '{path}'"),
    ("plain.im7/x.im7", NotADirectoryError, "[Errno 20] file {path} can't be read: Not a directory: '{path}'"),
])
def test_paths_that_name_no_file(tmp_path, name, kind, text):
    (tmp_path / "folder").mkdir()
    scribe(np.zeros((2, 2), np.uint16), tmp_path / "plain.im7")
    path = str(tmp_path / name)
    with pytest.raises(kind) as error:
        lector(path)
    assert type(error.value) is kind
    assert str(error.value) == text.format(path=path)
    assert error.value.filename == path


@pytest.mark.parametrize("moved", [False, True], ids=["inside-its-set", "moved-out"])
def test_stream_image_files_are_refused_with_where_to_read_them(stream_set, tmp_path, moved):
    folder, image = stream_set
    if moved:
        folder = tmp_path / "plain"
        folder.mkdir()
        image = (folder / image.name)
        image.write_bytes(b"\0" * 16)
    with pytest.raises(RuntimeError) as error:
        lector(str(image))
    assert str(error.value) == ".ims files always belong to a stream set and can't be read separately.\n" + (
        f"However, {folder} is not a set. Has the ims file been moved?" if moved
        else f"Instead of lector({image}), use read_set({folder}).")


def test_set_paths(stream_set, tmp_path):
    folder, _ = stream_set
    assert _is_set_path(str(folder)) and _is_set_path(str(folder) + "/") and _is_set_path(str(folder) + ".set")
    assert not _is_set_path(str(tmp_path)) and not _is_set_path(str(tmp_path / "none"))
    (tmp_path / "Lonely.set").write_text("")
    assert not _is_set_path(str(tmp_path / "Lonely.set"))
    with pytest.raises(TypeError):
        _is_set_path(5)


@pytest.mark.parametrize("form", [str, pathlib.Path, os.fsencode, lambda p: PathLikeText(str(p))],
                         ids=["str", "pathlib", "bytes", "fspath"])
def test_paths_of_every_form_name_the_same_file(tmp_path, form):
    path = tmp_path / "\u00e9t\u00e9.im7"
    scribe(np.full((2, 3), 9, np.uint16), form(path))
    buffer = lector(form(path))
    assert buffer.frames[0].components["PIXEL"][0].tolist() == [[9, 9, 9], [9, 9, 9]]
    assert buffer.attributes["LoadFile"] == str(path)


@pytest.mark.parametrize("path, text", [
    (5, "expected str, bytes or os.PathLike object, not int"),
    (None, "expected str, bytes or os.PathLike object, not NoneType"),
], ids=["int", "none"])
def test_paths_of_other_types_are_refused(path, text):
    with pytest.raises(TypeError) as error:
        lector(path)
    assert str(error.value) == text


class PathLikeText:
    """An os.PathLike of its own."""

    def __init__(self, text):
        self.text = text

    def __fspath__(self):
        return self.text


def test_path_beyond_ascii(tmp_path):
    path = str(tmp_path / "\u00e9t\u00e9 \u20ac.im7")
    scribe(np.full((2, 2), 7, np.uint16), path)
    assert lector(path).frames[0].components["PIXEL"][0].tolist() == [[7, 7], [7, 7]]
    assert lector(path=path).attributes["LoadFile"] == path


def test_vector_file_with_four_choices_and_a_typed_scalar(tmp_path):
    # VC7 holds one or four choices per vector; the extra choices are added to a Buffer.
    from ondrek.io.scribe import arrays_to_buffer
    buffer = arrays_to_buffer(np.zeros((3, 4), vec2c))
    frame = buffer.frames[0]
    Component = type(frame.components["U0"])
    for choice in (1, 2, 3):
        for axis in "UV":
            frame.components[f"{axis}{choice}"] = Component([np.full((3, 4), choice + 0.5, np.float32)])
    frame.components["TS:Peak ratio"] = Component([np.arange(12, dtype=np.float32).reshape(3, 4)])
    frame.choices = 4
    path = str(tmp_path / "four.vc7")
    scribe(buffer, path)
    back = lector(path).frames[0]
    assert back.type_id == "VectorFrame" and back.choices == 4
    for choice in (1, 2, 3):
        assert (back.as_masked_array(choice)["v"] == choice + 0.5).all()
    np.testing.assert_array_equal(back.components["TS:Peak ratio"][0], frame.components["TS:Peak ratio"][0])


def cut(data):
    return data[:len(data) - 40]


def flipped(data):
    # A byte in the middle of the packed pixels (zlib stream marker 0x78 0x9C or 0x78 0xDA).
    start = max(data.find(b"\x78\x9c"), data.find(b"\x78\xda"))
    assert start > 0
    data = bytearray(data)
    data[start + 8] ^= 0xFF
    return bytes(data)


def foreign(data):
    return b"\x07\x00" + data[2:]


# A damaged file names the file, the part of it read and the offset; other errors of a
# file name the file in front of the library's message.
DAMAGED = [
    ("cut", cut, r"(File corrupt[^\n]*|Section of the IM7 file ends before its data\.)"),
    ("flipped", flipped, r"Zlib: Z_\w+"),
]


@pytest.mark.parametrize("name, damage, message", DAMAGED, ids=[d[0] for d in DAMAGED])
def test_damaged_files_name_file_section_and_offset(tmp_path, name, damage, message):
    folder = tmp_path / "\u20ac data"
    folder.mkdir()
    path = folder / (name + ".im7")
    scribe(np.arange(64 * 64, dtype=np.uint16).reshape(64, 64), path)
    path.write_bytes(damage(path.read_bytes()))
    with pytest.raises(BadFileError) as error:
        lector(path)
    assert isinstance(error.value, OSError)
    where = re.escape(os.path.realpath(path))
    assert re.fullmatch(where + r": [a-z][\w ]* at offset \d+: " + message, str(error.value)), str(error.value)


def test_foreign_file_names_the_file(tmp_path):
    path = tmp_path / "\u20ac.im7"
    scribe(np.zeros((4, 4), np.uint16), path)
    path.write_bytes(foreign(path.read_bytes()))
    with pytest.raises(BadFileError) as error:
        lector(path)
    # A damaged file at its header, as every other damage names its place.
    assert str(error.value) == f"{path}: header at offset 0: File not of type IM7."
    assert error.value.filename == str(path)
