"""A set written anew from Python is never hidden by a marker that a set no longer at its
name left behind: write_set drops such a marker when it provably is one the set layer
wrote for this account, and leaves anything else at that name alone."""

import os

import numpy as np
import pytest

from ondrek.io.set import write_set


def plant_text(marker, data):
    with open(marker, "wb") as file:
        file.write(data)


def plant_shared(marker, data):
    plant_text(marker, data)
    os.chmod(marker, 0o666)


def plant_link(marker, data):
    plant_text(marker + ".target", data)
    os.symlink(os.path.basename(marker) + ".target", marker)


@pytest.mark.parametrize(
    "plant, data, dropped",
    [
        (plant_text, b"old set's info", True),
        (plant_text, "Messung l\u00e4uft".encode(), True),
        (plant_text, b"a\0b", False),
        (plant_text, b"\xff\xfe", False),
        (plant_shared, b"old set's info", False),
        (plant_link, b"old set's info", False),
    ],
    ids=["text", "utf-8", "zero byte", "no utf-8", "writable by others", "link"],
)
def test_write_set_drops_only_a_leftover_marker_of_the_set_layer(tmp_path, plant, data, dropped):
    target = str(tmp_path / "x")
    marker = target + ".hidden"
    plant(marker, data)
    write_set([np.full((4, 4), 6, np.uint16)], target)
    assert os.path.isfile(target + ".set")
    assert os.path.lexists(marker) != dropped
    if not dropped:
        with open(marker, "rb") as file:
            assert file.read() == data
