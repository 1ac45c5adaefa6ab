#!/usr/bin/python3
"""Independent check of particle-field set folders.

Usage: particlecheck.py PARTICLETOOL

First: `PARTICLETOOL write DIR` stores particle fields through the library (whole-field
stores with and without file-size limits, a delayed write in reverse order with a snapshot
never written, a set created and closed empty, and old-model sets with numbered snapshot
and track files) together with DIR/manifest.json, which describes each field. Every file
of every folder is built here from the manifest and the folder layout alone ("info.bin",
the snapshot, scalar, shape and position files of every file group, "tracks.bin" and its
continuation files, "scales.xml" and both attribute streams) and compared byte for byte,
or element by element for the XML file; the records are parsed with numpy dtypes of
explicit offsets for the messages. The current-model sets are then loaded back with
`PARTICLETOOL load` (eager and lazy) and must hold the manifest's field, with the scale
numbers as "scales.xml" keeps them (13 significant digits).

Second: sets are written here by hand (a current-model set with two file groups holding
its snapshots out of raw order, one with a snapshot never stored and a measurement box of
zero extent, and an old-model set with continuation files) and loaded with
`PARTICLETOOL load SET eager` and `... lazy`; the field it prints must hold what was
written.
"""

import json
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import numpy as np

failures = []


def check(condition, label, detail=""):
    if not condition:
        failures.append(label + (": " + detail if detail else ""))
    return condition


# ------------------------------------------------------------------------------------------
# Record layouts (little-endian, packed)

INFO2 = np.dtype({"names": ["version", "perBlock", "blocks", "scalars", "measurement", "calibration"],
                  "formats": ["<i4", "<u4", "<u4", "<u4", ("<f8", 6), ("<f8", 6)],
                  "offsets": [0, 4, 8, 12, 16, 64], "itemsize": 112})
INFO1 = np.dtype({"names": ["version", "count", "t0", "dt", "tracks", "volume"],
                  "formats": ["<i4", "<u4", "<f8", "<f8", "<u8", ("<f4", 6)],
                  "offsets": [0, 4, 8, 16, 24, 32], "itemsize": 56})
SNAPHEAD = np.dtype({"names": ["version", "count", "recordSize", "particleSize"],
                     "formats": ["<u4"] * 4, "offsets": [0, 4, 8, 12], "itemsize": 16})
SNAPREC = np.dtype({"names": ["count", "raw", "seconds", "picoseconds"],
                    "formats": ["<u4", "<u4", "<i8", "<u8"], "offsets": [0, 4, 8, 16], "itemsize": 24})
PARTICLE = np.dtype({"names": ["track", "x", "y", "z", "intensity", "previous", "next"],
                     "formats": ["<u8", "<f4", "<f4", "<f4", "<f4", "<u4", "<u4"],
                     "offsets": [0, 8, 12, 16, 20, 24, 28], "itemsize": 32})
POSITION = np.dtype({"names": ["stored", "group", "snapshot", "scalar", "shape", "count", "seconds",
                               "picoseconds"],
                     "formats": ["u1", "<u4", "<i8", "<i8", "<i8", "<u4", "<i8", "<u8"],
                     "offsets": [0, 1, 5, 13, 21, 29, 33, 41], "itemsize": 49})
TRACKHEAD = np.dtype({"names": ["version", "count", "recordSize"], "formats": ["<i4", "<u8", "<u4"],
                      "offsets": [0, 4, 12], "itemsize": 16})
TRACK2 = np.dtype({"names": ["first", "firstParticle", "count"], "formats": ["<u4"] * 3,
                   "offsets": [0, 4, 8], "itemsize": 12})
TRACK1 = np.dtype({"names": ["first", "index", "count", "x", "y", "z"],
                   "formats": ["<u4", "<u8", "<u4", ("<f4", 2), ("<f4", 2), ("<f4", 2)],
                   "offsets": [0, 4, 12, 16, 24, 32], "itemsize": 40})
SNAPREC1 = np.dtype({"names": ["count", "index", "time"], "formats": ["<u4", "<u4", "<f8"],
                     "offsets": [0, 4, 8], "itemsize": 16})
PARTICLE1 = np.dtype({"names": ["track", "x", "y", "z", "intensity"],
                      "formats": ["<u8", "<f4", "<f4", "<f4", "<f4"],
                      "offsets": [0, 8, 12, 16, 20], "itemsize": 24})

for dtype, size in ((INFO2, 112), (INFO1, 56), (SNAPHEAD, 16), (SNAPREC, 24), (PARTICLE, 32),
                    (POSITION, 49), (TRACKHEAD, 16), (TRACK2, 12), (TRACK1, 40), (SNAPREC1, 16),
                    (PARTICLE1, 24)):
    assert dtype.itemsize == size

