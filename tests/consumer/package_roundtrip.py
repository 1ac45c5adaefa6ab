"""The installed package ondrek used from the installation prefix alone: a 16-bit image
written with scribe and read back with lector. Fails unless the package and the libraries
it loads come from the prefix given as the only argument."""

import os
import sys
import tempfile

import numpy as np

prefix = os.path.realpath(sys.argv[1]) + os.sep

import ondrek
from ondrek.io.lector import lector
from ondrek.io.scribe import scribe


def from_prefix(path):
    return os.path.realpath(path).startswith(prefix)


assert from_prefix(ondrek.__file__), "ondrek imported from " + ondrek.__file__

image = (np.arange(12, dtype=np.uint16).reshape(3, 4) * 5000 + 7).astype(np.uint16)
with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "image.im7")
    scribe(image, path)
    back = lector(path).frames[0].as_masked_array()
assert back.dtype == np.uint16 and back.shape == image.shape, (back.dtype, back.shape)
assert (back.data == image).all() and not back.mask.any(), back

with open("/proc/self/maps") as maps:
    libraries = {line.split()[-1] for line in maps if "libWexbase" in line or "libHn.Utils" in line}
assert len(libraries) == 2 and all(from_prefix(library) for library in libraries), sorted(libraries)
print("scribe and lector from " + os.path.dirname(ondrek.__file__) + " with " + ", ".join(sorted(libraries)))
