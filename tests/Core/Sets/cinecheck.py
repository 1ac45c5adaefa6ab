#!/usr/bin/python3
"""Independent check of the cine and MRAW frame readers.

Usage: cinecheck.py CINETOOL

Recordings are written here from the published layouts alone: cine files (8-bit, 16-bit
unpacked, packed 10-bit and packed 12-bit images, tagged blocks of exposure times and time
stamps, an annotated image) with their metadata files, and MRAW recordings (8, 12 and 16
bits per pixel, one with its raw data in a folder of its own described by a second metadata
file). Beside each recording the frames its readers must deliver are computed by the rules
of the formats (row order, unpacking, the linearisation of 10-bit values, the scaling into
16 bits) and stored as little-endian 16-bit values. CINETOOL then reads every recording
through the frame-reader plug-ins and compares every frame.
"""

import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

failures = []

# Telling entries of the cine 10-to-12-bit linearisation table.
LUT_TELLING = {0: 2, 1: 5, 2: 6, 10: 14, 100: 98, 500: 952, 1000: 3947, 1014: 4064,
               1015: 4095, 1019: 4095, 1023: 4095}


def check(condition, label, detail=""):
    if not condition:
        failures.append(label + (": " + detail if detail else ""))


def pack_bits(values, bits):
    """Values packed most significant bit first, back to back."""
    total = len(values) * bits
    out = bytearray((total + 7) // 8)
    pos = 0
    for v in values:
        for b in range(bits - 1, -1, -1):
            if (int(v) >> b) & 1:
                out[pos // 8] |= 0x80 >> (pos % 8)
            pos += 1
    return bytes(out)


def cine_file(width, height, bit_count, compression, images, first_image_no=0,
              black=0, white=4096, bits_per_pixel=12, blocks=(), annotation=None):
    """A cine file: images are the stored pixel bytes of each image."""
    setup = bytearray(6974)
    setup_length = 2 + len(setup)
    struct.pack_into("<H", setup, 0, setup_length)
    struct.pack_into("<I", setup, 754, bits_per_pixel)
    struct.pack_into("<ii", setup, 5590, black, white)
    body = bytearray(b"ST") + setup
    for size, kind, data in blocks:
        body += struct.pack("<iHH", size, kind, 0) + data
    body += struct.pack("<iHH", 8, 1008, 0)  # ends the walk
    off_setup = 84
    off_offsets = off_setup + len(body)
    table = bytearray(8 * len(images))
    records = bytearray()
    at = off_offsets + len(table)
    for i, pixels in enumerate(images):
        struct.pack_into("<q", table, 8 * i, at + len(records))
        if annotation is not None and i == 0:
            text = annotation.encode() + b"\0"
            records += struct.pack("<I", 8 + len(text)) + text
        else:
            records += struct.pack("<I", 8)
        records += struct.pack("<I", len(pixels)) + pixels
    size_image = len(images[0]) if compression in (256, 1024) else 0
    header = struct.pack("<2sHHHiIiIIII8s", b"CI", 44, 0, 1, 0, len(images), first_image_no,
                         len(images), 44, off_setup, off_offsets, bytes(8))
    bitmap = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bit_count, compression, size_image,
                         0, 0, 0, 0)
    assert len(header) == 44 and len(bitmap) == 40
    return header + bitmap + bytes(body) + bytes(table) + bytes(records)


def normalise(values, black, white, bits):
    bits = min(bits, 16)
    maximum = 2.0 ** bits - 1
    scale = (maximum + 1) / (white - black)
    offset = -black * scale
    y = np.asarray(values, dtype=np.float64) * scale + offset
    y = np.where(y < 0, 0.0, np.minimum(y, maximum))
    return np.trunc(y).astype("<u2")


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def cine_metadata(path, raw_path, frame_count, index_list):
    text = ('<?xml version="1.0" encoding="UTF-8"?>\n<CineMetaData>\n    <Version>2</Version>\n'
            '    <RawDataPath>%s</RawDataPath>\n    <FrameCount>%d</FrameCount>\n'
            '    <ImageIndexList>%s</ImageIndexList>\n</CineMetaData>\n'
            % (raw_path, frame_count, "".join("%d;" % n for n in index_list)))
    write(path, text.encode())


def mraw_metadata(path, raw_path, frames, bits, width, height, count, start):
    text = ('<?xml version="1.0" encoding="UTF-8"?>\n<MrawMetaData>\n    <Version>1</Version>\n'
            '    <RawDataPath>%s</RawDataPath>\n    <FramesPerImage>%d</FramesPerImage>\n'
            '    <BitsPerPixel>%d</BitsPerPixel>\n    <ImageWidth>%d</ImageWidth>\n'
            '    <ImageHeight>%d</ImageHeight>\n    <ImageCount>%d</ImageCount>\n'
            '    <StartImage>%d</StartImage>\n</MrawMetaData>\n'
            % (raw_path, frames, bits, width, height, count, start))
    write(path, text.encode())


def main(work):
    tool = sys.argv[1]
    rng = np.random.default_rng(2024)
    manifest = []
    expected_lines = {}

    def add(kind, prefix, frames=None, error=None, extra=""):
        if error is not None:
            manifest.append("%s\t%s\terror:%s" % (kind, prefix, error))
            expected_lines[prefix] = "ok %s error:%s" % (prefix, error)
            return
        path = prefix + ".expected"
        write(path, np.concatenate([f.ravel() for f in frames]).astype("<u2").tobytes())
        manifest.append("%s\t%s\t%s" % (kind, prefix, path))
        expected_lines[prefix] = extra

    # --- cine recordings -------------------------------------------------------------
    w, h = 5, 3
    n_images = 6

    # 16-bit unpacked: stored bottom row first; scaled with the setup's levels.
    black, white, bits = 100, 4100, 12
    values = [rng.integers(0, 5000, size=(h, w), dtype=np.uint16) for _ in range(n_images)]
    stored = [np.flipud(v).astype("<u2").tobytes() for v in values]
    folder = os.path.join(work, "c16")
    os.makedirs(folder)
    write(os.path.join(folder, "Cam.cine"),
          cine_file(w, h, 16, 0, stored, first_image_no=-3, black=black, white=white, bits_per_pixel=bits))
    cine_metadata(os.path.join(folder, "Cam.xml"), ".", 2, [-3, -1, 1])
    expected = []
    for first in (-3, -1, 1):
        for f in range(2):
            expected.append(normalise(values[first + 3 + f], black, white, bits))
    add("CINE", os.path.join(folder, "Cam"), expected)

    # 8-bit: rows as stored.
    values = [rng.integers(0, 256, size=(h, w), dtype=np.uint16) for _ in range(3)]
    folder = os.path.join(work, "c8")
    os.makedirs(os.path.join(folder, "raw"))
    write(os.path.join(folder, "raw", "Cam.cine"),
          cine_file(w, h, 8, 0, [v.astype(np.uint8).tobytes() for v in values], black=16, white=235,
                    bits_per_pixel=8))
    cine_metadata(os.path.join(folder, "Cam.xml"), "raw", 1, [2, 0])
    add("CINE", os.path.join(folder, "Cam"), [normalise(values[2], 16, 235, 8), normalise(values[0], 16, 235, 8)])

    # Packed 12-bit: unpacked most significant bits first, no row reversal.
    values = [rng.integers(0, 4096, size=(h, w), dtype=np.uint16) for _ in range(2)]
    folder = os.path.join(work, "c12")
    os.makedirs(folder)
    write(os.path.join(folder, "Cam.cine"),
          cine_file(w, h, 16, 1024, [pack_bits(v.ravel(), 12) for v in values], black=0, white=4096,
                    bits_per_pixel=12))
    cine_metadata(os.path.join(folder, "Cam.xml"), ".", 1, [0, 1])
    add("CINE", os.path.join(folder, "Cam"), [normalise(v, 0, 4096, 12) for v in values])

    # Packed 10-bit with tagged blocks: the 10-bit values are linearised by the table, then
    # scaled with black 64, white 4064 and 12 bits whatever the setup says.
    keys = np.array(sorted(LUT_TELLING))
    raw10 = [rng.choice(keys, size=(h, w)) for _ in range(4)]
    exposures = [1000000 * (k + 1) for k in range(4)]
    stamps = [(0x80000000, 50), (0, 51), (0x40000000, 51), (0xC0000000, 53)]
    blocks = [
        (16, 1000, bytes(8)),  # skipped
        (8 + 4 * 4, 1003, struct.pack("<4I", *exposures)),
        (8 + 8 * 4, 1002, b"".join(struct.pack("<II", f, s) for f, s in stamps)),
    ]
    folder = os.path.join(work, "c10")
    os.makedirs(folder)
    write(os.path.join(folder, "Cam.cine"),
          cine_file(w, h, 16, 256, [pack_bits(v.ravel(), 10) for v in raw10], black=0, white=1, bits_per_pixel=8,
                    blocks=blocks))
    cine_metadata(os.path.join(folder, "Cam.xml"), ".", 2, [0, 2])
    lut = np.vectorize(LUT_TELLING.get)
    first = stamps[0][1] + stamps[0][0] / 2 ** 32
    want_exposures = " ".join("%.9g" % float(np.float32(e / 2 ** 32)) for e in exposures)
    want_stamps = " ".join("%.17g" % ((s + f / 2 ** 32) - first) for f, s in stamps)
    add("CINE", os.path.join(folder, "Cam"), [normalise(lut(v), 64, 4064, 12) for v in raw10],
        extra="exposures %s stamps %s" % (want_exposures, want_stamps))

    # An annotated image cannot be read.
    folder = os.path.join(work, "cann")
    os.makedirs(folder)
    write(os.path.join(folder, "Cam.cine"),
          cine_file(2, 2, 16, 0, [bytes(8)], annotation="pedestal"))
    cine_metadata(os.path.join(folder, "Cam.xml"), ".", 1, [0])
    add("CINE", os.path.join(folder, "Cam"),
        error="Optional packing style of cine images not implemented yet: pedestal")

    # --- MRAW recordings -------------------------------------------------------------
    for bits in (8, 12, 16):
        frames_per_image, images = 2, 3
        wm, hm = 6, 2
        top = {8: 256, 12: 4096, 16: 65536}[bits]
        raw_frames = [rng.integers(0, top, size=(hm, wm)).astype(np.uint16) for _ in range(images * frames_per_image)]
        if bits == 8:
            data = b"".join(f.astype(np.uint8).tobytes() for f in raw_frames)
        elif bits == 12:
            data = b"".join(pack_bits(f.ravel(), 12) for f in raw_frames)
        else:
            data = b"".join(f.astype("<u2").tobytes() for f in raw_frames)
        folder = os.path.join(work, "m%d" % bits)
        os.makedirs(folder)
        write(os.path.join(folder, "Cam.mraw"), data)
        mraw_metadata(os.path.join(folder, "Cam.xml"), ".", frames_per_image, bits, wm, hm, images, 7)
        add("MRAW", os.path.join(folder, "Cam"), raw_frames)

    # Raw data in its own folder: the recording starts 3 images into the raw file.
    wm, hm, fpi = 4, 3, 2
    raw_frames = [rng.integers(0, 65536, size=(hm, wm)).astype(np.uint16) for _ in range(10 * fpi)]
    folder = os.path.join(work, "mown", "set")
    raw_folder = os.path.join(work, "mown", "disk")
    os.makedirs(folder)
    os.makedirs(raw_folder)
    write(os.path.join(raw_folder, "Cam.mraw"), b"".join(f.astype("<u2").tobytes() for f in raw_frames))
    mraw_metadata(os.path.join(raw_folder, "Cam.xml"), ".", fpi, 16, wm, hm, 10, 100)
    mraw_metadata(os.path.join(folder, "Cam.xml"), "../disk", fpi, 16, wm, hm, 4, 103)
    add("MRAW", os.path.join(folder, "Cam"), raw_frames[3 * fpi:7 * fpi])

    manifest_path = os.path.join(work, "manifest.txt")
    write(manifest_path, ("\n".join(manifest) + "\n").encode())
    result = subprocess.run([tool, manifest_path], capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, "tool exit status", "%d\n%s%s" % (result.returncode, result.stdout, result.stderr))
    lines = {}
    for line in result.stdout.splitlines():
        parts = line.split(" ", 2)
        if len(parts) >= 2:
            lines[parts[1]] = line
    for prefix, extra in expected_lines.items():
        line = lines.get(prefix)
        check(line is not None and line.startswith("ok "), "read " + prefix, str(line))
        if line is not None and extra:
            if extra.startswith("ok "):
                check(line == extra, "error of " + prefix, line)
            else:
                check(line.endswith(extra), "tagged blocks of " + prefix, "%s\nwanted ... %s" % (line, extra))

    if failures:
        for f in failures:
            print("FAIL", f)
        sys.exit(1)
    print("cinecheck: %d recordings read as written" % len(expected_lines))


if __name__ == "__main__":
    with tempfile.TemporaryDirectory(prefix="cinecheck-") as folder:
        main(folder)