NONE32 = 0xFFFFFFFF
NONE64 = 0xFFFFFFFFFFFFFFFF
DBL_MAX = sys.float_info.max
EMPTY_BOX = [DBL_MAX] * 3 + [-DBL_MAX] * 3
FLT_MAX = float(np.finfo(np.float32).max)


def record(dtype, **values):
    array = np.zeros(1, dtype=dtype)
    for name, value in values.items():
        array[0][name] = value
    return array.tobytes()


def none32(value):
    return NONE32 if value == -1 else value


def none64(value):
    return NONE64 if value == -1 else value


# ------------------------------------------------------------------------------------------
# Comparison of files


def read(path):
    with open(path, "rb") as f:
        return f.read()


def describe_difference(actual, expected, dtype, start):
    """The first record (of dtype, from byte `start`) whose fields differ."""
    if dtype is None:
        for i, (a, b) in enumerate(zip(actual, expected)):
            if a != b:
                return "first difference at byte %d (%02x, expected %02x)" % (i, a, b)
        return "length %d, expected %d" % (len(actual), len(expected))
    size = dtype.itemsize
    for i in range(start, min(len(actual), len(expected)) - size + 1, size):
        a = np.frombuffer(actual[i:i + size], dtype=dtype)[0]
        b = np.frombuffer(expected[i:i + size], dtype=dtype)[0]
        if a.tobytes() != b.tobytes():
            fields = [n for n in dtype.names if np.any(a[n] != b[n])]
            return "record at byte %d: %s" % (i, ", ".join("%s %s, expected %s" % (n, a[n], b[n]) for n in fields))
    return describe_difference(actual, expected, None, 0)


def compare_file(label, path, expected, dtype=None, start=0):
    if not check(os.path.exists(path), label, "missing " + path):
        return
    actual = read(path)
    check(actual == expected, label, describe_difference(actual, expected, dtype, start))


def box_values(box):
    return EMPTY_BOX if not box else box


# ------------------------------------------------------------------------------------------
# Attribute streams


def parse_attr(path):
    """Images of an attribute stream as lists of (type, name, data); checks the framing."""
    data = read(path)
    label = "attr " + os.path.basename(path)
    if not check(len(data) >= 1024 + 12 + 8 + 4, label, "too short: %d bytes" % len(data)):
        return None
    version = struct.unpack_from("<I", data, 0)[0]
    check(version == 1, label, "version %d" % version)
    check(data[4:1024] == bytes(1020), label, "header bytes 4 to 1023 not zero")
    pos = 1024
    images = [[]]
    starts = [1024]
    while True:
        if not check(pos + 12 <= len(data), label, "item head beyond the end at %d" % pos):
            return None
        kind, name_length, data_length = struct.unpack_from("<III", data, pos)
        if kind == 0:
            check(name_length == 0 and data_length == 0, label, "closing item with lengths")
            pos += 12
            break
        if kind == 0xFFFFFFFF:
            check(name_length == 0 and data_length == 0, label, "separator with lengths")
            pos += 12
            starts.append(pos)
            images.append([])
            continue
        check(kind in (1, 2, 3, 4, 5), label, "item type %d at %d" % (kind, pos))
        name = data[pos + 12:pos + 12 + name_length].decode("utf-8")
        value = data[pos + 12 + name_length:pos + 12 + name_length + data_length]
        pos += 12 + name_length + data_length
        images[-1].append((kind, name, value))
    k = len(starts)
    check(len(data) == pos + 8 * k + 4, label, "file length %d, expected %d" % (len(data), pos + 8 * k + 4))
    table = list(struct.unpack_from("<%dQ" % k, data, pos)) if len(data) >= pos + 8 * k else []
    check(table == starts, label, "image table %s, expected %s" % (table, starts))
    count = struct.unpack_from("<I", data, len(data) - 4)[0]
    check(count == k, label, "image count %d, expected %d" % (count, k))
    return images


ITEM_KINDS = {"text": 1, "word": 2, "int": 3, "float": 4, "double": 5}
ITEM_FORMATS = {"word": "<u2", "int": "<i4", "float": "<f4", "double": "<f8"}


def expected_items(attributes):
    """The items of a container, in ascending byte order of the names."""
    items = []
    for name in sorted(attributes, key=lambda n: n.encode("utf-8")):
        (kind, value), = attributes[name].items()
        if kind == "text":
            payload = value.encode("utf-8")
        else:
            payload = np.array(value, dtype=ITEM_FORMATS[kind]).tobytes()
        items.append((ITEM_KINDS[kind], name, payload))
    return items


def check_attr(label, path, images):
    parsed = parse_attr(path) if check(os.path.exists(path), label, "missing " + path) else None
    if parsed is None:
        return
    check(len(parsed) == len(images), label, "%d images, expected %d" % (len(parsed), len(images)))
    for j, (got, want) in enumerate(zip(parsed, images)):
        check(got == want, label, "image %d: %s, expected %s" % (j, got, want))


