"""numpy reference for the pixel-type conversion benchmark (bench_image_conversion).

Times np.clip(a, lo, hi).astype(t) for every pair of the six pixel types (plain astype
where the target holds every source value, a copy for the same type) on the benchmark's
sizes: one 2560 x 2160 frame and a batch of about 256 MB (source and target together),
with values across and beyond the narrower types' ranges. Prints bytes per second of
the source and writes them as JSON to the file named by the first argument, keyed as
the benchmark names its rows ("uint16->uint8/frame").

For bench_image_buffers it also times astype(np.float32) of a uint16 array of
WEX_BENCH_FRAMES frames of 2560 x 2160 (default 90, about 1 GB), "uint16->float32/buffer".

Run by scripts/bench.sh with /usr/bin/python3.
"""

import json
import os
import sys
import time

import numpy as np

WIDTH = 2560
FRAME_HEIGHT = 2160
BATCH_BYTES = 256 << 20
TYPES = [np.uint8, np.uint16, np.uint32, np.int32, np.float32, np.float64]


def source(dtype, rows):
    """Values spread evenly over +-70000 as in the benchmark, limited to the type."""
    values = np.random.default_rng(12345).random(WIDTH * rows) * 140000.0 - 70000.0
    if np.issubdtype(dtype, np.integer):
        info = np.iinfo(dtype)
        values = np.clip(values, info.min, info.max)
    return values.astype(dtype)


def bounds(source_type, target_type):
    """The target's range written in the source type, or None when it holds every value."""
    if source_type == target_type:
        return None
    if np.issubdtype(target_type, np.floating):
        if target_type == np.float32 and source_type == np.float64:
            limit = np.finfo(np.float32).max
            return -limit, limit
        return None
    info = np.iinfo(target_type)
    if np.issubdtype(source_type, np.integer):
        source_info = np.iinfo(source_type)
        if source_info.min >= info.min and source_info.max <= info.max:
            return None
        return max(info.min, source_info.min), min(info.max, source_info.max)
    return source_type(info.min), source_type(info.max)


def rate(function, byte_count, seconds=0.5):
    function()
    runs = 0
    start = time.perf_counter()
    while True:
        function()
        runs += 1
        elapsed = time.perf_counter() - start
        if elapsed >= seconds:
            return byte_count * runs / elapsed


def main():
    # Casts of values at the float bounds of the 32-bit types would only warn.
    np.seterr(all="ignore")
    results = {}
    for size in ("frame", "batch"):
        for s in TYPES:
            for t in TYPES:
                itemsizes = np.dtype(s).itemsize + np.dtype(t).itemsize
                rows = FRAME_HEIGHT if size == "frame" else BATCH_BYTES // itemsizes // WIDTH
                a = source(s, rows)
                limits = bounds(s, t)
                if s == t:
                    function = a.copy
                elif limits is None:
                    function = lambda a=a, t=t: a.astype(t)
                else:
                    lo, hi = limits
                    function = lambda a=a, t=t, lo=lo, hi=hi: np.clip(a, lo, hi).astype(t)
                key = "%s->%s/%s" % (np.dtype(s).name, np.dtype(t).name, size)
                results[key] = rate(function, a.nbytes)
                print("%-28s %8.2f GB/s" % ("numpy " + key, results[key] / 1e9), flush=True)
                del a
    frames = int(os.environ.get("WEX_BENCH_FRAMES", "0") or 0)
    frames = frames if frames > 0 else 90
    a = np.random.default_rng(12345).integers(0, 65536, size=(frames, FRAME_HEIGHT, WIDTH), dtype=np.uint16)
    key = "uint16->float32/buffer"
    results[key] = rate(lambda: a.astype(np.float32), a.nbytes)
    print("%-28s %8.2f GB/s" % ("numpy " + key, results[key] / 1e9), flush=True)
    del a
    if len(sys.argv) > 1:
        with open(sys.argv[1], "w", encoding="utf-8") as out:
            json.dump(results, out, indent=1)


if __name__ == "__main__":
    main()
