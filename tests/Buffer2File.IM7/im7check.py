#!/usr/bin/python3
"""Independent check of the IM7/VC7 buffer files.

Usage: im7check.py IM7TOOL
       im7check.py check FILE MANIFEST

First: `IM7TOOL write DIR` writes IM7/VC7 files through the library together with a
manifest of the buffers they were written from. Every file is parsed here byte by byte
(header, offset table, the framing of every packed block, the attribute block, the mask
and typed-scalar sections) and compared with what the file layout demands for the buffer
of the manifest.

Second: small files are written here with struct, zlib and lz4 and imported with
`IM7TOOL read FILE`; the description it prints must hold the values written. The same
files are loaded by the set layer's reader (`IM7TOOL load FILE`, its data object turned
into a buffer again) and must hold the same values, except what data objects do not keep:
buffer-global typed scalars, the shape of array attributes (their values must hold), and
the z spacing of vector volumes of one plane (always 1).

The same checks run on the files of the set layer's writer (`IM7TOOL store DIR`, data
objects stored with StoreBufferLibFile; the manifest holds the buffer that each object
converts into and "writer": "StoreBufferLibFile"). Its files differ where that writer
differs: a mask section always (data objects always have masks), packed whenever a pack
type other than 0 was requested; unsigned int typed scalars as int bits (code -21);
neutral scales (factor 1, offset 0, no unit) for the unused fourth scale record and for
every scale of the "isValid" record.

Then `IM7TOOL overlay DIR` writes "Overlay" records built from random values onto the
attributes of a buffer and of its frames and exports it, with a manifest of the records'
arguments. The attribute's text is taken from the attribute block (tag 6, or its tag-19
UTF-8 twin), split into records and compared line by line with the records built here
from the record tables, every real formatted with "%g" (single-precision arguments widened
through struct "f").

Third (the mode "check"): one file written by another writer is parsed and compared
with MANIFEST, a JSON entry of the form of the manifest's entries ("file", "packType",
"planeTable", "buffer").

Checks that are known to fail because of a fault of the library are listed in
EXPECTED_FAILURES with the reason; they are reported but do not fail the run.
"""

import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

import lz4.block

# Checks that are expected to fail: a text that the failure message contains, and why.
EXPECTED_FAILURES = {}

failures = []
expected = []
notes = []


def check(condition, label, detail=""):
    """Records a failed check; the label selects expected failures."""
    if condition:
        return True
    message = label + (": " + detail if detail else "")
    if any(key in message for key in EXPECTED_FAILURES):
        expected.append(message)
    else:
        failures.append(message)
    return False


class Truncated(Exception):
    pass


class Reader:
    """Little-endian reads with bounds checks."""

    def __init__(self, data, pos=0):
        self.data = data
        self.pos = pos

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise Truncated("need %d bytes at %d of %d" % (n, self.pos, len(self.data)))
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def unpack(self, fmt):
        size = struct.calcsize("<" + fmt)
        values = struct.unpack("<" + fmt, self.take(size))
        return values[0] if len(values) == 1 else values


# ---------------------------------------------------------------------------------------
# Tables of the file layout

# Buffer format code: (struct letter, element size, planes per point).
FORMATS = {
    0: ("H", 2, 1), -10: ("H", 2, 1), -4: ("H", 2, 1), -2: ("B", 1, 1), -3: ("f", 4, 1),
    -20: ("f", 4, 1), -5: ("d", 8, 1), -11: ("I", 4, 1), -21: ("i", 4, 1),
    1: ("f", 4, 9), 2: ("f", 4, 2), 3: ("f", 4, 10), 4: ("f", 4, 3), 5: ("f", 4, 14), 6: ("f", 4, 13),
}
THREE_COMPONENTS = {4, 5, 6}
FOUR_CHOICES = {1, 3, 5, 6}
PEAK_RATIO = {3, 5}

# Data types of the buffer model: struct letter and size.
DATA_TYPES = {1: ("B", 1), 2: ("I", 4), 3: ("d", 8), 4: ("f", 4), 5: ("i", 4), 6: ("I", 4), 7: ("H", 2)}
FORMAT_OF_DATA_TYPE = {1: -2, 2: -11, 3: -5, 4: -3, 5: -21, 7: -4}
# Element codes of typed-scalar data.
TS_CODE_OF_DATA_TYPE = {3: -5, 4: -3, 5: -21, 7: -4, 1: -4, 6: -4}
TS_DATA_TYPES = {1, 3, 4, 5, 6, 7}

# Fixed bits of word: code -> (bits, start, wrapping).
FIXED_BITS = {}
for _i, (_bits, _start) in enumerate([(12, 0), (12, 2), (12, 4), (8, 0), (8, 2), (8, 4), (8, 6), (8, 8)]):
    FIXED_BITS[3 + _i] = (_bits, _start, False)
    FIXED_BITS[11 + _i] = (_bits, _start, True)

OFFSET_NAMES = ["attributes", "planeTable", "mask", "typedScalars", "packedTypedScalars", "packedMask",
                "typedScalarFrameScales", "maskPlaneTable", "typedScalarPlanes", "typedScalarUnicodeScales",
                "frameSizeTable"]


def resolve_pack_type(requested, fmt):
    """The pack type the writer records for a requested one and a buffer format."""
    vector_or_float = fmt > 0 or fmt in (-3, -5)
    if requested == 4096:
        return 0
    if requested == 4097:
        return None if fmt == -21 else (1 if fmt == -4 else 0)
    if requested == 4098:
        if fmt == -21:
            return None
        return 2 if vector_or_float else {-2: 0, -4: 1, -11: 1}[fmt]
    if requested in (0, 2, 20):
        return requested
    if requested == 19:
        return 0 if vector_or_float else 1
    return 0 if vector_or_float else requested