# ------------------------------------------------------------------------------------------
# scales.xml


def g13(value):
    return "%.13g" % value


def check_scales(label, path, scales, scalar_scales, scalar_names):
    if not check(os.path.exists(path), label, "missing " + path):
        return
    text = read(path).decode("utf-8")
    check(text.startswith("<?xml"), label, "no XML declaration")
    root = ET.fromstring(text)
    check(root.tag == "ParticleFieldScales", label, "root " + root.tag)
    expected = []
    for axis in "XYZI":
        expected.append(("Scale" + axis, scales[axis]))
    for s, scale in enumerate(scalar_scales):
        expected.append(("ScaleScalar%d" % s, scale))
    children = list(root)
    names = [c.tag for c in children]
    want_names = [e[0] for e in expected] + ["NameScalar%d" % s for s in range(len(scalar_names))]
    check(names == want_names, label, "elements %s, expected %s" % (names, want_names))
    for child, (tag, scale) in zip(children, expected):
        want = {"Factor": g13(scale["factor"]), "Offset": g13(scale["offset"]), "Unit": scale["unit"],
                "Description": scale["description"]}
        check(child.attrib == want, label, "%s attributes %s, expected %s" % (tag, child.attrib, want))
        check(list(child.attrib) == ["Factor", "Offset", "Unit", "Description"], label,
              "%s attribute order %s" % (tag, list(child.attrib)))
        check(len(child) == 0 and not (child.text or "").strip(), label, tag + " is not empty")
    for s, name in enumerate(scalar_names):
        element = root.find("NameScalar%d" % s)
        check(element is not None and element.attrib == {"Name": name}, label,
              "NameScalar%d %s, expected %s" % (s, None if element is None else element.attrib, name))


def check_names(label, path, expected):
    present = set(os.listdir(path)) if os.path.isdir(path) else set()
    check(present == expected, label, "files %s, expected %s" % (sorted(present), sorted(expected)))


def check_set_file(label, path):
    if not check(os.path.exists(path + ".set"), label, "missing .set file"):
        return
    text = read(path + ".set").decode("utf-8")
    check('SetIdentifier = "ParticleField"' in text, label, "no SetIdentifier line in " + repr(text))
    check("SetType = 32768" in text, label, "no SetType line in " + repr(text))


# ------------------------------------------------------------------------------------------
# Current-model sets


def snapshot_record(raw, snapshot):
    return record(SNAPREC, count=len(snapshot["particles"]), raw=raw, seconds=int(snapshot["seconds"]),
                  picoseconds=int(snapshot["picoseconds"]))


def particle_bytes(particles):
    array = np.zeros(len(particles), dtype=PARTICLE)
    for i, (track, x, y, z, intensity, previous, following) in enumerate(particles):
        array[i] = (none64(track), x, y, z, intensity, none32(previous), none32(following))
    return array.tobytes()


class Group:
    def __init__(self, scalars):
        self.snapshots = bytearray()
        self.scalars = [bytearray() for _ in range(scalars)]
        self.shapes = bytearray()
        self.count = 0


def layout_v2(field, order, max_size, header_count=None):
    """The files of a current-model set: groups and the position table, from the field and
    the order in which its snapshots were written."""
    blocks, per_block, scalars = field["blocks"], field["snapshotsPerBlock"], field["scalarCount"]
    n = blocks * per_block
    groups = [Group(scalars)]
    groups[0].snapshots += record(SNAPHEAD, version=1, count=n if header_count is None else header_count,
                                  recordSize=24, particleSize=32)
    positions = np.zeros(n, dtype=POSITION)
    for raw in order:
        snapshot = field["snapshots"][raw]
        count = len(snapshot["particles"])
        size = count * (32 + 4 * scalars)
        group = groups[-1]
        if max_size and group.count > 0 and len(group.snapshots) + size > max_size:
            groups.append(Group(scalars))
            group = groups[-1]
        positions[raw] = (1, len(groups) - 1, len(group.snapshots), len(group.scalars[0]) if scalars else 0,
                          len(group.shapes), count, int(snapshot["seconds"]), int(snapshot["picoseconds"]))
        group.count += 1
        group.snapshots += snapshot_record(raw, snapshot)
        if count == 0:
            continue
        group.snapshots += particle_bytes(snapshot["particles"])
        for s in range(scalars):
            group.scalars[s] += np.array(snapshot["scalars"][s], dtype="<f4").tobytes()
        group.shapes += bytes(2 * count)
    return groups, positions


def name(path, base, k, scalar=None):
    if scalar is not None:
        return "%s/scalars_%d.bin" % (path, scalar) if k == 0 else "%s/scalars_%d_%d.bin" % (path, scalar, k)
    return "%s/%s.bin" % (path, base) if k == 0 else "%s/%s_%d.bin" % (path, base, k)


