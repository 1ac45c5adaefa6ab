"""lector: path checks, stream-set image files, frames of the file."""


import numpy as np
import pytest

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


def test_docstring():
    assert lector.__doc__ == "\n    Load an image or vector buffer from the path and return it.\n    "


@pytest.mark.parametrize("name, text", [
    ("folder", "{path} is a directory"),
    ("missing.im7", "file {path} doesn't exist"),
])
def test_paths_that_name_no_file(tmp_path, name, text):
    (tmp_path / "folder").mkdir()
    path = str(tmp_path / name)
    with pytest.raises(RuntimeError) as error:
        lector(path)
    assert str(error.value) == text.format(path=path)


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


def test_path_objects_that_are_not_str_fail_on_encode(tmp_path):
    path = tmp_path / "data.im7"
    scribe(np.zeros((2, 2), np.uint16), str(path))
    for other in (path, bytes(path)):
        with pytest.raises(AttributeError):
            lector(other)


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
