#!/usr/bin/python3
"""Independent check of the legacy IMG/IMX/VEC files and of the bitmap reader.

Usage: legacycheck.py IM7TOOL

First: `IM7TOOL legacy DIR` writes legacy files through the library with a manifest of
their buffers; every file is parsed here byte by byte (the 256-byte header at its
offsets, the data block unpacked with the IMX code of im7check.py, the attribute block)
and compared with the buffer.

Second: small legacy files are written here with struct and imported with
`IM7TOOL read FILE`.

Third: bitmaps written by Pillow (1, 8, 24 and 32 bits) and with struct (4 bits, 16 bits
5-5-5 and 5-6-5) are read with `IM7TOOL bitmap FILE`; the pixels of every colour mode must
be those of the image.
"""

import json
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import im7check as ic  # noqa: E402

from PIL import Image  # noqa: E402

check = ic.check
CREATOR = b"created with Zentu"


def field(data, fmt, at):
    return struct.unpack_from("<" + fmt, data, at)[0]


def text_field(text, size):
    raw = text.encode("latin-1", "replace")[:size]
    return raw + bytes(size - len(raw))


def legacy_format(frame0):
    if frame0["kind"] == "vector":
        fmt = ({1: 4, 4: 6} if frame0["threeComponents"] else {1: 2, 4: 1})[frame0["choices"]]
        if frame0["choices"] == 4 and ic.component(frame0, "TS:Peak ratio"):
            fmt = 5 if frame0["threeComponents"] else 3
        return fmt
    return ic.FORMAT_OF_DATA_TYPE[frame0["dataType"]]


def check_written_legacy(path, entry):
    name = entry["file"]
    buffer = entry["buffer"]
    data = open(path, "rb").read()
    frame0 = buffer["frames"][0]
    frames = buffer["frameCount"]
    sx, sy, sz = frame0["size"]
    fmt = legacy_format(frame0)
    letter, element_size, planes = ic.FORMATS[fmt]
    data_type = frame0["dataType"]
    if fmt > 0 or data_type == 4:
        type_code = 20
    elif data_type == 1:
        type_code = 23
    elif data_type == 2 or entry["img"]:
        type_code = 18
    else:
        type_code = 19
    rows = sy * planes
    text = lambda key: buffer["attributes"].get(key, {}).get("text", "")  # noqa: E731
    wanted = {
        "type code": (field(data, "h", 0), type_code),
        "rows": (field(data, "h", 10), rows if rows <= 30000 else -1),
        "columns": (field(data, "h", 12), sx if sx <= 30000 else -1),
        "format": (field(data, "h", 14), 0 if fmt == -4 else fmt),
        "plane rows": (field(data, "h", 16), sy),
        "frames": (field(data, "h", 18), frames),
        "grid": (field(data, "h", 20), frame0.get("grid", [1])[0]),
        "version": (data[33], 55),
        "date": (data[34:43], text_field(text("_Date"), 8) + b"\0"),
        "time": (data[43:52], text_field(text("_Time"), 8) + b"\0"),
        "comment": (data[148:188], text_field(text("_Comment"), 39) + b"\0"),
        "creator": (data[188:228], CREATOR + bytes(40 - len(CREATOR))),
        "rows long": (field(data, "I", 228), rows),
        "columns long": (field(data, "I", 232), sx),
        "planes": (field(data, "I", 236), sz),
        "extra planes": (field(data, "h", 240), 0),
    }
    for key, (got, want) in wanted.items():
        check(got == want, name + ": header " + key, "%r instead of %r" % (got, want))
    for axis, at in (("X", 54), ("Y", 86), ("I", 118)):
        factor, offset = struct.unpack_from("<ff", data, at)
        scale = frame0["scales"][axis]
        check(factor == struct.unpack("<f", struct.pack("<f", scale[0]))[0]
              and offset == struct.unpack("<f", struct.pack("<f", scale[1]))[0], name + ": scale " + axis)
        check(data[at + 8:at + 19] == text_field(scale[3], 11) and data[at + 19:at + 30] == text_field(scale[2], 11),
              name + ": scale texts " + axis, repr(data[at + 8:at + 30]))
    unused = [(2, 10), (22, 33), (52, 54), (84, 86), (116, 118), (242, 256)]
    check(all(data[a:b] == bytes(b - a) for a, b in unused), name + ": unused header bytes are zero")

    # The data block: IM7's single data block (IMX with its lead-in for type 19).
    r = ic.Reader(data, 256)
    length = frames * planes * sz * sy * sx * element_size
    block = ic.read_block(r, 1 if type_code == 19 else 0, length, sx, True, False, name + ": data block")
    values = ic.unpack_values(block, letter)
    expected = ic.expected_main_block(buffer, fmt, frames, sx, sy, sz)
    n = sx * sy * sz
    for f in range(frames):
        for p in range(planes):
            got = values[(f * planes + p) * n:(f * planes + p + 1) * n]
            ic.check_values(got, expected[f] if fmt <= 0 else expected[f][p], name + ": frame %d plane %d" % (f, p))

    # The attribute block fills the rest of the file.
    items = ic.parse_items(r, name + ": attribute block")
    check(r.pos == len(data), name + ": attribute block ends the file", "%d of %d" % (r.pos, len(data)))
    check(len(items) >= 4, name + ": attribute items", str(len(items)))