def check_v2_set(entry, files=None):
    label = entry["name"]
    path = entry["path"]
    field = entry["field"]
    how = entry["write"]
    blocks, per_block, scalars = field["blocks"], field["snapshotsPerBlock"], field["scalarCount"]
    order = how.get("order", list(range(blocks * per_block)))
    groups, positions = layout_v2(field, order, int(how["maxFileSize"]))

    check_set_file(label, path)
    compare_file(label + " info.bin", path + "/info.bin",
                 record(INFO2, version=2, perBlock=per_block, blocks=blocks, scalars=scalars,
                        measurement=box_values(field["measurementVolume"]),
                        calibration=box_values(field["calibrationVolume"])), INFO2)
    for k, group in enumerate(groups):
        compare_file("%s snapshots group %d" % (label, k), name(path, "snapshots", k), bytes(group.snapshots))
        compare_file("%s shapes group %d" % (label, k), name(path, "shapes", k), bytes(group.shapes))
        for s in range(scalars):
            compare_file("%s scalar %d group %d" % (label, s, k), name(path, None, k, s), bytes(group.scalars[s]))
    k = len(groups)
    check(not os.path.exists(name(path, "snapshots", k)), label, "unexpected group %d" % k)
    for s in range(scalars, scalars + 2):
        check(not os.path.exists(name(path, None, 0, s)), label, "unexpected file of scalar %d" % s)
    compare_file(label + " snapshotpositions.bin", path + "/snapshotpositions.bin", positions.tobytes(), POSITION)
    expected_names = {"info.bin", "snapshotpositions.bin", "tracks.bin", "scales.xml", "attributes.attr",
                      "attributesblocks.attr"}
    for k in range(len(groups)):
        expected_names |= {os.path.basename(name(path, "snapshots", k)), os.path.basename(name(path, "shapes", k))}
        expected_names |= {os.path.basename(name(path, None, k, s)) for s in range(scalars)}
    check_names(label, path, expected_names)

    tracks = np.zeros(len(field["tracks"]), dtype=TRACK2)
    for i, (first, first_particle, count) in enumerate(field["tracks"]):
        tracks[i] = (first, none32(first_particle), count)
    compare_file(label + " tracks.bin", path + "/tracks.bin",
                 record(TRACKHEAD, version=2, count=len(tracks), recordSize=12) + tracks.tobytes(), TRACK2, 16)
    check(not os.path.exists(path + "/tracks_1.bin"), label, "numbered track file in a current-model set")

    check_scales(label + " scales.xml", path + "/scales.xml", field["scales"], field["scalarScales"],
                 field["scalarNames"])
    check_attr(label + " attributes.attr", path + "/attributes.attr", [expected_items(field["attributes"])])
    check_attr(label + " attributesblocks.attr", path + "/attributesblocks.attr",
               [expected_items(a) for a in field["blockAttributes"]] + [[]])

    # The records parsed back agree with the table too (a reader's view of the same bytes).
    table = np.frombuffer(read(path + "/snapshotpositions.bin"), dtype=POSITION) \
        if os.path.exists(path + "/snapshotpositions.bin") else []
    for raw, entry_ in enumerate(table):
        if entry_["stored"] != 1:
            continue
        data = read(name(path, "snapshots", int(entry_["group"])))
        rec = np.frombuffer(data, dtype=SNAPREC, count=1, offset=int(entry_["snapshot"]))[0]
        check(int(rec["raw"]) == raw and int(rec["count"]) == int(entry_["count"]), label,
              "snapshot record at %d names raw %d with %d particles" % (entry_["snapshot"], rec["raw"], rec["count"]))


# ------------------------------------------------------------------------------------------
# Old-model sets


def layout_v1(field, max_size):
    count = field["snapshotCount"]
    files = [bytearray(record(SNAPHEAD, version=0, count=count, recordSize=16, particleSize=24))]
    in_file = 0
    for snapshot in field["snapshots"]:
        n = len(snapshot["particles"])
        if max_size and in_file > 0 and len(files[-1]) + 24 * n > max_size:
            files.append(bytearray())
            in_file = 0
        in_file += 1
        files[-1] += record(SNAPREC1, count=n, index=snapshot["index"], time=snapshot["time"])
        array = np.zeros(n, dtype=PARTICLE1)
        for i, (track, x, y, z, intensity) in enumerate(snapshot["particles"]):
            array[i] = (track, x, y, z, intensity)
        files[-1] += array.tobytes()
    tracks = [bytearray(record(TRACKHEAD, version=1, count=len(field["tracks"]), recordSize=40))]
    in_file = 0
    for track in field["tracks"]:
        n = len(track["positions"])
        if max_size and in_file > 0 and len(tracks[-1]) + 4 * n > max_size:
            tracks.append(bytearray())
            in_file = 0
        in_file += 1
        b = box_values(track["bounds"])
        tracks[-1] += record(TRACK1, first=track["first"], index=track["index"], count=n,
                             x=(min(b[0], b[3]), max(b[0], b[3])), y=(min(b[1], b[4]), max(b[1], b[4])),
                             z=(min(b[2], b[5]), max(b[2], b[5])))
        tracks[-1] += np.array(track["positions"], dtype="<u4").tobytes()
    return files, tracks


