#!/usr/bin/python3
"""Writes an image set from a generator of masked uint16 stacks and a vector set from vec2c
arrays with write_set, appends one buffer to the image set, reads both back lazily with
read_set and compares them with what was written; then reads the sets whose paths follow
(for example those of the C++ examples) and copies every recording among them (a stream set
as well) buffer by buffer into a native recording set. One line per set, then a verdict line.

Usage: PYTHONPATH=build/release/python /usr/bin/python3 examples/python/sets.py [folder [set ...]]
"""

import os
import sys
import tempfile

import numpy as np

from ondrek.io.set import append_to_set, is_multiset, read_set, write_set
from ondrek.types.frame import vec2c
from ondrek.types.set_utils import RECORDING


def stacks(count):
    """Masked 2 x 48 x 64 stacks: a ramp per image, every seventh pixel invalid."""
    for index in range(count):
        data = (np.arange(2 * 48 * 64, dtype=np.uint16).reshape(2, 48, 64) + 100 * index).astype(np.uint16)
        mask = np.zeros(data.shape, bool)
        mask.flat[::7] = True
        yield np.ma.masked_array(data, mask=mask)


def fields(count):
    """32 x 24 vortices of growing strength."""
    y, x = np.mgrid[-12:12, -16:16].astype(np.float32)
    for index in range(count):
        field = np.zeros((24, 32), vec2c)
        field["u"], field["v"] = -y * (index + 1), x * (index + 1)
        yield field


def same(buffer, written):
    got = buffer.frames[0].as_masked_array()
    if written.dtype.names:
        return all(np.array_equal(got.data[axis], written[axis]) for axis in written.dtype.names)
    return (np.array_equal(got.data, np.ma.getdata(written))
            and np.array_equal(np.ma.getmaskarray(got), np.ma.getmaskarray(written)))


def describe(loaded):
    shapes = {tuple(b.frames[0].shape) + (len(b.frames[0]),) for b in loaded[:3]}
    return "%r, first frames %s" % (loaded, sorted(shapes))


def main(folder, others):
    ok = True
    images = os.path.join(folder, "PythonImages")
    write_set(stacks(5), images, compress=True)
    extra = list(stacks(6))[5]
    append_to_set(extra, images)
    loaded = read_set(images)
    expected = list(stacks(5)) + [extra]
    match = len(loaded) == 6 and all(same(b, w) for b, w in zip(loaded, expected))
    ok &= match
    print("image set: %s, %s" % (describe(loaded), "equal" if match else "DIFFERENT"))

    vectors = os.path.join(folder, "PythonVectors")
    write_set(fields(4), vectors, compress=False)
    loaded = read_set(vectors)
    match = len(loaded) == 4 and all(same(b, w) for b, w in zip(loaded, fields(4)))
    ok &= match
    print("vector set: %r, %s" % (loaded, "equal" if match else "DIFFERENT"))

    for path in others:
        found = read_set(path)
        for sub in (found if is_multiset(path) else [found]):
            print("%s: %s" % (os.path.basename(path.rstrip("/")), describe(sub)))
            if sub.type_id == RECORDING:
                copy = os.path.join(folder, "Copy of " + sub.title)
                write_set(sub, copy)
                back = read_set(copy)
                match = len(back) == len(sub) and all(
                    np.array_equal(b.frames[0].as_masked_array().data, s.frames[0].as_masked_array().data)
                    for b, s in zip(back, sub))
                ok &= match
                print("  copied into a native recording set: %r, %s" % (back, "equal" if match else "DIFFERENT"))
    print("sets: %s" % ("all equal" if ok else "DIFFERENCES FOUND"))
    return 0 if ok else 1


if __name__ == "__main__":
    if len(sys.argv) > 1:
        os.makedirs(sys.argv[1], exist_ok=True)
        sys.exit(main(sys.argv[1], sys.argv[2:]))
    with tempfile.TemporaryDirectory(prefix="ondrek-sets") as work:
        sys.exit(main(work, []))