def legacy_header(type_code, rows, columns, frames=1, planes=1, version=55, fmt=0, plane_rows=0, grid=1,
                  comment=b"", creator=b""):
    header = bytearray(256)
    struct.pack_into("<h", header, 0, type_code)
    struct.pack_into("<hhhhhh", header, 10, rows if rows <= 30000 else -1, columns, fmt, plane_rows, frames, grid)
    header[33] = version
    header[148:148 + len(comment)] = comment
    header[188:188 + len(creator)] = creator
    struct.pack_into("<IIIh", header, 228, rows, columns, planes, 0)
    return bytes(header)


def hand_written_cases():
    """(file name, bytes, check of the description read)."""
    cases = []
    words = [(i * 977 + 13) % 65536 for i in range(2 * 3 * 4)]
    raw = struct.pack("<%dH" % len(words), *words)

    def images(frames, size, values, data_type=7):
        def verify(name, got):
            if not check(got["frameCount"] == frames, name + ": frames", str(got["frameCount"])):
                return
            n = size[0] * size[1]
            for f, frame in enumerate(got["frames"]):
                check(frame["size"] == list(size) and frame["dataType"] == data_type, name + ": frame %d" % f,
                      str((frame["size"], frame["dataType"])))
                ic.check_values(ic.component(frame, "PIXEL")["values"], values[f * n:(f + 1) * n],
                                name + ": frame %d pixels" % f)
        return verify

    cases.append(("words.img", legacy_header(18, 4, 3, frames=2) + raw, images(2, (3, 4, 1), words)))
    packed = bytes([1, 1, 0]) + ic.imx_encode(words)
    cases.append(("words.imx", legacy_header(19, 4, 3, frames=2) + packed, images(2, (3, 4, 1), words)))
    cases.append(("stacked.img", legacy_header(18, 8, 3, frames=2, version=54) + raw, images(2, (3, 4, 1), words)))
    small = bytes((i * 31) % 256 for i in range(12))
    cases.append(("bytes.img", legacy_header(23, 2, 3, frames=2) + small, images(2, (3, 2, 1), list(small), 1)))
    floats = [i * 0.5 - 3.0 for i in range(2 * 3 * 2)]
    vec = legacy_header(20, 4, 3, frames=1, plane_rows=2, grid=16) + struct.pack("<12f", *floats)

    def vectors(name, got):
        frame = got["frames"][0]
        check(frame["kind"] == "vector" and frame["choices"] == 1 and not frame["threeComponents"]
              and frame["grid"][0] == 16 and frame["size"] == [3, 2, 1], name + ": vector frame", str(frame["size"]))
        ic.check_values(ic.component(frame, "U0")["values"], floats[:6], name + ": U")
        ic.check_values(ic.component(frame, "V0")["values"], floats[6:], name + ": V")
    cases.append(("field.vec", vec, vectors))
    cases.append(("field.imx", vec, images(1, (3, 4, 1), floats, 4)))

    def comment(name, got):
        check(got["attributes"]["_Comment"]["text"] == "old run\nsecond line", name + ": comment",
              str(got["attributes"].get("_Comment")))
    cases.append(("old.img", legacy_header(18, 1, 1, version=210, comment=b"old run", creator=b"second line")
                  + b"\1\0", comment))
    return cases


# ---------------------------------------------------------------------------------------
# Bitmaps


def bitmap_file(width, height, bits, rows, table=b"", info_size=40, compression=0, masks=(0, 0, 0)):
    info = struct.pack("<IiiHHIIiiII", info_size, width, height, 1, bits, compression, 0, 0, 0, 0, 0)
    if info_size > 40:
        info += struct.pack("<III", *masks) + bytes(info_size - 52)
    pixels = b"".join(row + bytes((-len(row)) % 4) for row in rows)
    offset = 14 + len(info) + len(table)
    return struct.pack("<HIHHI", 0x4D42, offset + len(pixels), 0, 0, offset) + info + table + pixels


def expected_modes(colours, indices=None):
    """Per mode 0 to 3 the values of the frame (top row first) for colours (r, g, b)."""
    sums = [r + g + b for r, g, b in colours]
    greys = [(299 * r + 587 * g + 114 * b) >> 2 for r, g, b in colours]
    rgb = [b + 256 * g + 65536 * r for r, g, b in colours]
    return [sums, greys, rgb, indices if indices is not None else sums]