def check_v1_set(entry):
    label = entry["name"]
    path = entry["path"]
    field = entry["field"]
    files, tracks = layout_v1(field, int(entry["write"]["maxFileSize"]))
    check_set_file(label, path)
    volume = field["volume"] or [FLT_MAX] * 3 + [-FLT_MAX] * 3
    compare_file(label + " info.bin", path + "/info.bin",
                 record(INFO1, version=1, count=field["snapshotCount"], t0=field["t0"], dt=field["dt"],
                        tracks=len(field["tracks"]), volume=volume), INFO1)
    for k, data in enumerate(files):
        compare_file("%s snapshots file %d" % (label, k), name(path, "snapshots", k), bytes(data))
    check(not os.path.exists(name(path, "snapshots", len(files))), label, "unexpected snapshot file")
    for k, data in enumerate(tracks):
        compare_file("%s tracks file %d" % (label, k), name(path, "tracks", k), bytes(data))
    check(not os.path.exists(name(path, "tracks", len(tracks))), label, "unexpected track file")
    for absent in ("snapshotpositions.bin", "shapes.bin", "scalars_0.bin", "attributesblocks.attr"):
        check(not os.path.exists(path + "/" + absent), label, absent + " in an old-model set")
    check_scales(label + " scales.xml", path + "/scales.xml", field["scales"], [], [])
    expected_names = {"info.bin", "scales.xml", "attributes.attr"}
    expected_names |= {os.path.basename(name(path, "snapshots", k)) for k in range(len(files))}
    expected_names |= {os.path.basename(name(path, "tracks", k)) for k in range(len(tracks))}
    check_names(label, path, expected_names)
    check_attr(label + " attributes.attr", path + "/attributes.attr", [expected_items(field["attributes"])])


# ------------------------------------------------------------------------------------------
# Sets written here, loaded by the library


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def attr_stream(images):
    """An attribute stream: images of (name, kind, value) items, each ended by a separator
    except the last run."""
    out = bytearray(struct.pack("<I", 1) + bytes(1020))
    starts = [1024]
    for j, items in enumerate(images):
        for kind, item_name, payload in items:
            encoded = item_name.encode("utf-8")
            out += struct.pack("<III", kind, len(encoded), len(payload)) + encoded + payload
        if j + 1 < len(images):
            out += struct.pack("<III", 0xFFFFFFFF, 0, 0)
            starts.append(len(out))
    out += bytes(12)
    out += struct.pack("<%dQ" % len(starts), *starts) + struct.pack("<I", len(starts))
    return bytes(out)


def scales_xml(scales, scalar_scales, scalar_names):
    root = ET.Element("ParticleFieldScales")
    for tag, scale in [("Scale" + a, scales[a]) for a in "XYZI"] + \
            [("ScaleScalar%d" % s, sc) for s, sc in enumerate(scalar_scales)]:
        ET.SubElement(root, tag, {"Factor": repr(scale["factor"]), "Offset": repr(scale["offset"]),
                                  "Unit": scale["unit"], "Description": scale["description"]})
    for s, n in enumerate(scalar_names):
        ET.SubElement(root, "NameScalar%d" % s, {"Name": n})
    return b'<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(root, encoding="utf-8")


def set_file(path, title):
    write(path + ".set", ('#GROUP Sets\nSetIdentifier = "ParticleField";\nSetType = 32768;\nSetTitle = "%s";\n'
                          % title).encode("utf-8"))


SCALES = {"X": {"factor": 0.5, "offset": -1.25, "unit": "mm", "description": "x"},
          "Y": {"factor": 2.0, "offset": 0.0, "unit": "mm", "description": "y"},
          "Z": {"factor": 1.0, "offset": 3.0, "unit": "m", "description": "depth"},
          "I": {"factor": 1.0, "offset": 0.0, "unit": "counts", "description": "intensity"}}