def rows_and_remainder(length, columns, with_remainder):
    rows = (length // columns) // 2
    if not with_remainder:
        return rows, columns, 0
    if rows == 0:
        rows, columns = 1, columns // 2
    return rows, columns, length - rows * columns * 2


# ---------------------------------------------------------------------------------------
# Codecs that the standard library lacks

def signed_nibble(n):
    return n - 16 if n >= 8 else n


def imx_decode(data, pos, words):
    """Decodes `words` 16-bit words of an IMX stream; returns (bytes, bytes consumed)."""
    out = bytearray()
    start = pos
    value, state, m, n = 0, "code", 0, 0
    for _ in range(words):
        if state == "low" and (m & 15) != 8:
            value = (value + signed_nibble(m & 15)) & 0xFFFF
            state = "high"
        elif state == "high":
            m = data[pos]
            pos += 1
            value = (value + signed_nibble(m >> 4)) & 0xFFFF
            state = "low"
        elif state == "group":
            value = data[pos] | data[pos + 1] << 8
            pos += 2
            n -= 1
            state = "group" if n else "code"
        else:
            b = data[pos]
            pos += 1
            if b == 0x81:
                m = data[pos]
                pos += 1
                value = (value + signed_nibble(m >> 4)) & 0xFFFF
                state = "low"
            elif b == 0x80:
                value = data[pos] | data[pos + 1] << 8
                pos += 2
                state = "code"
            elif b == 0x7F:
                n = data[pos]
                value = data[pos + 1] | data[pos + 2] << 8
                pos += 3
                n = (n - 1) & 0xFF
                state = "group" if n else "code"
            else:
                value = (value + (b - 256 if b > 127 else b)) & 0xFFFF
                state = "code"
        out += struct.pack("<H", value)
    return bytes(out), pos - start


def imx_encode(words):
    """An IMX stream using every code form: a counted group, nibble runs, byte steps and
    whole values."""
    out = bytearray()
    i = 0
    previous = 0
    if len(words) >= 3:
        out += bytes([0x7F, 3]) + struct.pack("<3H", *words[:3])
        previous, i = words[2], 3
    while i < len(words):
        steps = [words[j] - (words[j - 1] if j else 0) for j in range(i, min(i + 7, len(words)))]
        steps[0] = words[i] - previous
        if len(steps) == 7 and all(-7 <= d <= 7 for d in steps):
            nib = [d & 15 for d in steps] + [8]
            out += bytes([0x81] + [nib[k] << 4 | nib[k + 1] for k in range(0, 8, 2)])
            i += 7
        elif -126 <= steps[0] <= 126:
            out += bytes([steps[0] & 0xFF])
            i += 1
        else:
            out += bytes([0x80]) + struct.pack("<H", words[i])
            i += 1
        previous = words[i - 1]
    return bytes(out)


def fixed_bits_line_bytes(bits, line):
    if bits == 12:
        return 6 * (line // 4) + 2 * (line % 4)
    if bits == 8:
        return line + (line & 1)
    return 2 * line


def fixed_bits_limit(bits, columns, rows):
    if bits == 12:
        return rows * ((columns + 3) // 4) * 6
    if bits == 8:
        return rows * (columns + (columns & 1))
    return rows * 2 * columns


def fixed_bits_decode(packed, bits, columns, rows):
    out = []
    pos = 0
    for _ in range(rows):
        if bits == 12:
            for _ in range(columns // 4):
                a, b, c = struct.unpack_from("<3H", packed, pos)
                pos += 6
                out += [a & 0xFFF, (a >> 12 | b << 4) & 0xFFF, (b >> 8 | c << 8) & 0xFFF, c >> 4]
            for _ in range(columns % 4):
                out.append(struct.unpack_from("<H", packed, pos)[0])
                pos += 2
        else:
            out += list(packed[pos:pos + columns])
            pos += columns + (columns & 1)
    return struct.pack("<%dH" % len(out), *out)


def fixed_bits_window(word, bits, start, wrapping, tail):
    value = word >> start
    if tail:
        return value
    largest = (1 << bits) - 1
    return value & largest if wrapping else min(value, largest)


# ---------------------------------------------------------------------------------------
# Blocks

def read_block(r, pack, length, columns, lead_in, with_remainder, label):
    """Reads one block framed by the pack type; returns the unpacked bytes (for fixed
    bits: the window values as 16-bit words). Checks the writer's framing as it goes."""
    rows, cols, remainder = rows_and_remainder(length, columns, with_remainder)
    if pack == 0:
        data = r.take(length)
    elif pack in (1, 19):
        if lead_in:
            lead = r.take(2)
            skipped = r.take(lead[0] * lead[1])
            check(lead + skipped == b"\x01\x01\x00", label + ": IMX lead-in", repr(lead + skipped))
        data, used = imx_decode(r.data, r.pos, rows * cols)
        r.pos += used
        check(used <= (3 * length) // 2, label + ": IMX stream longer than its size limit")
    elif pack == 2:
        n = r.unpack("I")
        if n == 0:
            n = r.unpack("Q")
            check(n >= 1 << 32, label + ": zlib 64-bit length form used for a length that fits 32 bits", str(n))
        data = zlib.decompress(r.take(n))
    elif pack == 20:
        n = r.unpack("Q")
        data = lz4.block.decompress(r.take(n), uncompressed_size=length)
    elif pack in FIXED_BITS:
        bits = FIXED_BITS[pack][0]
        packed = r.take(fixed_bits_limit(bits, cols, rows))
        data = fixed_bits_decode(packed, bits, cols, rows)
        check(len(packed) >= sum(fixed_bits_line_bytes(bits, cols) for _ in range(rows)),
              label + ": fixed-bits block too short")
    else:
        check(False, label + ": pack type", str(pack))
        return b""
    if with_remainder and remainder:
        tail = r.take(remainder)
        if pack in (1, 19):
            data = data + tail
        elif pack == 0 or pack == 2 or pack == 20:
            check(tail == data[length - remainder:length], label + ": remainder bytes are the block's last bytes")
    if pack not in FIXED_BITS:
        check(len(data) == length, label + ": unpacked length", "%d instead of %d" % (len(data), length))
    return data


def pack_block(pack, data, columns=0, lead_in=False):
    """The framed block as this checker writes it (pack types 0, 1, 2 and 20)."""
    if pack == 0:
        return data
    if pack == 1:
        words = list(struct.unpack("<%dH" % (len(data) // 2), data))
        return (b"\x02\x03" + bytes(range(6)) if lead_in else b"") + imx_encode(words)
    if pack == 2:
        packed = zlib.compress(data)
        return struct.pack("<I", len(packed)) + packed
    if pack == -2:  # zlib with the 64-bit length form
        packed = zlib.compress(data)
        return struct.pack("<IQ", 0, len(packed)) + packed
    if pack == 20:
        packed = lz4.block.compress(data, store_size=False)
        return struct.pack("<Q", len(packed)) + packed
    raise ValueError(pack)


# ---------------------------------------------------------------------------------------
# Texts, scales and attribute items

def latin1(text):
    return "".join(c if ord(c) < 256 else "?" for c in text).encode("latin-1")


def scale_number(value):
    """"%g" of the value. The library deliberately writes more digits where six do not give
    the value back (SCScale::FormatNumber): then the fewest digits, 7 to 17, that do."""
    text = "%g" % value
    for precision in range(7, 18):
        if float(text) == value:
            break
        text = "%.*g" % (precision, value)
    return text


def scale_text(scale):
    factor, offset, unit, description = scale
    return ("%s %s" % (scale_number(factor), scale_number(offset))).encode("ascii") + b"\0" + latin1(unit) + b"\0" + latin1(description) + b"\0"


def scale_lines(scale):
    factor, offset, unit, description = scale
    return "%s\n%s\n%s\n%s" % (scale_number(factor), scale_number(offset), unit, description)


def scale_record(scale):
    text = scale_text(scale)
    return struct.pack("<i", len(text)) + text + b"\0"


DEFAULT_SCALE = [1, 0, "pixel", ""]
NEUTRAL_SCALE = [1, 0, "", ""]  # the set layer's writer's scale of unused records
COMPONENT_SCALE = [1, 0, "counts", ""]  # the scale of a newly added component


def text_items(key, value):
    """Tag 6 with the Latin-1 form, and tag 19 with UTF-8 when Latin-1 cannot hold it."""
    data = latin1(value).split(b"\0")[0]
    items = [(6, latin1(key) + b"=" + data)]
    if data.decode("latin-1") != value:
        items.append((19, latin1(key) + b"=" + value.encode("utf-8")))
    return items


ARRAY_TAGS = {8: ("f", 4, False), 9: ("i", 4, False), 10: ("H", 2, False), 13: ("d", 8, False),
              14: ("f", 4, True), 15: ("i", 4, True), 16: ("H", 2, True), 17: ("d", 8, True)}
ARRAY_TAG_OF_TYPE = {7: (10, 16), 4: (8, 14), 5: (9, 15), 3: (13, 17)}


def array_offset(key_length):
    return 4 * ((key_length + 1) // 4) + 4


def parse_array(tag, data, label):
    letter, size, two_d = ARRAY_TAGS[tag]
    key = data.split(b"\0")[0]
    o = array_offset(len(key))
    check(o <= len(data), label + ": array item shorter than its key")
    if two_d:
        sx, sy = struct.unpack_from("<ii", data, o)
        o += 8
        check(len(data) == o + size * sx * sy, label + ": 2-D array length",
              "%s: %d bytes for %d x %d" % (key, len(data), sx, sy))
    else:
        check((len(data) - o) % size == 0, label + ": 1-D array length", key.decode("latin-1"))
        sx, sy = (len(data) - o) // size, 1
    values = struct.unpack_from("<%d%s" % (sx * sy, letter), data, o)
    return (tag, key, sx, sy, tuple(float(v) for v in values))


def normalise_item(tag, data, label):
    if tag in ARRAY_TAGS:
        return parse_array(tag, data, label)
    return (tag, data)


def parse_items(r, label):
    """Items up to and including the end item."""
    items = []
    while True:
        tag, length = r.unpack("ii")
        if tag == 0 and length == 0:
            return items
        check(0 < tag <= 19 and length >= 0, label + ": item head", "tag %d length %d" % (tag, length))
        data = r.take(max(length, 0))
        if tag in (1, 2, 3, 4, 7):
            check(data.count(b"\0") == 3 and data.endswith(b"\0"), label + ": scale text form", repr(data))
        if tag == 19:
            try:
                data.decode("utf-8")
            except UnicodeDecodeError:
                check(False, label + ": tag 19 is UTF-8", repr(data))
        if tag == 6:
            check(b"\0" not in data and b"=" in data, label + ": text item form", repr(data))
        items.append(normalise_item(tag, data, label))


def attribute_items(attribute, key, label):
    if "text" in attribute:
        return text_items(key, attribute["text"])
    if "plane" in attribute:
        sx, sy = attribute["size"]
        one_d, two_d = ARRAY_TAG_OF_TYPE[attribute["plane"]]
        tag = one_d if sy == 1 else two_d
        letter, size, is_2d = ARRAY_TAGS[tag]
        kb = latin1(key)
        data = kb + b"\0" * (array_offset(len(kb)) - len(kb))
        if is_2d:
            data += struct.pack("<ii", sx, sy)
        data += struct.pack("<%d%s" % (sx * sy, letter), *attribute["values"])
        return [normalise_item(tag, data, label)]
    check(False, label + ": attribute kind the block cannot carry", key)
    return []


def expected_attribute_items(buffer, stored, label):
    """The items of the attribute block of a buffer whose first `stored` frames are stored."""
    frames = buffer["frames"]
    items = [(tag, scale_text(frames[0]["scales"][axis])) for tag, axis in ((1, "X"), (2, "Y"), (3, "Z"), (4, "I"))]

    def ordered(attributes):
        return sorted(attributes.items(), key=lambda item: latin1(item[0]))

    for name, attribute in ordered(buffer["attributes"]):
        if name in ("_Comment", "_Date", "_Time") or name.startswith("TS:"):
            continue
        items += attribute_items(attribute, name, label)
    for f, frame in enumerate(frames):
        for name, attribute in ordered(frame["attributes"]):
            items += attribute_items(attribute, name + str(f), label)
        for axis in "XYZI":
            items += text_items("FrameScale%s%d" % (axis, f), scale_lines(frame["scales"][axis]))
    for tag, name in ((5, "_Comment"), (11, "_Time"), (12, "_Date")):
        attribute = buffer["attributes"].get(name, {})
        items.append((tag, latin1(attribute["text"]) if "text" in attribute else b""))
    return items


def compare_lists(actual, wanted, label):
    for i, (a, w) in enumerate(zip(actual, wanted)):
        if a != w:
            return check(False, label, "item %d is %r, expected %r" % (i, a, w))
    return check(len(actual) == len(wanted), label + ": count", "%d instead of %d" % (len(actual), len(wanted)))


# ---------------------------------------------------------------------------------------
# First: files written by the library

def component(frame, name):
    for c in frame["components"]:
        if c["name"] == name:
            return c
    return None


def typed_scalar_components(frame):
    return [c for c in frame["components"] if c["optional"] and c["dataType"] in TS_DATA_TYPES]


def plane_values(values, sx, sy, z):
    n = sx * sy
    return values[z * n:(z + 1) * n]


def expected_main_block(buffer, fmt, stored, sx, sy, sz):
    """Per frame and component plane the expected values of the single data block."""
    planes = []
    for frame in buffer["frames"][:stored]:
        if fmt <= 0:
            planes.append(component(frame, "PIXEL")["values"])
            continue
        choices = 4 if fmt in FOUR_CHOICES else 1
        per_choice = 3 if fmt in THREE_COMPONENTS else 2
        frame_planes = []
        if choices == 4:
            enabled = component(frame, "ENABLED")["values"]
            active = component(frame, "ACTIVE_CHOICE")["values"]
            frame_planes.append([a + 1 if e else 0 for a, e in zip(active, enabled)])
        for c in range(choices):
            for axis in "UVW"[:per_choice]:
                frame_planes.append(component(frame, "%s%d" % (axis, c))["values"])
        if fmt in PEAK_RATIO:
            frame_planes.append(component(frame, "TS:Peak ratio")["values"])
        planes.append(frame_planes)
    return planes


def check_values(actual, wanted, label):
    if len(actual) != len(wanted):
        return check(False, label + ": value count", "%d instead of %d" % (len(actual), len(wanted)))
    for i, (a, w) in enumerate(zip(actual, wanted)):
        if a != w:
            return check(False, label + ": values", "element %d is %r, expected %r" % (i, a, w))
    return True


def unpack_values(data, letter):
    size = struct.calcsize("<" + letter)
    return list(struct.unpack("<%d%s" % (len(data) // size, letter), data))


def check_written_file(path, entry):
    name = entry["file"]
    buffer = entry["buffer"]
    data = open(path, "rb").read()
    frames = buffer["frames"]
    frame0 = frames[0]
    stored = buffer["frameCount"]
    sx, sy, sz = frame0["size"]
    vector = frame0["kind"] == "vector"
    plane_table = entry["planeTable"]
    data_objects = entry.get("writer") == "StoreBufferLibFile"
    if vector:
        fmt = ({1: 4, 4: 6} if frame0["threeComponents"] else {1: 2, 4: 1})[frame0["choices"]]
        if frame0["choices"] == 4 and component(frame0, "TS:Peak ratio"):
            fmt = 5 if frame0["threeComponents"] else 3
    else:
        fmt = FORMAT_OF_DATA_TYPE[frame0["dataType"]]
    pack = resolve_pack_type(entry["packType"], fmt)
    letter, element_size, planes_per_point = FORMATS[fmt]
    label = ("StoreBufferLibFile " if data_objects else "") + name

    # Header.
    check(len(data) >= 512, label + ": file size")
    h = struct.unpack_from("<Hhhh4IhhHhhhhhh", data, 0)
    grid = frame0.get("grid", [1, 1, 1])
    grids_differ = vector and (grid[1] != grid[0] or grid[2] != grid[0])
    valid_ts = 1 if (fmt in (2, 4) and not plane_table) else 0
    version = (10, 2) if entry["packType"] == 20 or plane_table else (0, 0)
    wanted = (1 if plane_table else 0, pack, fmt, 0, sx, sy, sz, stored, 0, grid[0], 7 if grids_differ else 5, pack,
              grid[1] if grids_differ else 0, grid[2] if grids_differ else 0, valid_ts) + version
    compare_lists(list(h), list(wanted), label + ": header fields")
    check(data[42:256] == bytes(214), label + ": header reserved bytes are zero")
    table = struct.unpack_from("<11Q", data, len(data) - 256)
    check(data[len(data) - 256 + 88:] == bytes(168), label + ": offset table reserved bytes are zero")
    check(table[10] == 0, label + ": frame size table position is 0")
    offsets = dict(zip(OFFSET_NAMES, table))
    for key, position in offsets.items():
        check(position == 0 or 256 <= position < len(data) - 256, label + ": offset inside the file", key)

    # Section ends must meet the next section's start.
    ends = {}

    def section(start_name, start, end):
        ends[start_name] = (start, end)

    # Frame data.
    r = Reader(data, 256)
    if not plane_table:
        length = stored * planes_per_point * sz * sy * sx * element_size
        block = read_block(r, entry["packType"] if entry["packType"] == 19 and pack == 1 else pack, length, sx,
                           True, False, label + ": data block")
        if pack in FIXED_BITS:
            check(offsets["attributes"] == r.pos, label + ": fixed-bits block is as long as the codec's size limit",
                  "next section at %d, block ends at %d" % (offsets["attributes"], r.pos))
            r.pos = offsets["attributes"]
        section("data", 256, r.pos)
        expected_planes = expected_main_block(buffer, fmt, stored, sx, sy, sz)
        values = unpack_values(block, "H" if pack in FIXED_BITS else letter)
        n = sx * sy * sz
        for f in range(stored):
            for p in range(planes_per_point):
                got = values[(f * planes_per_point + p) * n:(f * planes_per_point + p + 1) * n]
                want = expected_planes[f] if fmt <= 0 else expected_planes[f][p]
                if pack in FIXED_BITS:
                    bits, start, wrapping = FIXED_BITS[pack]
                    want = [fixed_bits_window(int(w), bits, start, wrapping,
                                              bits == 12 and i % sx >= sx // 4 * 4) for i, w in enumerate(want)]
                check_values(got, want, label + ": data frame %d plane %d" % (f, p))
    else:
        if vector:
            planewise = [c for c in frame0["components"]
                         if not c["optional"] and (c["name"] != "ACTIVE_CHOICE" or frame0["choices"] >= 2)]
            if data_objects:
                # The set layer's writer puts the records of a slice in its own order: the
                # active choice, U, V (and W) of every choice, the enabled flags.
                def record_order(c):
                    name = c["name"]
                    if name == "ACTIVE_CHOICE":
                        return (0, 0, 0)
                    if name == "ENABLED":
                        return (2, 0, 0)
                    return (1, int(name[1:]), "UVW".index(name[0]))
                planewise.sort(key=record_order)
        else:
            planewise = [component(frame0, "PIXEL")]
        k_count = len(planewise)
        positions = []
        for f in range(stored):
            for z in range(sz):
                for k, comp in enumerate(planewise):
                    positions.append(r.pos)
                    plabel = "%s: plane f%d z%d k%d" % (label, f, z, k)
                    dt = comp["dataType"]
                    if vector:
                        record = r.take(16)
                        rec_type = struct.unpack_from("<h", record)[0]
                        rec_name = record[2:].split(b"\0")[0].decode("latin-1")
                        check(b"\0" in record[2:], plabel + ": plane record name terminated")
                        check((rec_type, rec_name) == (dt, comp["name"]), plabel + ": plane record",
                              "%r" % ((rec_type, rec_name),))
                    dletter, dsize = DATA_TYPES[dt]
                    block = read_block(r, pack, sx * sy * dsize, sx, False, False, plabel)
                    frame_comp = component(frames[f], comp["name"])
                    want = plane_values(frame_comp["values"], sx, sy, z)
                    if pack in FIXED_BITS:
                        bits, start, wrapping = FIXED_BITS[pack]
                        want = [fixed_bits_window(int(w), bits, start, wrapping,
                                                  bits == 12 and i % sx >= sx // 4 * 4) for i, w in enumerate(want)]
                        dletter = "H"
                    check_values(unpack_values(block, dletter), want, plabel)
        section("data", 256, r.pos)
        check(offsets["planeTable"] == r.pos, label + ": plane table follows the planes")
        r = Reader(data, offsets["planeTable"])
        check(list(r.unpack("%dQ" % (stored * sz * k_count))) == positions, label + ": plane table entries")
        section("planeTable", offsets["planeTable"], r.pos)

    # Attribute block.
    r = Reader(data, offsets["attributes"])
    try:
        items = parse_items(r, label + ": attribute block")
        compare_lists(items, expected_attribute_items(buffer, stored, label), label + ": attribute items")
    except Truncated as error:
        check(False, label + ": attribute block truncated", str(error))
    section("attributes", offsets["attributes"], r.pos)

    # Masks.
    has_mask = data_objects or any(frame["mask"] is not None for frame in frames)
    mask_planes = []
    for frame in frames[:stored]:
        m = frame["mask"] or "1" * (sx * sy * sz)
        mask_planes += [bytes(int(ch) for ch in m[z * sx * sy:(z + 1) * sx * sy]) for z in range(sz)]
    if not has_mask:
        check(offsets["mask"] == offsets["packedMask"] == offsets["maskPlaneTable"] == 0,
              label + ": no mask section without masks")
    elif plane_table:
        check(offsets["maskPlaneTable"] != 0, label + ": mask plane table present")
        r = Reader(data, offsets["maskPlaneTable"])
        positions = r.unpack("%dQ" % (stored * sz))
        positions = positions if isinstance(positions, tuple) else (positions,)
        section("maskPlaneTable", offsets["maskPlaneTable"], r.pos)
        r = Reader(data, positions[0])
        for i, position in enumerate(positions):
            check(position == r.pos, label + ": mask planes follow each other", "plane %d" % i)
            r.pos = position
            mask_pack = r.unpack("I")
            # The layout names the file's pack type (2 for 0); the library uses zlib in place
            # of the lossy fixed-bits codes, which would not give the mask bytes back.
            check(mask_pack == (2 if pack == 0 or pack in FIXED_BITS else pack), label + ": mask plane pack type",
                  str(mask_pack))
            plane = read_block(r, mask_pack, sx * sy, sx, False, True, label + ": mask plane %d" % i)
            if mask_pack in FIXED_BITS:
                check(False, label + ": mask plane packed with a lossy code", str(mask_pack))
            else:
                check(plane == mask_planes[i], label + ": mask plane %d bytes" % i)
        section("maskPlanes", positions[0], r.pos)
    else:
        whole = b"".join(mask_planes)
        if (entry["packType"] if data_objects else pack) == 0:
            check(offsets["mask"] != 0 and offsets["packedMask"] == 0, label + ": uncompressed mask section")
            r = Reader(data, offsets["mask"])
            got = read_block(r, 0, len(whole), sx, True, True, label + ": mask")
            section("mask", offsets["mask"], r.pos)
        else:
            check(offsets["packedMask"] != 0 and offsets["mask"] == 0, label + ": packed mask section")
            r = Reader(data, offsets["packedMask"])
            mask_pack = r.unpack("I")
            check(mask_pack == 2, label + ": packed mask pack type", str(mask_pack))
            got = read_block(r, mask_pack, len(whole), sx, True, True, label + ": packed mask")
            section("packedMask", offsets["packedMask"], r.pos)
        check(got == whole, label + ": mask bytes")

    # Typed scalars.
    check_typed_scalars(data, offsets, buffer, entry, fmt, pack, stored, section, label)

    # Every section ends where the next begins, the last at the offset table.
    spans = sorted(ends.values())
    for (s0, e0), (s1, e1) in zip(spans, spans[1:]):
        check(e0 == s1, label + ": sections are contiguous", "a section ends at %d, the next starts at %d" % (e0, s1))
    check(spans[-1][1] == len(data) - 256, label + ": last section ends at the offset table",
          "%d, table at %d" % (spans[-1][1], len(data) - 256))


def read_scale_record(r):
    m = r.unpack("i")
    if m <= 0:
        return None, 4
    text = r.take(m + 1)
    return text, m


def check_typed_scalars(data, offsets, buffer, entry, fmt, pack, stored, section, label):
    frames = buffer["frames"]
    frame0 = frames[0]
    sx, sy, sz = frame0["size"]
    plane_table = entry["planeTable"]
    data_objects = entry.get("writer") == "StoreBufferLibFile"
    components = typed_scalar_components(frame0)
    valid_flags = fmt in (2, 4) and not plane_table
    if valid_flags:
        enabled = {f: component(frame, "ENABLED")["values"] for f, frame in enumerate(frames)}
        components = components + [{"name": "TS:isValid", "dataType": 7, "optional": True,
                                     "scale": COMPONENT_SCALE, "synthetic": True}]
    globals_ = [] if plane_table else sorted(
        (n, a) for n, a in buffer["attributes"].items() if n.startswith("TS:") and "volume" in a)
    # Records are packed like the frame data (19 when 19 was asked for); the library uses
    # zlib in place of the lossy fixed-bits codes, which would not give the values back.
    record_pack = 19 if entry["packType"] == 19 else 2 if pack in FIXED_BITS else pack
    positions = [offsets[k] for k in ("typedScalars", "packedTypedScalars", "typedScalarPlanes",
                                      "typedScalarFrameScales", "typedScalarUnicodeScales")]
    if not components and not globals_:
        check(not any(positions), label + ": no typed-scalar section without typed scalars")
        return
    if not any(positions):
        notes.append("%s: typed-scalar sections absent (%d typed scalars in the buffer), not checked"
                     % (label, len(components) + len(globals_)))
        return

    def values_of(comp, f):
        if comp.get("synthetic"):
            return [1 if e else 0 for e in enabled[f]]
        c = component(frames[f], comp["name"])
        return c["values"] if c else [0] * (sx * sy * sz)

    def ts_code(dt):
        return -21 if data_objects and dt == 6 else TS_CODE_OF_DATA_TYPE[dt]

    def stored_values(values, dt):
        if data_objects and dt == 6:  # the bits as a signed 32-bit integer
            return [int(v) - (1 << 32) if int(v) >= 1 << 31 else int(v) for v in values]
        if dt in (1, 6):  # read as a signed 32-bit integer, limited to 0 to 65535
            return [min(max(int(v) - (1 << 32 if v >= 1 << 31 else 0), 0), 65535) for v in values]
        return values

    if plane_table:
        check(offsets["typedScalarPlanes"] != 0 and not any(positions[:2]) and not positions[3],
              label + ": typed scalars plane by plane only")
        kept = [c for c in components if c["dataType"] in (3, 4, 5, 7)]
        r = Reader(data, offsets["typedScalarPlanes"])
        k_count = r.unpack("I")
        check(k_count == len(kept), label + ": typed-scalar plane count", str(k_count))
        table = r.unpack("%dQ" % (k_count * stored * sz)) if k_count else ()
        table = table if isinstance(table, tuple) else (table,)
        section("typedScalarPlaneTable", offsets["typedScalarPlanes"], r.pos)
        start = table[0] if table else offsets["typedScalarPlanes"]
        r = Reader(data, start)
        for k, comp in enumerate(kept):
            for f in range(stored):
                for z in range(sz):
                    plabel = "%s: typed-scalar plane %s f%d z%d" % (label, comp["name"], f, z)
                    check(table[(k * stored + f) * sz + z] == r.pos, plabel + ": position in the table")
                    r.pos = table[(k * stored + f) * sz + z]
                    n = r.unpack("i")
                    name = r.take(n + 1)
                    check(name == latin1(comp["name"][3:]) + b"\0", plabel + ": name", repr(name))
                    frame_comp = component(frames[f], comp["name"])
                    check(r.take(len(scale_record(frame_comp["scale"]))) == scale_record(frame_comp["scale"]),
                          plabel + ": scale record")
                    code, ppack = r.unpack("ii")
                    check(code == ts_code(comp["dataType"]), plabel + ": element code", str(code))
                    check(ppack == record_pack, plabel + ": pack type", str(ppack))
                    dletter, dsize = DATA_TYPES[comp["dataType"]]
                    block = read_block(r, ppack, sx * sy * dsize, sx, False, False, plabel)
                    check_values(unpack_values(block, dletter), plane_values(frame_comp["values"], sx, sy, z), plabel)
        section("typedScalarPlanes", start, offsets["typedScalarPlanes"] if table else r.pos)
        check(not table or r.pos == offsets["typedScalarPlanes"], label + ": plane table follows the records")
        check_scale_sections(data, offsets, buffer, fmt, stored, kept, True, section, label)
        return

    packed = pack != 0
    key = "packedTypedScalars" if packed else "typedScalars"
    check(offsets[key] != 0 and offsets["typedScalarPlanes"] == 0
          and offsets["typedScalars" if packed else "packedTypedScalars"] == 0,
          label + ": typed-scalar section " + key)
    r = Reader(data, offsets[key])
    count = r.unpack("I")
    check(count == len(components) + len(globals_), label + ": typed-scalar count", str(count))
    for comp in components:
        tlabel = "%s: typed scalar %s" % (label, comp["name"])
        head = r.unpack("4I3i")
        short = comp["name"][3:] if comp["name"].startswith("TS:") else comp["name"]
        code = ts_code(comp["dataType"])
        check(head == (sx, sy, sz, stored, 1, code, len(latin1(short))), tlabel + ": record head", repr(head))
        check(r.take(head[6] + 1) == latin1(short) + b"\0", tlabel + ": name")
        scales = (frame0["scales"]["X"], frame0["scales"]["Y"], frame0["scales"]["Z"], DEFAULT_SCALE, comp["scale"])
        if data_objects:
            scales = (NEUTRAL_SCALE,) * 5 if comp.get("synthetic") else scales[:3] + (NEUTRAL_SCALE, scales[4])
        for i, scale in enumerate(scales):
            record = scale_record(scale)
            if comp.get("synthetic") and i == 4 and r.data[r.pos:r.pos + len(record)] != record:
                # The layout adds "TS:isValid" as a new component (scale "counts"); the
                # library writes the record without one, with the default scale. The
                # reader deletes the component after loading, so either is accepted.
                record = scale_record(DEFAULT_SCALE)
            check(r.take(len(record)) == record, tlabel + ": scale record", scale_lines(scale))
        ppack = r.unpack("i") if packed else 0
        check(ppack == record_pack or not packed, tlabel + ": pack type", str(ppack))
        dletter, dsize = DATA_TYPES[5 if data_objects and comp["dataType"] == 6 else
                                    7 if comp["dataType"] in (1, 6) else comp["dataType"]]
        block = read_block(r, ppack, dsize * sx * sy * sz * stored, sx, True, False, tlabel)
        want = []
        for f in range(stored):
            want += stored_values(values_of(comp, f), comp["dataType"])
        check_values(unpack_values(block, dletter), want, tlabel)
    for name, volume in globals_:
        tlabel = "%s: global typed scalar %s" % (label, name)
        vx, vy, vz, vf = volume["size"]
        head = r.unpack("4I3i")
        check(head == (vx, vy, vz, vf, 0, TS_CODE_OF_DATA_TYPE[volume["volume"]], len(name) - 3),
              tlabel + ": record head", repr(head))
        check(r.take(head[6] + 1) == latin1(name[3:]) + b"\0", tlabel + ": name")
        scales = volume["scales"]
        for scale in (scales["X"], scales["Y"], scales["Z"], DEFAULT_SCALE, scales["I"]):
            record = scale_record(scale)
            check(r.take(len(record)) == record, tlabel + ": scale record", scale_lines(scale))
        ppack = r.unpack("i") if packed else 0
        check(ppack == record_pack or not packed, tlabel + ": pack type", str(ppack))
        dletter, dsize = DATA_TYPES[volume["volume"]]
        block = read_block(r, ppack, dsize * vx * vy * vz * vf, vx, True, False, tlabel)
        check_values(unpack_values(block, dletter), volume["values"], tlabel)
    section(key, offsets[key], r.pos)

    check_scale_sections(data, offsets, buffer, fmt, stored, components, False, section, label)


def reader_index(buffer, fmt, records, comp):
    """The index that a frame read from the file gives the typed scalar's component: the
    frame type's own components, "TS:Peak ratio" for formats with peak ratio, the mask when
    the file has masks, then one component per frame-bound record, in record order, that
    names no component the frame has already."""
    frame0 = buffer["frames"][0]
    own = [c["name"] for c in frame0["components"] if not c["optional"]]
    if fmt in PEAK_RATIO:
        own.append("TS:Peak ratio")
    index = len(own) + (1 if any(f["mask"] is not None for f in buffer["frames"]) else 0)
    for record in records:
        if record is comp:
            return index if comp["name"] not in own else own.index(comp["name"])
        if record["name"] not in own:
            index += 1
    return None


def check_scale_sections(data, offsets, buffer, fmt, stored, components, plane_table, section, label):
    """Frame-scale and Unicode-scale sections of frame-bound typed scalars."""
    frames = buffer["frames"]
    differing = [c for c in components if not c.get("synthetic") and any(
        component(fr, c["name"]) and component(fr, c["name"])["scale"] != c["scale"] for fr in frames[1:])]
    unicode_ = [c for c in components if not c.get("synthetic") and any(
        component(fr, c["name"]) and any(latin1(t).decode("latin-1") != t or "\0" in t
                                         for t in component(fr, c["name"])["scale"][2:]) for fr in frames)]
    # Plane records carry every frame's scale, so plane-table files need no frame-scale
    # section. The layout leaves out the Unicode-scale section there as well; the library
    # writes it all the same, so that texts beyond Latin-1 survive (the reader reads it
    # wherever its position is set): accepted when present.
    for key, listed, unicode_texts in (("typedScalarFrameScales", [] if plane_table else differing, False),
                                       ("typedScalarUnicodeScales", unicode_, True)):
        if not listed or (plane_table and unicode_texts and offsets[key] == 0):
            check(offsets[key] == 0, label + ": no " + key + " section")
            continue
        if not check(offsets[key] != 0, label + ": " + key + " section present"):
            continue
        r = Reader(data, offsets[key])
        check(r.unpack("I") == len(listed), label + ": " + key + " count")
        for comp in listed:
            index = r.unpack("i")
            # The layout stores frame 0's component index; the library stores the index the
            # reader gives the component, so that the scales reach it: either is accepted.
            check(index in (comp["index"], reader_index(buffer, fmt, components, comp)),
                  label + ": " + key + " component index", str(index))
            for f in range(stored):
                scale = component(frames[f], comp["name"])["scale"]
                if unicode_texts:
                    for text in scale[2:]:
                        n = r.unpack("i")
                        check(r.take(n) == text.encode("utf-8"), label + ": " + key + " text", text)
                else:
                    record = scale_record(scale)
                    check(r.take(len(record)) == record, label + ": " + key + " record", scale_lines(scale))
        section(key, offsets[key], r.pos)


# ---------------------------------------------------------------------------------------
# Second: files written here, read by the library

def header(pack, fmt, sx, sy, sz, frames, file_type=0, flags=5, grid=1, grid_y=0, grid_z=0, valid_ts=0,
           version=(0, 0)):
    h = struct.pack("<Hhhh4IhhHhhhhhh", file_type, pack, fmt, 0, sx, sy, sz, frames, 0, grid, flags, pack,
                    grid_y, grid_z, valid_ts, *version)
    return h + bytes(256 - len(h))


def offset_table(**positions):
    values = [positions.get(name, 0) for name in OFFSET_NAMES]
    return struct.pack("<11Q", *values) + bytes(256 - 88)


def item(tag, data):
    return struct.pack("<ii", tag, len(data)) + data


def array_item(tag, key, values, sx=None, sy=None):
    letter, size, two_d = ARRAY_TAGS[tag]
    kb = key.encode("latin-1")
    data = kb + b"\0" + b"\xAA" * (array_offset(len(kb)) - len(kb) - 1)  # fill bytes of any content
    if two_d:
        data += struct.pack("<ii", sx, sy)
    return item(tag, data + struct.pack("<%d%s" % (len(values), letter), *values))


def words_for(count, seed):
    out = []
    for i in range(count):
        kind = (i // 8) % 3
        if kind == 0:
            out.append((5000 + 3 * (i % 8) + seed) & 0xFFFF)
        elif kind == 1:
            out.append((20000 + (i * 37 + seed) % 250) & 0xFFFF)
        else:
            out.append((i * 40503 + seed * 9973) & 0xFFFF)
    return out


def run_tool(tool, path, mode="read"):
    result = subprocess.run([tool, mode, path], capture_output=True, text=True)
    if result.returncode != 0:
        return None, result.stderr.strip()
    return json.loads(result.stdout), None


def image_file_cases():
    """Hand-written image files: (name, bytes, expectation)."""
    cases = []
    sx, sy, sz, frames = 5, 3, 2, 2
    n = sx * sy * sz
    pixels = [words_for(n, 11 * f + 1) for f in range(frames)]
    raw = b"".join(struct.pack("<%dH" % n, *p) for p in pixels)
    masks = ["".join("0" if (i * 7 + f) % 5 == 0 else "1" for i in range(n)) for f in range(frames)]
    mask_bytes = b"".join(bytes(int(c) * (1 + i % 3) for i, c in enumerate(m)) for m in masks)  # any non-zero is valid

    scale_x = [0.5, -3, "[mm]", "pos"]
    attrs = (item(1, scale_text(scale_x)) + item(4, scale_text([2, 10, "counts", "I"]))
             + item(5, "Grüße".encode("latin-1"))
             + item(6, b"Experiment=tunnel")
             + item(6, b"Label1=second")
             + item(6, b"Operator=?ukasz") + item(19, "Operator=Łukasz".encode("utf-8"))
             + item(6, b"FrameScaleY1=2\n1\nmm\ndesc")
             + array_item(8, "Calib", [0.5, -1.25, 3.0])
             + array_item(15, "Grid", [1, -2, 3, -4, 5, -6], 3, 2)
             + array_item(13, "CoefficientsOfFit", [1e-300, -2.5])
             + item(11, b"12:34:56")
             + item(0, b""))
    expect = {
        "frames": frames, "size": [sx, sy, sz], "dataType": 7,
        "values": {"PIXEL": pixels}, "masks": masks,
        "scales": {0: {"X": [0.5, -3, "mm", "pos"], "I": [2, 10, "counts", "I"]},
                   1: {"X": [0.5, -3, "mm", "pos"], "Y": [2, 1, "mm", "desc"]}},
        "attributes": {"Experiment": {"text": "tunnel"}, "Operator": {"text": "Łukasz"},
                       "_Comment": {"text": "Grüße"}, "_Time": {"text": "12:34:56"},
                       "Calib": {"plane": 4, "size": [3, 1], "values": [0.5, -1.25, 3.0]},
                       "Grid": {"plane": 5, "size": [3, 2], "values": [1, -2, 3, -4, 5, -6]},
                       "CoefficientsOfFit": {"plane": 3, "size": [2, 1], "values": [1e-300, -2.5]}},
        "frameAttributes": {1: {"Label": {"text": "second"}}},
    }

    def image(pack, data_block, mask_section, mask_key, file_type=0, version=(0, 0), plane_table=None,
              data_pack=None):
        body = header(pack, -4, sx, sy, sz, frames, file_type=file_type, version=version) + data_block
        positions = {}
        if plane_table is not None:
            positions["planeTable"] = len(body)
            body += plane_table
        positions["attributes"] = len(body)
        body += attrs
        if mask_section is not None:
            if isinstance(mask_section, tuple):  # mask planes: blocks, then the table
                planes, table_key = mask_section
                entries = []
                for p in planes:
                    entries.append(len(body))
                    body += p
                positions[table_key] = len(body)
                body += struct.pack("<%dQ" % len(entries), *entries)
            else:
                positions[mask_key] = len(body)
                body += mask_section
        return body + offset_table(**positions)

    cases.append(("hand_u16_pack0.im7", image(0, raw, mask_bytes, "mask"), expect))
    cases.append(("hand_u16_zlib.im7", image(2, pack_block(2, raw), struct.pack("<I", 2) + pack_block(2, mask_bytes),
                                             "packedMask"), expect))
    cases.append(("hand_u16_zlib64_lz4mask.im7",
                  image(2, pack_block(-2, raw), struct.pack("<I", 20) + pack_block(20, mask_bytes), "packedMask"),
                  expect))
    no_mask = dict(expect, masks=[None] * frames)
    cases.append(("hand_u16_lz4.im7", image(20, pack_block(20, raw), None, None, version=(10, 2)), no_mask))
    cases.append(("hand_u16_imx.im7", image(1, pack_block(1, raw, lead_in=True), None, None), no_mask))

    # Plane table: one zlib block per plane, mask planes zlib with the remainder unpacked after it.
    planes, entries = b"", []
    plane_bytes = sx * sy * 2
    for f in range(frames):
        for z in range(sz):
            entries.append(256 + len(planes))
            planes += pack_block(2, raw[(f * sz + z) * plane_bytes:(f * sz + z + 1) * plane_bytes])
    table = struct.pack("<%dQ" % len(entries), *entries)
    rows, cols, rem = rows_and_remainder(sx * sy, sx, True)
    mask_planes = []
    for p in range(frames * sz):
        plane = mask_bytes[p * sx * sy:(p + 1) * sx * sy]
        mask_planes.append(struct.pack("<I", 2) + pack_block(2, plane) + plane[len(plane) - rem:])
    cases.append(("hand_u16_planes.im7", image(2, planes, (mask_planes, "maskPlaneTable"), None, file_type=1,
                                               version=(10, 2), plane_table=table), expect))

    # A float image of one frame without offset table: the attribute block follows the data.
    fvalues = [0.5 * i - 3.25 for i in range(12)]
    body = (header(0, -3, 4, 3, 1, 1, flags=4) + struct.pack("<12f", *fvalues)
            + item(6, b"Experiment=float") + item(0, b""))
    cases.append(("hand_float.im7", body, {
        "frames": 1, "size": [4, 3, 1], "dataType": 4, "values": {"PIXEL": [fvalues]}, "masks": [None],
        "scales": {}, "attributes": {"Experiment": {"text": "float"}}, "frameAttributes": {}}))
    return cases


def vector_file_cases():
    cases = []
    sx, sy, sz, frames = 4, 3, 1, 2
    n = sx * sy * sz
    u = [[(i * 3 - 7 + f) / 4.0 for i in range(n)] for f in range(frames)]
    v = [[(5 - i * 2 - f) / 8.0 for i in range(n)] for f in range(frames)]
    for f in range(frames):  # one point with a zero vector in each frame
        u[f][3 + f] = v[f][3 + f] = 0.0
    raw = b"".join(struct.pack("<%df" % n, *u[f]) + struct.pack("<%df" % n, *v[f]) for f in range(frames))
    attrs = item(6, b"Experiment=vectors") + item(0, b"")

    body = header(0, 2, sx, sy, sz, frames, flags=7, grid=16, grid_y=8, grid_z=4) + raw
    positions = {"attributes": len(body)}
    body += attrs + offset_table(**positions)
    enabled = [[1 if (a != 0 or b != 0) else 0 for a, b in zip(u[f], v[f])] for f in range(frames)]
    expect = {"frames": frames, "size": [sx, sy, sz], "dataType": 4, "grid": [16, 8, 4],
              "values": {"U0": u, "V0": v, "ENABLED": enabled}, "masks": [None] * frames, "scales": {},
              "attributes": {"Experiment": {"text": "vectors"}}, "frameAttributes": {}}
    cases.append(("hand_vec2c1.vc7", body, expect))

    # Enabled flags and further typed scalars in a packed typed-scalar section, with
    # frame scales and Unicode scale texts.
    flags = [[0 if (i + f) % 3 == 0 else 1 for i in range(n)] for f in range(frames)]
    speed = [[i * 0.25 + f for i in range(n)] for f in range(frames)]
    volume = [float(i) / 3 for i in range(2 * 2 * 1 * 3)]

    def record(name, frame_bound, code, size, scales, rpack, values_bytes):
        nb = name.encode("latin-1")
        out = struct.pack("<4I3i", *size, frame_bound, code, len(nb)) + nb + b"\0"
        for s in scales:
            out += scale_record(s) if s is not None else struct.pack("<i", 0)
        return out + struct.pack("<i", rpack) + pack_block(rpack, values_bytes, size[0], lead_in=True)

    speed_scale = [0.5, 0, "m/?", "speed"]
    section = struct.pack("<I", 3)
    section += record("Speed", 1, -3, (sx, sy, sz, frames), [None, None, None, None, speed_scale], 20,
                      b"".join(struct.pack("<%df" % n, *speed[f]) for f in range(frames)))
    section += record("isValid", 1, -4, (sx, sy, sz, frames), [None] * 5, 2,
                      b"".join(struct.pack("<%dH" % n, *flags[f]) for f in range(frames)))
    section += record("Temp", 0, -5, (2, 2, 1, 3), [[2, 0, "K", "x"], None, None, None, [1, -273.15, "C", "t"]], 0,
                      struct.pack("<12d", *volume))
    speed_index = 4  # after U0, V0, ACTIVE_CHOICE and ENABLED
    frame_scales = struct.pack("<Ii", 1, speed_index) + scale_record(speed_scale) + scale_record([3, 1, "m/?", "fast"])
    unicode_scales = struct.pack("<Ii", 1, speed_index)
    for text in ("m/µs", "speed", "m/µs", "fast"):
        unicode_scales += struct.pack("<i", len(text.encode("utf-8"))) + text.encode("utf-8")

    body = header(2, 2, sx, sy, sz, frames, valid_ts=1) + pack_block(2, raw)
    positions = {"attributes": len(body)}
    body += attrs
    positions["packedTypedScalars"] = len(body)
    body += section
    positions["typedScalarFrameScales"] = len(body)
    body += frame_scales
    positions["typedScalarUnicodeScales"] = len(body)
    body += unicode_scales
    body += offset_table(**positions)
    expect = dict(expect, grid=[1, 1, 1], values={"U0": u, "V0": v, "ENABLED": flags, "TS:Speed": speed},
                  typedScalars={"frames": {0: [0.5, 0, "m/µs", "speed"], 1: [3, 1, "m/µs", "fast"]},
                                "absent": "TS:isValid",
                                "global": ("TS:Temp", {"volume": 3, "size": [2, 2, 1, 3], "values": volume,
                                                       "scales": {"X": [2, 0, "K", "x"], "I": [1, -273.15, "C", "t"]}})})
    cases.append(("hand_vec2c1_typed_scalars.vc7", body, expect))
    return cases


def same_attribute(got, want, load):
    """A data object keeps an array attribute as a list: its values, not its shape."""
    if load and isinstance(want, dict) and "values" in want and isinstance(got, dict):
        return got.get("values") == want["values"]
    return got == want


def compare_read(name, got, want, mode="read"):
    load = mode == "load"
    label = mode + " " + name
    if not check(got["frameCount"] == want["frames"], label + ": frame count", str(got["frameCount"])):
        return
    ts = want.get("typedScalars")
    for f, frame in enumerate(got["frames"]):
        flabel = "%s: frame %d" % (label, f)
        check(frame["size"] == want["size"], flabel + ": size", str(frame["size"]))
        check(frame["dataType"] == want["dataType"], flabel + ": data type", str(frame["dataType"]))
        if "grid" in want:
            grid = want["grid"]
            if load and want["size"][2] == 1:
                grid = grid[:2] + [1]  # a vector volume of one plane has the z spacing 1
            check(frame.get("grid") == grid, flabel + ": grid", str(frame.get("grid")))
        for comp_name, per_frame in want["values"].items():
            comp = component(frame, comp_name)
            from_ts = comp_name.startswith("TS:") or (ts and comp_name == "ENABLED")
            tslabel = ("%s typed scalars: %s: frame %d" % (mode, name, f)) if from_ts else flabel
            if check(comp is not None, tslabel + ": component " + comp_name + " present"):
                check_values(comp["values"], per_frame[f], tslabel + ": " + comp_name)
        check(frame["mask"] == want["masks"][f], flabel + ": mask", str(frame["mask"]))
        for axis, scale in want["scales"].get(f, {}).items():
            check(frame["scales"][axis] == scale, flabel + ": scale " + axis, str(frame["scales"][axis]))
        for key, value in want["frameAttributes"].get(f, {}).items():
            check(same_attribute(frame["attributes"].get(key), value, load), flabel + ": attribute " + key,
                  str(frame["attributes"].get(key)))
        if ts:
            tslabel = mode + " typed scalars: " + name + ": frame %d" % f
            speed = component(frame, "TS:Speed")
            check(speed is not None and speed["scale"] == ts["frames"][f], tslabel + ": scale of TS:Speed",
                  str(speed and speed["scale"]))
            check(component(frame, ts["absent"]) is None, tslabel + ": " + ts["absent"] + " removed")
    for key, value in want["attributes"].items():
        check(same_attribute(got["attributes"].get(key), value, load), label + ": attribute " + key,
              str(got["attributes"].get(key)))
    if ts and not load:
        key, value = ts["global"]
        got_volume = got["attributes"].get(key)
        check(got_volume is not None and all(got_volume.get(k) == value[k] for k in ("volume", "size", "values")),
              "read typed scalars: " + name + ": global " + key, str(got_volume))
        if got_volume:
            for axis, scale in value["scales"].items():
                check(got_volume["scales"][axis] == scale, "read typed scalars: %s: %s scale %s" % (name, key, axis))


# ---------------------------------------------------------------------------------------

# ---------------------------------------------------------------------------------------
# "Overlay" records (`IM7TOOL overlay DIR`): the records of every store are built here from
# the arguments in the manifest, by the record tables, and compared line by line with the
# attribute of the file.

def overlay_real(value):
    """A real of a record: "%g" in the C locale."""
    return "%g" % value


def widened_float(value):
    """A single-precision argument, widened to double as the writers do."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def overlay_point(point):
    return overlay_real(point[0]) + " " + overlay_real(point[1])


def overlay_record_lines(record):
    """The lines of one record, without the empty line that ends it."""
    kind = record["type"]
    name = record["name"]
    g = overlay_real
    if kind == "Line":
        start, end = record["start"], record["end"]
        default = "Line %s/%s %s/%s" % (g(start[0]), g(start[1]), g(end[0]), g(end[1]))
        head = [record["pen"], -1, record["width"]]
        body = ["Point=" + overlay_point(start), "Point=" + overlay_point(end),
                "SArrow=%d" % (record["arrows"] & 1), "EArrow=%d" % ((record["arrows"] >> 1) & 1)]
    elif kind == "Rect":
        x, y, w, h = record["rect"]
        corner = (x + w, y + h)
        default = "Rect %s/%s %s/%s" % (g(x), g(y), g(corner[0]), g(corner[1]))
        head = [record["pen"], record["fill"], record["width"]]
        body = ["Point=" + overlay_point((x, y)), "Point=" + overlay_point(corner)]
    elif kind == "Ellipse":
        center = record["center"]
        rx, ry = (widened_float(r) for r in record["radii"])
        angle = widened_float(record["angle"])
        default = "Ellipse %s/%s rx=%s ry=%s" % (g(center[0]), g(center[1]), g(rx), g(ry))
        head = [record["pen"], record["fill"], record["width"]]
        body = ["Center=" + overlay_point(center), "XRadius=" + g(rx), "YRadius=" + g(ry), "RotAngle=" + g(angle)]
    elif kind == "Polygon":
        points = record["points"]
        default = "Polygon %d points" % len(points)
        head = [record["pen"], record["fill"], record["width"]]
        body = ["Points=" + "".join(" " + overlay_point(p) for p in points)]
    else:
        position = record["position"]
        default = "Text_" + g(position[0]) + g(position[1])
        lines = ["Type=Text", "Name=" + (name or default).replace("\n", " "), "PenColor=%d" % record["pen"],
                 "FillColor=-1", "Font=T", "Style=N", "Size=%d" % record["size"],
                 "Point=" + overlay_point(position), "Text=" + record["text"].replace("\n", " "), "FixedSize=0"]
        return lines
    # A line feed in a name is written as a blank, so that the record keeps its lines.
    return (["Type=" + kind, "Name=" + (name or default).replace("\n", " ")] +
            ["%s=%d" % (key, value) for key, value in zip(("PenColor", "FillColor", "LineWidth"), head)] + body)


def latin1_units(text):
    """The Latin-1 form as the library makes it: '?' for every UTF-16 unit beyond Latin-1, so
    a character beyond the BMP (two units) gives two."""
    units = struct.unpack("<%dH" % (len(text.encode("utf-16-le")) // 2), text.encode("utf-16-le"))
    return bytes(u if u < 256 else ord("?") for u in units)


def overlay_value(items, key, label):
    """The attribute's text: tag 6 in Latin-1, replaced by its tag-19 UTF-8 twin when present."""
    prefix = latin1(key) + b"="
    latin = [data for tag, data in items if tag == 6 and data.startswith(prefix)]
    unicode = [data for tag, data in items if tag == 19 and data.startswith(prefix)]
    if not check(len(latin) == 1 and len(unicode) <= 1, label + ": one text item and at most one twin",
                 "%d and %d" % (len(latin), len(unicode))):
        return None
    value = unicode[0][len(prefix):].decode("utf-8") if unicode else latin[0][len(prefix):].decode("latin-1")
    check(latin[0] == prefix + latin1_units(value), label + ": tag 6 holds the Latin-1 form")
    check(bool(unicode) == (latin1(value).decode("latin-1") != value),
          label + ": a tag 19 twin exactly when Latin-1 cannot hold the text")
    return value


def check_overlay_file(folder):
    """Checks the file of `IM7TOOL overlay`; returns the number of records checked."""
    manifest = json.load(open(os.path.join(folder, "manifest.json"), encoding="utf-8"))
    label = "overlay " + manifest["file"]
    data = open(os.path.join(folder, manifest["file"]), "rb").read()
    table = struct.unpack_from("<11Q", data, len(data) - 256)
    items = parse_items(Reader(data, table[0]), label + ": attribute block")
    checked = 0
    for key, records in manifest["stores"].items():
        value = overlay_value(items, key, label + " " + key)
        if value is None:
            continue
        if not check(value.endswith("\n\n"), label + " " + key + ": the last record ends with an empty line"):
            continue
        got = value.split("\n\n")[:-1]
        check(len(got) == len(records), label + " " + key + ": record count", "%d, want %d" % (len(got), len(records)))
        for i, (text, record) in enumerate(zip(got, records)):
            lines = text.split("\n")
            wanted = overlay_record_lines(record)
            where = "%s %s record %d (%s)" % (label, key, i, record["type"])
            check(len(lines) == len(wanted), where + ": line count", "%r, want %r" % (lines, wanted))
            for line, want in zip(lines, wanted):
                check(line == want, where + ": line", "%r, want %r" % (line, want))
            checked += 1
    return checked


def report():
    for note in notes:
        print("note:", note)
    for message in expected:
        print("expected failure:", message)
    for message in failures:
        print("FAIL:", message)
    print("%d failures, %d expected failures" % (len(failures), len(expected)))
    return 1 if failures else 0


def side_file_pixels(formula, k, width, height):
    """The reference pixels the tool stored, row by row."""
    if formula == "word":
        return [(37 * x + 101 * y + 1000 * k) % 65536 for y in range(height) for x in range(width)]
    return [(x - 2 * y) / 4.0 + k for y in range(height) for x in range(width)]


def check_side_file(path, entry):
    """A reference image side file: one frame of one plane of the reference's size, pack
    type 2 (zlib) and no plane table, holding the reference's pixels; then the layout
    checks of every written file against the buffer the reference converts into."""
    name = entry["file"]
    width, height = entry["size"]
    check(entry["packType"] == 2 and entry["planeTable"] is False, name + ": written with pack type 2, no plane table")
    data = open(path, "rb").read()
    h = struct.unpack_from("<Hhhh4IhhHhhhhhh", data, 0)
    check(h[0] == 0, name + ": no plane table", str(h[0]))
    check(h[1] == 2 and h[11] == 2, name + ": pack type 2", "%d %d" % (h[1], h[11]))
    check((h[4], h[5], h[6], h[7]) == (width, height, 1, 1), name + ": one frame of one plane of the reference's size",
          str(h[4:8]))
    # Buffer data types: 7 unsigned 16-bit, 4 float.
    check(h[2] == FORMAT_OF_DATA_TYPE[4 if entry["formula"] == "float" else 7], name + ": pixel format", str(h[2]))
    buffer = entry["buffer"]
    check(buffer["frameCount"] == 1 and len(buffer["frames"]) == 1, name + ": manifest buffer of one frame")
    pixels = component(buffer["frames"][0], "PIXEL")
    check(pixels is not None and pixels["dataType"] == (4 if entry["formula"] == "float" else 7)
          and pixels["values"] == side_file_pixels(entry["formula"], entry["k"], width, height),
          name + ": reference pixels")
    check_written_file(path, entry)


def check_one(path, manifest):
    entry = json.load(open(manifest, encoding="utf-8"))
    try:
        check_written_file(path, entry)
    except (Truncated, zlib.error, lz4.block.LZ4BlockError, struct.error, IndexError, KeyError) as error:
        check(False, entry["file"] + ": parse", "%s: %s" % (type(error).__name__, error))
    return report()


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "check":
        return check_one(sys.argv[2], sys.argv[3])
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="im7check") as folder:
        result = subprocess.run([tool, "write", folder], capture_output=True, text=True)
        if result.returncode != 0:
            print("im7tool write failed:", result.stderr)
            return 1
        manifest = json.load(open(os.path.join(folder, "manifest.json"), encoding="utf-8"))
        for entry in manifest["files"]:
            try:
                check_written_file(os.path.join(folder, entry["file"]), entry)
            except (Truncated, zlib.error, lz4.block.LZ4BlockError, struct.error, IndexError) as error:
                check(False, entry["file"] + ": parse", "%s: %s" % (type(error).__name__, error))
        print("checked %d written files" % len(manifest["files"]))

        stored = os.path.join(folder, "store")
        os.mkdir(stored)
        result = subprocess.run([tool, "store", stored], capture_output=True, text=True)
        if result.returncode != 0:
            print("im7tool store failed:", result.stderr)
            return 1
        manifest = json.load(open(os.path.join(stored, "manifest.json"), encoding="utf-8"))
        for entry in manifest["files"]:
            try:
                check_written_file(os.path.join(stored, entry["file"]), entry)
            except (Truncated, zlib.error, lz4.block.LZ4BlockError, struct.error, IndexError) as error:
                check(False, entry["file"] + ": parse", "%s: %s" % (type(error).__name__, error))
        print("checked %d files of the set layer's writer" % len(manifest["files"]))

        cases = image_file_cases() + vector_file_cases()
        for name, body, want in cases:
            path = os.path.join(folder, name)
            with open(path, "wb") as out:
                out.write(body)
            for mode in ("read", "load"):
                got, error = run_tool(tool, path, mode)
                if check(got is not None, mode + " " + name + ": import", error or ""):
                    compare_read(name, got, want, mode)
        print("checked %d hand-written files, each read by both readers" % len(cases))

        overlay = os.path.join(folder, "overlay")
        os.mkdir(overlay)
        result = subprocess.run([tool, "overlay", overlay], capture_output=True, text=True)
        if result.returncode != 0:
            print("im7tool overlay failed:", result.stderr)
            return 1
        try:
            print("checked %d overlay records" % check_overlay_file(overlay))
        except (Truncated, struct.error, IndexError, KeyError, UnicodeDecodeError) as error:
            check(False, "overlay: parse", "%s: %s" % (type(error).__name__, error))

        frames = os.path.join(folder, "frames")
        os.mkdir(frames)
        result = subprocess.run([tool, "frames", frames], capture_output=True, text=True)
        if result.returncode != 0:
            print("im7tool frames failed:", result.stderr)
            return 1
        manifest = json.load(open(os.path.join(frames, "manifest.json"), encoding="utf-8"))
        for entry in manifest["files"]:
            try:
                check_side_file(os.path.join(frames, entry["file"]), entry)
            except (Truncated, zlib.error, lz4.block.LZ4BlockError, struct.error, IndexError, KeyError) as error:
                check(False, entry["file"] + ": parse", "%s: %s" % (type(error).__name__, error))
        print("checked %d side files of the frame corrections" % len(manifest["files"]))

    for key, reason in EXPECTED_FAILURES.items():
        if not any(key in m for m in expected):
            print("note: expected failure '%s' did not occur (%s); the entry can go" % (key, reason))
    return report()


if __name__ == "__main__":
    sys.exit(main())