def bitmap_cases(folder):
    cases = []
    w, h = 13, 5
    rgb = Image.new("RGB", (w, h))
    rgb.putdata([((x * 37) % 256, (y * 59 + x) % 256, (x * y * 11) % 256) for y in range(h) for x in range(w)])
    path = os.path.join(folder, "rgb24.bmp")
    rgb.save(path)
    cases.append((path, expected_modes(list(rgb.getdata()))))

    rgba = rgb.convert("RGBA")
    path = os.path.join(folder, "rgb32.bmp")
    rgba.save(path)
    cases.append((path, expected_modes(list(rgb.getdata()))))

    grey = Image.new("L", (w, h))
    grey.putdata([(x * 19 + y * 7) % 256 for y in range(h) for x in range(w)])
    path = os.path.join(folder, "grey8.bmp")
    grey.save(path)
    cases.append((path, expected_modes([(v, v, v) for v in grey.getdata()], list(grey.getdata()))))

    palette = grey.quantize(colors=7)
    path = os.path.join(folder, "palette8.bmp")
    palette.save(path)
    table = palette.getpalette()
    indices = list(palette.getdata())
    cases.append((path, expected_modes([tuple(table[3 * i:3 * i + 3]) for i in indices], indices)))

    one = Image.new("1", (w, h))
    one.putdata([255 if (x + 2 * y) % 3 == 0 else 0 for y in range(h) for x in range(w)])
    path = os.path.join(folder, "bits1.bmp")
    one.save(path)
    ones = [1 if v else 0 for v in one.getdata()]
    cases.append((path, expected_modes([(255, 255, 255) if v else (0, 0, 0) for v in ones], ones)))

    # 4 bits with 16 colours, bottom row first.
    table16 = [(i * 16, 255 - i * 16, i * 5) for i in range(16)]
    nibbles = [[(x * 3 + y) % 16 for x in range(w)] for y in range(h)]
    rows = []
    for row in reversed(nibbles):
        padded = row + [0] * (len(row) % 2)
        rows.append(bytes(padded[i] << 4 | padded[i + 1] for i in range(0, len(padded), 2)))
    path = os.path.join(folder, "bits4.bmp")
    with open(path, "wb") as out:
        out.write(bitmap_file(w, h, 4, rows, b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in table16)))
    flat = [i for row in nibbles for i in row]
    cases.append((path, expected_modes([table16[i] for i in flat], flat)))

    # 16 bits: 5-5-5 without masks, 5-6-5 by the masks of an 84-byte header (top row first).
    words = [[(x * 2311 + y * 977) % 65536 for x in range(w)] for y in range(h)]
    rows = [struct.pack("<%dH" % w, *row) for row in words]
    flat = [v for row in words for v in row]
    path = os.path.join(folder, "bits16_555.bmp")
    with open(path, "wb") as out:
        out.write(bitmap_file(w, -h, 16, rows))
    cases.append((path, expected_modes([((v >> 10) & 31, (v >> 5) & 31, v & 31) for v in flat])))
    path = os.path.join(folder, "bits16_565.bmp")
    with open(path, "wb") as out:
        out.write(bitmap_file(w, -h, 16, rows, info_size=84, compression=3, masks=(0xF800, 0x07E0, 0x001F)))
    cases.append((path, expected_modes([(v >> 11, (v >> 5) & 63, v & 31) for v in flat])))
    return cases


def check_bitmap(tool, path, wanted):
    name = os.path.basename(path)
    result = subprocess.run([tool, "bitmap", path], capture_output=True, text=True)
    if not check(result.returncode == 0, name + ": read", result.stderr.strip()):
        return
    modes = json.loads(result.stdout)["modes"]
    for mode, (got, want) in enumerate(zip(modes, wanted)):
        frame = got["frames"][0]
        ic.check_values(ic.component(frame, "PIXEL")["values"], want, "%s: mode %d" % (name, mode))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="legacycheck") as folder:
        result = subprocess.run([tool, "legacy", folder], capture_output=True, text=True)
        if result.returncode != 0:
            print("im7tool legacy failed:", result.stderr)
            return 1
        manifest = json.load(open(os.path.join(folder, "manifest.json"), encoding="utf-8"))
        for entry in manifest["files"]:
            try:
                check_written_legacy(os.path.join(folder, entry["file"]), entry)
            except (ic.Truncated, struct.error, IndexError, KeyError) as error:
                check(False, entry["file"] + ": parse", "%s: %s" % (type(error).__name__, error))
        print("checked %d written legacy files" % len(manifest["files"]))

        cases = hand_written_cases()
        for name, body, verify in cases:
            path = os.path.join(folder, name)
            with open(path, "wb") as out:
                out.write(body)
            got, error = ic.run_tool(tool, path)
            if check(got is not None, "read " + name, error or ""):
                verify("read " + name, got)
        print("checked %d hand-written legacy files" % len(cases))

        bitmaps = bitmap_cases(folder)
        for path, wanted in bitmaps:
            check_bitmap(tool, path, wanted)
        print("checked %d bitmaps" % len(bitmaps))
    return ic.report()


if __name__ == "__main__":
    sys.exit(main())