def hand_v2(path, field, placement, boxes):
    """Writes a current-model set. `placement` lists (raw, group) in file order; raw indices
    not listed are never stored."""
    os.makedirs(path)
    set_file(path, os.path.basename(path))
    blocks, per_block, scalars = field["blocks"], field["snapshotsPerBlock"], field["scalarCount"]
    n = blocks * per_block
    write(path + "/info.bin", record(INFO2, version=2, perBlock=per_block, blocks=blocks, scalars=scalars,
                                     measurement=boxes[0], calibration=boxes[1]))
    groups = {}
    positions = np.zeros(n, dtype=POSITION)
    for raw, k in placement:
        if k not in groups:
            groups[k] = Group(scalars)
            if k == 0:
                groups[k].snapshots += record(SNAPHEAD, version=1, count=n, recordSize=24, particleSize=32)
        group = groups[k]
        snapshot = field["snapshots"][raw]
        count = len(snapshot["particles"])
        positions[raw] = (1, k, len(group.snapshots), len(group.scalars[0]) if scalars else 0, len(group.shapes),
                          count, snapshot["seconds"], snapshot["picoseconds"])
        group.snapshots += snapshot_record(raw, snapshot)
        if count:
            group.snapshots += particle_bytes(snapshot["particles"])
            for s in range(scalars):
                group.scalars[s] += np.array(snapshot["scalars"][s], dtype="<f4").tobytes()
            group.shapes += bytes(2 * count)
    for k, group in groups.items():
        write(name(path, "snapshots", k), bytes(group.snapshots))
        write(name(path, "shapes", k), bytes(group.shapes))
        for s in range(scalars):
            write(name(path, None, k, s), bytes(group.scalars[s]))
    write(path + "/snapshotpositions.bin", positions.tobytes())
    tracks = np.zeros(len(field["tracks"]), dtype=TRACK2)
    for i, (first, first_particle, count) in enumerate(field["tracks"]):
        tracks[i] = (first, none32(first_particle), count)
    write(path + "/tracks.bin", record(TRACKHEAD, version=2, count=len(tracks), recordSize=12) + tracks.tobytes())
    write(path + "/scales.xml", scales_xml(field["scales"], field["scalarScales"], field["fileScalarNames"]))
    write(path + "/attributes.attr", attr_stream([expected_items(field["attributes"])]))
    write(path + "/attributesblocks.attr",
          attr_stream([expected_items(a) for a in field["blockAttributes"]] + [[]]))


def hand_v2_groups(path):
    """Two blocks of two snapshots with one scalar: group 0 holds raw 3 and raw 0, group 1
    raw 1 and raw 2; two tracks; the scalar named "Particle diameter" in the file."""
    field = {
        "blocks": 2, "snapshotsPerBlock": 2, "scalarCount": 1,
        "scalarNames": ["Diameter"], "fileScalarNames": ["Particle diameter"],
        "scalarScales": [{"factor": 0.25, "offset": 1.0, "unit": "um", "description": "size"}],
        "scales": SCALES,
        "snapshots": [
            {"seconds": 1000, "picoseconds": 5, "scalars": [[1.5, 2.5]],
             "particles": [[0, 1.0, 2.0, 3.0, 4.0, -1, 0], [-1, -5.5, 6.25, 7.0, 8.0, -1, -1]]},
            {"seconds": 1000, "picoseconds": 500000000000, "scalars": [[3.5]],
             "particles": [[0, 1.5, 2.5, 3.5, 4.5, 0, -1]]},
            {"seconds": 1001, "picoseconds": 0, "scalars": [[]], "particles": []},
            {"seconds": 1001, "picoseconds": 250000000000, "scalars": [[9.0, 10.0, 11.0]],
             "particles": [[-1, 0.5, 0.5, 0.5, 1.0, -1, -1], [-1, 1.5, 1.5, 1.5, 2.0, -1, -1],
                           [1, 2.5, 2.5, 2.5, 3.0, -1, -1]]},
        ],
        "tracks": [[0, 0, 2], [3, 2, 1]],
        "attributes": {"Operator": {"text": "hand"}, "Gains": {"float": [0.5, -1.0]},
                       "Levels": {"word": [3, 65535]}},
        "blockAttributes": [{"Note": {"text": "first"}}, {"Note": {"text": "second"}}],
    }
    boxes = ([-1.0, -2.0, -3.0, 4.0, 5.0, 6.0], [-10.0, -20.0, -30.0, 40.0, 50.0, 60.0])
    hand_v2(path, field, [(3, 0), (0, 0), (1, 1), (2, 1)], boxes)
    field["measurementVolume"], field["calibrationVolume"] = list(boxes[0]), list(boxes[1])
    return field


def hand_v2_unstored(path):
    """Three blocks of one snapshot, no scalars, raw 1 never stored; a measurement box of
    zero extent and an empty calibration box, so both become the particle bounds."""
    field = {
        "blocks": 3, "snapshotsPerBlock": 1, "scalarCount": 0,
        "scalarNames": [], "fileScalarNames": [], "scalarScales": [], "scales": SCALES,
        "snapshots": [
            {"seconds": 7, "picoseconds": 1, "scalars": [],
             "particles": [[-1, 1.0, -4.0, 2.0, 1.0, -1, -1], [-1, 3.0, 0.5, -2.0, 1.0, -1, -1]]},
            {"seconds": 0, "picoseconds": 0, "scalars": [], "particles": []},
            {"seconds": 9, "picoseconds": 2, "scalars": [], "particles": [[-1, -6.0, 8.0, 0.25, 1.0, -1, -1]]},
        ],
        "tracks": [],
        "attributes": {"Operator": {"text": "hand"}},
        "blockAttributes": [{}, {}, {}],
    }
    boxes = ([1.0, 1.0, 1.0, 1.0, 1.0, 1.0], EMPTY_BOX)
    hand_v2(path, field, [(0, 0), (2, 0)], boxes)
    bounds = [-6.0, -4.0, -2.0, 3.0, 8.0, 2.0]
    field["measurementVolume"], field["calibrationVolume"] = bounds, bounds
    return field


def hand_v1(path):
    """Three snapshots of the old model in two snapshot files, two tracks in "tracks.bin" and
    "tracks_1.bin", a particle whose track index is beyond the tracks."""
    os.makedirs(path)
    set_file(path, "old")
    t0, dt = 12.5, 0.5
    volume = [-1.0, -2.0, -3.0, 1.5, 2.5, 3.5]
    snapshots = [
        [(0, 1.0, 1.0, 1.0, 10.0)],
        [(1, 2.0, 2.0, 2.0, 20.0), (0, 1.25, 1.25, 1.25, 11.0)],
        [(0, 1.5, 1.5, 1.5, 12.0), (99, 9.0, 9.0, 9.0, 90.0)],
    ]
    tracks = [(0, [0, 1, 0], [1.0, 1.0, 1.0, 1.5, 1.5, 1.5]), (1, [0], [2.0, 2.0, 2.0, 2.0, 2.0, 2.0])]
    write(path + "/info.bin", record(INFO1, version=1, count=3, t0=t0, dt=dt, tracks=2, volume=volume))
    files = [bytearray(record(SNAPHEAD, version=0, count=3, recordSize=16, particleSize=24)), bytearray()]
    for i, particles in enumerate(snapshots):
        data = files[0 if i < 2 else 1]
        data += record(SNAPREC1, count=len(particles), index=i, time=t0 + i * dt)
        array = np.zeros(len(particles), dtype=PARTICLE1)
        for j, p in enumerate(particles):
            array[j] = p
        data += array.tobytes()
    write(path + "/snapshots.bin", bytes(files[0]))
    write(path + "/snapshots_1.bin", bytes(files[1]))
    track_files = [bytearray(record(TRACKHEAD, version=1, count=2, recordSize=40)), bytearray()]
    for i, (first, positions, b) in enumerate(tracks):
        track_files[i] += record(TRACK1, first=first, index=i, count=len(positions), x=(b[0], b[3]), y=(b[1], b[4]),
                                 z=(b[2], b[5]))
        track_files[i] += np.array(positions, dtype="<u4").tobytes()
    write(path + "/tracks.bin", bytes(track_files[0]))
    write(path + "/tracks_1.bin", bytes(track_files[1]))
    write(path + "/scales.xml", scales_xml(SCALES, [], []))
    write(path + "/attributes.attr", attr_stream([[(1, "Old note", b"hand written")]]))

    def particle(i, j, previous, following, track):
        _, x, y, z, intensity = snapshots[i][j]
        return [track, x, y, z, intensity, previous, following]

    return {
        "blocks": 3, "snapshotsPerBlock": 1, "scalarCount": 0, "scalarNames": [], "scalarScales": [],
        "scales": SCALES,
        "measurementVolume": volume, "calibrationVolume": volume,
        "snapshots": [
            {"seconds": 12, "picoseconds": 500000000000, "scalars": [], "particles": [particle(0, 0, -1, 1, 0)]},
            {"seconds": 13, "picoseconds": 0, "scalars": [],
             "particles": [particle(1, 0, -1, -1, 1), particle(1, 1, 0, 0, 0)]},
            {"seconds": 13, "picoseconds": 500000000000, "scalars": [],
             "particles": [particle(2, 0, 1, -1, 0), particle(2, 1, -1, -1, -1)]},
        ],
        "tracks": [[0, 0, 3], [1, 0, 1]],
        "attributes": {"Old note": {"text": "hand written"}},
        "blockAttributes": None,
    }


def f32(value):
    return float(np.float32(value))


def compare_loaded(label, loaded, field):
    for key in ("blocks", "snapshotsPerBlock", "scalarCount", "scalarNames"):
        check(loaded[key] == field[key], label, "%s %s, expected %s" % (key, loaded[key], field[key]))
    check(loaded["setSize"] == field["blocks"], label, "set size %s" % loaded["setSize"])
    def stored(scale):
        # "scales.xml" keeps 13 significant digits.
        return dict(scale, factor=float(g13(scale["factor"])), offset=float(g13(scale["offset"])))

    for axis in "XYZI":
        want = stored(field["scales"][axis])
        check(loaded["scales"][axis] == want, label, "scale %s %s, expected %s" % (axis, loaded["scales"][axis], want))
    want = [stored(scale) for scale in field["scalarScales"]]
    check(loaded["scalarScales"] == want, label, "scalar scales %s, expected %s" % (loaded["scalarScales"], want))
    for key in ("measurementVolume", "calibrationVolume"):
        want = [f32(v) if abs(v) < 1e300 else v for v in field[key]]
        check(loaded[key] == want, label, "%s %s, expected %s" % (key, loaded[key], want))
    check(len(loaded["snapshots"]) == len(field["snapshots"]), label, "snapshot count")
    for raw, (got, want) in enumerate(zip(loaded["snapshots"], field["snapshots"])):
        check((got["seconds"], got["picoseconds"]) == (want["seconds"], want["picoseconds"]), label,
              "snapshot %d time %s,%s expected %s,%s" % (raw, got["seconds"], got["picoseconds"], want["seconds"],
                                                         want["picoseconds"]))
        wanted = [[p[0]] + [f32(v) for v in p[1:5]] + p[5:] for p in want["particles"]]
        check(got["particles"] == wanted, label,
              "snapshot %d particles %s, expected %s" % (raw, got["particles"], wanted))
        scalars = [[f32(v) for v in values] for values in want["scalars"]]
        if want["particles"]:
            check(got["scalars"] == scalars, label, "snapshot %d scalars %s, expected %s" % (raw, got["scalars"],
                                                                                             scalars))
    check(loaded["tracks"] == field["tracks"], label, "tracks %s, expected %s" % (loaded["tracks"], field["tracks"]))
    for attr_name, value in field["attributes"].items():
        got = loaded["attributes"].get(attr_name)
        (kind, payload), = value.items()
        if kind in ("float",):
            payload = [f32(v) for v in payload]
        check(got == {kind: payload}, label, "attribute %s %s, expected %s" % (attr_name, got, {kind: payload}))
    if field["blockAttributes"] is not None:
        for b, attributes in enumerate(field["blockAttributes"]):
            for attr_name, value in attributes.items():
                got = loaded["blockAttributes"][b].get(attr_name)
                check(got == value, label, "block %d attribute %s %s, expected %s" % (b, attr_name, got, value))


def load(tool, path, mode):
    result = subprocess.run([tool, "load", path, mode], capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        failures.append("load %s %s: status %d, %s %s" % (path, mode, result.returncode, result.stdout.strip(),
                                                          result.stderr.strip()[-2000:]))
        return None
    return json.loads(result.stdout)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 64
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="particlecheck-") as tmp:
        env = dict(os.environ, HOME=tmp, TZ="UTC", LC_ALL="C")
        written = os.path.join(tmp, "written")
        result = subprocess.run([tool, "write", written], capture_output=True, text=True, env=env, timeout=300)
        if result.returncode != 0:
            failures.append("write: status %d, %s %s" % (result.returncode, result.stdout.strip(),
                                                         result.stderr.strip()[-2000:]))
        else:
            with open(os.path.join(written, "manifest.json")) as f:
                manifest = json.load(f)
            for entry in manifest["sets"]:
                if entry["field"]["version"] == 2:
                    check_v2_set(entry)
                else:
                    check_v1_set(entry)
            print("checked %d written sets" % len(manifest["sets"]))
            # The library reads its own current-model sets back as the manifest describes
            # them (the delayed set leaves one snapshot unwritten, which reads back empty).
            for entry in manifest["sets"]:
                if entry["field"]["version"] != 2:
                    continue
                field = entry["field"]
                if "order" in entry["write"]:
                    for raw, snapshot in enumerate(field["snapshots"]):
                        if raw not in entry["write"]["order"]:
                            snapshot.update(particles=[], seconds=0, picoseconds=0)
                for mode in ("eager", "lazy"):
                    loaded = load(tool, entry["path"], mode)
                    if loaded is not None:
                        compare_loaded("written %s %s" % (entry["name"], mode), loaded, field)

        hand = os.path.join(tmp, "hand")
        os.makedirs(hand)
        for set_name, maker in (("v2groups", hand_v2_groups), ("v2unstored", hand_v2_unstored), ("v1", hand_v1)):
            path = os.path.join(hand, set_name)
            field = maker(path)
            for mode in ("eager", "lazy"):
                loaded = load(tool, path, mode)
                if loaded is not None:
                    compare_loaded("hand %s %s" % (set_name, mode), loaded, field)
        print("loaded 3 sets written here, eager and lazy")

    for failure in failures:
        print("FAIL " + failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
