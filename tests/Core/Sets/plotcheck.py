#!/usr/bin/python3
"""Independent check of plot set folders (XY-plot, scatter-plot and 3D-object sets).

Usage: plotcheck.py PLOTTOOL

First: `PLOTTOOL write DIR` writes sets through the library together with DIR/manifest.json,
which lists every set (kind, path, version, title) and every item appended to it. Every
file of every folder is parsed here with numpy dtypes of explicit offsets, struct,
ElementTree and the attribute-stream parser of particlecheck.py, and compared with the
manifest: the ".set" file, the data file (header, records in append order, offset and
plot-count tables, zero padding), the attribute streams, the frame-scale files and the
preferred-units files; of 3D-object sets the configuration file, the object records of the
data files (encoded here from the manifest, split by the size limit), the transformation
records (relative ones computed here) and the attribute stream. Each set is then loaded back with `PLOTTOOL load KIND SET` and must
deliver what was appended.

Second: sets are written here by hand (XY versions 1 and 2, scatter versions 1 and 2, side
files missing for some positions, titles with a zero byte, a 3D-object set of two data files
with a shared record position) and loaded with `PLOTTOOL load`;
damaged data files must be refused with the reader's message.

Each set kind has one checker of written sets (CHECKS) and one maker of hand-written sets
(HAND); a new kind adds a function to each.
"""

import base64
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import particlecheck as attrfiles  # noqa: E402  (the attribute-stream parser and writer)

failures = attrfiles.failures


def check(condition, label, detail=""):
    if not condition:
        failures.append(label + (": " + detail if detail else ""))
    return condition


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


# ------------------------------------------------------------------------------------------
# Record layouts (little-endian, packed)

XY_HEADER = np.dtype({"names": ["version", "lists", "perList", "padding", "table"],
                      "formats": ["<u4", "<u4", "<u4", "<u4", "<u8"],
                      "offsets": [0, 4, 8, 12, 16], "itemsize": 24})
XY_POINT = np.dtype({"names": ["x", "y", "valid", "padding", "uncertainty"],
                     "formats": ["<f8", "<f8", "u1", ("u1", 7), "<f8"],
                     "offsets": [0, 8, 16, 17, 24], "itemsize": 32})
SCATTER_HEADER = np.dtype({"names": ["version", "plots", "perPlot", "coordinates", "table"],
                           "formats": ["<u4", "<u4", "<u4", "<u4", "<u8"],
                           "offsets": [0, 4, 8, 12, 16], "itemsize": 24})
COORDINATE = np.dtype({"names": ["value", "present", "padding"],
                       "formats": ["<f8", "u1", ("u1", 7)],
                       "offsets": [0, 8, 9], "itemsize": 16})

IDENTITY = {"factor": 1.0, "offset": 0.0, "unit": "", "description": ""}
SET_DEFAULTS = ["SetType", "SetGroups", "SetTime", "SetComments", "SetStart", "SetInc", "SetEnd",
                "SetSourceSet", "SetTitle", "SetViewCallback", "SetLoadCallback"]
# "Wed December 16 12:00:00 2026": the unformatted set time of the 3D-object set.
SET_TIME = re.compile(r"^[A-Z][a-z]{2} [A-Z][a-z]+ \d{1,2} \d\d:\d\d:\d\d \d{4}$")
ISO_TIME = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)?$")


# ------------------------------------------------------------------------------------------
# Files shared by the kinds


def check_set_file(label, path, identifier, title, time_pattern=ISO_TIME):
    if not check(os.path.exists(path + ".set"), label, "missing .set file"):
        return
    values = []
    for line in read(path + ".set").decode("utf-8").splitlines():
        match = re.match(r'^(\w+) = (.*);$', line)
        if match:
            values.append((match.group(1), match.group(2)))
    names = [n for n, _ in values]
    check(names == SET_DEFAULTS + ["SetIdentifier"], label, "parameters %s" % names)
    table = dict(values)
    check(table.get("SetType") == "32768", label, "SetType %r" % table.get("SetType"))
    check(table.get("SetIdentifier") == '"%s"' % identifier, label, "SetIdentifier %r" % table.get("SetIdentifier"))
    check(table.get("SetTitle") == '"%s"' % title, label, "SetTitle %r" % table.get("SetTitle"))
    time = table.get("SetTime", '""')[1:-1]
    check(time_pattern.match(time) is not None, label, "SetTime %r does not match %s" % (time, time_pattern.pattern))


def g13(value):
    return "%.13g" % value


def scale_attrib(scale):
    return {"Factor": g13(scale["factor"]), "Offset": g13(scale["offset"]), "Unit": scale["unit"],
            "Description": scale["description"]}


def check_scales_file(label, path, entries):
    """entries: (image, x, y, intensity) in file order."""
    if not check(os.path.exists(path), label, "missing " + path):
        return
    root = ET.parse(path).getroot()
    check(root.tag == "ScalesList", label, "root " + root.tag)
    got = list(root)
    check(len(got) == len(entries), label, "%d scale entries, expected %d" % (len(got), len(entries)))
    for element, (image, x, y, i) in zip(got, entries):
        check(element.tag == "Scales" and element.get("from") == str(image) and element.get("to") == str(image),
              label, "entry %s %s for image %d" % (element.tag, element.attrib, image))
        children = [(c.tag, c.attrib) for c in element]
        want = [("ScaleX", scale_attrib(x)), ("ScaleY", scale_attrib(y)), ("ScaleI", scale_attrib(i))]
        check(children == want, label, "image %d: %s, expected %s" % (image, children, want))


def check_units_file(label, path, entries):
    """entries: (index, id, label) of the elements, in order."""
    if not check(os.path.exists(path), label, "missing " + path):
        return
    root = ET.parse(path).getroot()
    check(root.tag == "Stream", label, "root " + root.tag)
    got = []
    for element in root.findall("PreferredUnits"):
        base = element.find("BaseUnit")
        got.append((int(element.get("Index")), element.get("Id"),
                    None if base is None else (base.get("ID"), base.get("Label"))))
    want = [(index, unit_id, (unit_id, unit_label)) for index, unit_id, unit_label in entries]
    check(got == want, label, "units %s, expected %s" % (got, want))


def check_attr(label, path, images):
    attrfiles.check_attr(label, path, [attrfiles.expected_items(image) for image in images])


def attr_file(path, images):
    write(path, attrfiles.attr_stream([attrfiles.expected_items(image) for image in images]))


def scales_file(path, entries):
    root = ET.Element("ScalesList")
    for image, x, y, i in entries:
        element = ET.SubElement(root, "Scales", {"from": str(image), "to": str(image)})
        for tag, scale in (("ScaleX", x), ("ScaleY", y), ("ScaleI", i)):
            ET.SubElement(element, tag, {"Factor": repr(scale["factor"]), "Offset": repr(scale["offset"]),
                                         "Unit": scale["unit"], "Description": scale["description"]})
    ET.ElementTree(root).write(path, encoding="utf-8", xml_declaration=True)


def units_file(path, entries):
    root = ET.Element("Stream")
    for index, unit_id, unit_label in entries:
        element = ET.SubElement(root, "PreferredUnits", {"Index": str(index), "Id": unit_id})
        ET.SubElement(element, "BaseUnit", {"ID": unit_id, "Label": unit_label, "FactorToBaseUnit": "1",
                                            "OffsetToBaseUnit": "0", "SortOrder": "0"})
        ET.SubElement(element, "Units", {"Count": "0"})
        ET.SubElement(element, "Filters", {"Count": "0"})
    ET.ElementTree(root).write(path, encoding="utf-8", xml_declaration=True)


def load(tool, kind, path):
    out = subprocess.run([tool, "load", kind, path], capture_output=True, check=False)
    if not check(out.returncode == 0, "load " + path, "exit %d: %s" % (out.returncode, out.stderr.decode())):
        return None
    return json.loads(out.stdout.decode("utf-8"))


def loaded_global(attributes, path, index, identifier):
    expected = dict(attributes)
    expected["LoadSet"] = {"text": path}
    expected["LoadSetIndex"] = {"text": str(index + 1)}
    expected["LoadSetType"] = {"text": identifier}
    return expected


def compare(label, got, want):
    check(got == want, label, "%s, expected %s" % (got, want))


# ------------------------------------------------------------------------------------------
# XY-plot sets

XY_ID = "SET_TYPE_ID_XY_PLOT"


def xy_record(plot):
    points = np.zeros(len(plot["points"]), dtype=XY_POINT)
    for n, (x, y, valid, uncertainty) in enumerate(plot["points"]):
        points[n]["x"], points[n]["y"], points[n]["valid"], points[n]["uncertainty"] = x, y, valid, uncertainty
    title = plot["title"].encode("utf-8") if isinstance(plot["title"], str) else plot["title"]
    return struct.pack("<I", len(plot["points"])) + points.tobytes() + struct.pack("<I", len(title)) + title


def xy_data_file(version, lists, per_list=0):
    body = bytearray()
    offsets, counts = [], []
    for plots in lists:
        offsets.append(24 + len(body))
        counts.append(len(plots))
        for plot in plots:
            body += xy_record(plot)
    table = 24 + len(body)
    head = np.zeros(1, dtype=XY_HEADER)
    head[0] = (version, len(lists), per_list, 0, table)
    tables = struct.pack("<%dQ" % len(offsets), *offsets)
    if version == 2:
        tables += struct.pack("<%dI" % len(counts), *counts)
    return head.tobytes() + bytes(body) + tables


def check_xy(entry):
    label = "written " + os.path.basename(entry["path"])
    path = entry["path"]
    lists = entry["lists"]
    check_set_file(label + " .set", path, XY_ID, entry["title"])

    version = entry["version"]
    per_list = len(lists[0]["plots"]) if version == 1 and lists else 0
    want = xy_data_file(version, [l["plots"] for l in lists], per_list)
    data = read(os.path.join(path, "data.xyplot"))
    head = np.frombuffer(data[:24], dtype=XY_HEADER)[0] if len(data) >= 24 else None
    if head is not None:
        check(int(head["version"]) == version and int(head["lists"]) == len(lists), label + " header",
              "%s" % (head,))
    check(data == want, label + " data.xyplot", "%d bytes differ from the %d expected" % (len(data), len(want)))

    positions = max([len(l["plots"]) for l in lists] + [0])
    names = {"data.xyplot"}
    if lists:
        names.add("attributes.attr")
        check_attr(label + " attributes.attr", os.path.join(path, "attributes.attr"),
                   [l["global"] for l in lists] + [{}])
    for k in range(positions):
        names |= {"attributes%d.attr" % k, "scales%d.scales" % k, "units%d.units" % k}
        first = min(i for i, l in enumerate(lists) if len(l["plots"]) > k)
        check_attr("%s attributes%d" % (label, k), os.path.join(path, "attributes%d.attr" % k),
                   [l["plots"][k]["attributes"] if len(l["plots"]) > k else {} for l in lists] + [{}])
        check_scales_file("%s scales%d" % (label, k), os.path.join(path, "scales%d.scales" % k),
                          [(i, l["plots"][k]["scaleX"], l["plots"][k]["scaleY"], IDENTITY)
                           for i, l in enumerate(lists) if len(l["plots"]) > k])
        check_units_file("%s units%d" % (label, k), os.path.join(path, "units%d.units" % k),
                         [(i, l["plots"][k]["units"]["id"], l["plots"][k]["units"]["label"])
                          for i, l in enumerate(lists) if i >= first and len(l["plots"]) > k])
    present = set(os.listdir(path))
    check(present == names, label, "files %s, expected %s" % (sorted(present), sorted(names)))


def expected_xy_load(path, lists, title):
    """lists: per list the global attributes and the plots as they must load."""
    out = []
    for i, (global_attributes, plots) in enumerate(lists):
        loaded = []
        for k, plot in enumerate(plots):
            loaded.append({"id": "AUTO_ID_%d" % k, "title": plot["title"], "points": plot["points"],
                           "scaleX": plot.get("scaleX", IDENTITY), "scaleY": plot.get("scaleY", IDENTITY),
                           "units": plot.get("units", {"id": "", "label": ""}),
                           "attributes": plot.get("attributes", {})})
        out.append({"global": loaded_global(global_attributes, path, i, XY_ID), "plots": loaded})
    return {"size": len(lists), "title": title, "lists": out, "factoryType": XY_ID}


def check_xy_load(tool, entry):
    label = "loaded " + os.path.basename(entry["path"])
    got = load(tool, "xy", entry["path"])
    title = entry["title"] or os.path.basename(entry["path"])
    want = expected_xy_load(entry["path"], [(l["global"], l["plots"]) for l in entry["lists"]], title)
    if got is not None:
        compare(label, got, want)


def hand_xy(tool, folder):
    """Version 1 and 2 sets written here; every one must load as written or be refused."""
    def plot(title, points, **extra):
        value = {"title": title, "points": points}
        value.update(extra)
        return value

    scale_a = {"factor": 0.25, "offset": -3.0, "unit": "s", "description": "time"}
    scale_b = {"factor": 4.0, "offset": 0.5, "unit": "V", "description": "Spannung ä"}
    for version in (1, 2):
        path = os.path.join(folder, "xy_hand_v%d" % version)
        os.makedirs(path)
        write(path + ".set", ('SetTitle = "hand %d";\nSetIdentifier = "%s";\n' % (version, XY_ID)).encode())
        lists = [[plot("a\u00e9", [[1.0, 2.0, True, 0.0], [3.0, -4.0, False, 0.5]]), plot("b", [])],
                 [plot("c", [[0.5, 0.25, True, 0.0]]), plot("d", [[9.0, 8.0, True, 1.5]] * 3)]]
        if version == 2:
            lists.append([plot("only", [[7.0, 7.0, True, 0.0]])])
        data = bytearray(xy_data_file(version, lists, 2 if version == 1 else 0))
        # A title with a zero byte and more text after it loads up to the zero byte.
        stored = [dict(p) for p in lists[0]]
        stored[1]["title"] = b"b\0xyz"
        data = bytearray(xy_data_file(version, [stored] + lists[1:], 2 if version == 1 else 0))
        write(os.path.join(path, "data.xyplot"), bytes(data))
        globals_ = [{"Hand": {"text": "list %d" % i}} for i in range(len(lists))]
        attr_file(os.path.join(path, "attributes.attr"), globals_)
        # Position 0 has all side files; position 1 only scales (attributes and units missing).
        attr_file(os.path.join(path, "attributes0.attr"), [{"N": {"text": "p0 l%d" % i}} for i in range(len(lists))])
        scales_file(os.path.join(path, "scales0.scales"), [(i, scale_a, scale_b, IDENTITY) for i in range(len(lists))])
        units_file(os.path.join(path, "units0.units"), [(i, "ms", "Millisekunde") for i in range(len(lists))])
        scales_file(os.path.join(path, "scales1.scales"), [(0, scale_b, scale_a, IDENTITY), (1, scale_b, scale_b,
                                                                                             IDENTITY)])
        expected = []
        for i, plots in enumerate(lists):
            loaded = []
            for k, p in enumerate(plots):
                p = dict(p)
                if k == 0:
                    p.update(attributes={"N": {"text": "p0 l%d" % i}}, scaleX=scale_a, scaleY=scale_b,
                             units={"id": "ms", "label": "Millisekunde"})
                else:
                    p.update(scaleX=scale_b, scaleY=scale_a if i == 0 else scale_b)
                loaded.append(p)
            expected.append((globals_[i], loaded))
        got = load(tool, "xy", path)
        if got is not None:
            compare("hand xy v%d" % version, got, expected_xy_load(path, expected, "hand %d" % version))

    # Damaged data files: every one must be refused with the reader's message, never crash.
    good = xy_data_file(2, [[plot("t", [[1.0, 1.0, True, 0.0]] * 2)]])
    cases = [
        ("version 3", struct.pack("<I", 3) + good[4:], "Can't read XYPlotSet of version 3"),
        ("list count beyond the table", good[:4] + struct.pack("<I", 0x7FFFFFFF) + good[8:], "Corrupt data."),
        ("table offset beyond the file", good[:16] + struct.pack("<Q", 1 << 40) + good[24:], "Corrupt data."),
        ("point count beyond the file", good[:24] + struct.pack("<I", 0x10000000) + good[28:], "Corrupt data."),
        ("plot count beyond the file", good[:-4] + struct.pack("<I", 0xFFFFFFFF), "Corrupt data."),
        ("list offset beyond the file", good[:-12] + struct.pack("<Q", 1 << 50) + good[-4:], "Corrupt data."),
        ("title length beyond the file",
         good[:24 + 4 + 64] + struct.pack("<I", 0x7FFFFFFF) + good[24 + 4 + 64 + 4:], "Corrupt data."),
        ("short header", good[:20], "Corrupt data."),
    ]
    for name, data, message in cases:
        path = os.path.join(folder, "xy_bad_" + re.sub(r"\W", "_", name))
        os.makedirs(path)
        write(path + ".set", ('SetIdentifier = "%s";\n' % XY_ID).encode())
        write(os.path.join(path, "data.xyplot"), data)
        got = load(tool, "xy", path)
        if got is not None:
            compare("hand xy " + name, got, {"error": message})


# ------------------------------------------------------------------------------------------
# Scatter-plot sets

SCATTER_ID = "SET_TYPE_ID_SCATTER_PLOT"


def scatter_points(points):
    out = bytearray()
    for values in points:
        coordinates = np.zeros(len(values), dtype=COORDINATE)
        for c, (value, present) in enumerate(values):
            coordinates[c]["value"], coordinates[c]["present"] = value, present
        out += struct.pack("<I", len(values)) + coordinates.tobytes()
    return bytes(out)


def scatter_data_file(version, plots):
    body = bytearray()
    offsets = []
    for points in plots:
        offsets.append(24 + len(body))
        if version == 2:
            body += struct.pack("<I", len(points))
        body += scatter_points(points)
    per_plot = len(plots[0]) if version == 1 and plots else 0
    coordinates = len(plots[0][0]) if version == 1 and plots and plots[0] else 0
    head = np.zeros(1, dtype=SCATTER_HEADER)
    head[0] = (version, len(plots), per_plot, coordinates, 24 + len(body))
    return head.tobytes() + bytes(body) + struct.pack("<%dQ" % len(offsets), *offsets)


def check_scatter(entry):
    label = "written " + os.path.basename(entry["path"])
    path = entry["path"]
    plots = entry["plots"]
    check_set_file(label + " .set", path, SCATTER_ID, entry["title"])
    want = scatter_data_file(entry["version"], [p["points"] for p in plots])
    data = read(os.path.join(path, "data.scatterplot"))
    check(data == want, label + " data.scatterplot", "%d bytes differ from the %d expected" % (len(data), len(want)))

    names = {"data.scatterplot"}
    if plots:
        names.add("attributes.attr")
        check_attr(label + " attributes.attr", os.path.join(path, "attributes.attr"),
                   [p["attributes"] for p in plots] + [{}])
    dimensions = [len(p["points"][0]) if p["points"] else 0 for p in plots]
    for d in range(max(dimensions + [0])):
        names.add("scales%d.scales" % d)
        entries = []
        for i, p in enumerate(plots):
            if dimensions[i] > d:
                title = p["titles"][d] if d < len(p["titles"]) else p["scales"][d]["description"]
                entries.append((i, p["scales"][d], IDENTITY, dict(IDENTITY, description=title)))
        check_scales_file("%s scales%d" % (label, d), os.path.join(path, "scales%d.scales" % d), entries)
    present = set(os.listdir(path))
    check(present == names, label, "files %s, expected %s" % (sorted(present), sorted(names)))


def expected_scatter_load(path, plots, title):
    out = []
    for i, p in enumerate(plots):
        out.append({"points": p["points"], "scales": p["scales"], "titles": p["titles"],
                    "attributes": loaded_global(p["attributes"], path, i, SCATTER_ID)})
    return {"size": len(plots), "title": title, "plots": out, "factoryType": SCATTER_ID}


def check_scatter_load(tool, entry):
    label = "loaded " + os.path.basename(entry["path"])
    got = load(tool, "scatter", entry["path"])
    title = entry["title"] or os.path.basename(entry["path"])
    if got is not None:
        compare(label, got, expected_scatter_load(entry["path"], entry["plots"], title))


def hand_scatter(tool, folder):
    scale_a = {"factor": 2.5, "offset": 1.0, "unit": "mm", "description": "x"}
    scale_c = {"factor": 0.5, "offset": -2.0, "unit": "K", "description": "T"}
    for version in (1, 2):
        path = os.path.join(folder, "scatter_hand_v%d" % version)
        os.makedirs(path)
        write(path + ".set", ('SetIdentifier = "%s";\n' % SCATTER_ID).encode())
        points = [[[1.0, True], [2.0, False], [3.0, True]], [[4.0, True], [5.0, True], [6.0, False]]]
        plots = [points, [[[-1.0, True], [0.0, True], [1.0, True]]] * 2]
        if version == 2:
            plots.append([])
            plots.append([[[7.5, True], [8.5, True], [9.5, True]]])
        write(os.path.join(path, "data.scatterplot"), scatter_data_file(version, plots))
        attr_file(os.path.join(path, "attributes.attr"), [{"P": {"text": str(i)}} for i in range(len(plots))])
        # Coordinate 1 has no scale file: it loads with the identity scale and an empty title,
        # and coordinate 2 keeps its own.
        with_points = [i for i, p in enumerate(plots) if p]
        scales_file(os.path.join(path, "scales0.scales"),
                    [(i, scale_a, IDENTITY, dict(IDENTITY, description="first")) for i in with_points])
        scales_file(os.path.join(path, "scales2.scales"),
                    [(i, scale_c, IDENTITY, dict(IDENTITY, description="third")) for i in with_points])
        expected = []
        for i, p in enumerate(plots):
            present = bool(p)
            expected.append({"points": p, "scales": [scale_a, IDENTITY, scale_c] if present else [],
                             "titles": ["first", "", "third"] if present else [],
                             "attributes": {"P": {"text": str(i)}}})
        got = load(tool, "scatter", path)
        if got is not None:
            compare("hand scatter v%d" % version, got,
                    expected_scatter_load(path, expected, os.path.basename(path)))

    good = scatter_data_file(2, [[[[1.0, True], [2.0, True]]]])
    cases = [
        ("version 0", bytes(4) + good[4:], "Can't read ScatterPlotSet of version 0"),
        ("point count beyond the file", good[:24] + struct.pack("<I", 0x40000000) + good[28:], "Corrupt data."),
        ("coordinate count beyond the file", good[:28] + struct.pack("<I", 0x0FFFFFFF) + good[32:], "Corrupt data."),
        ("plot count beyond the table", good[:4] + struct.pack("<I", 1000) + good[8:], "Corrupt data."),
        ("plot offset beyond the file", good[:-8] + struct.pack("<Q", 1 << 45), "Corrupt data."),
    ]
    for name, data, message in cases:
        path = os.path.join(folder, "scatter_bad_" + re.sub(r"\W", "_", name))
        os.makedirs(path)
        write(os.path.join(path, "data.scatterplot"), data)
        got = load(tool, "scatter", path)
        if got is not None:
            compare("hand scatter " + name, got, {"error": message})



# ------------------------------------------------------------------------------------------
# 3D-object sets

OBJECT3D_ID = "Object3D"
CONFIG_HEADER = np.dtype({"names": ["version", "count"], "formats": ["<u4", "<u4"],
                          "offsets": [0, 4], "itemsize": 8})
POSITION = np.dtype({"names": ["file", "padding", "offset"], "formats": ["<u4", "<u4", "<u8"],
                     "offsets": [0, 4, 8], "itemsize": 16})
TRANSFORMATION = np.dtype({"names": ["rotation", "translation", "scaling"],
                           "formats": [("<f8", 9), ("<f8", 3), "<f8"],
                           "offsets": [0, 72, 96], "itemsize": 104})
XYZ = np.dtype({"names": ["x", "y", "z"], "formats": ["<f4", "<f4", "<f4"], "offsets": [0, 4, 8], "itemsize": 12})
FLT_MAX = float(np.finfo(np.float64).max)
EMPTY_GEOMETRY = {"vertices": [], "normals": [], "indices": [], "uv": [], "textures": [], "materials": [],
                  "materialIndices": [], "meshNames": [], "indexCount": [], "indexOffset": [],
                  "box": [FLT_MAX] * 3 + [-FLT_MAX] * 3}


def encoded_text(text):
    data = base64.b64encode(text.encode("utf-8"))
    return struct.pack("<Q", len(data)) + data


def counted(values, dtype):
    return struct.pack("<Q", len(values)) + np.array(values, dtype=dtype).tobytes()


def object_record(g):
    """The record of a geometry as the manifest describes it."""
    out = bytearray()
    for name in ("vertices", "normals"):
        points = np.zeros(len(g[name]), dtype=XYZ)
        for n, (x, y, z) in enumerate(g[name]):
            points[n] = (x, y, z)
        out += struct.pack("<Q", len(points)) + points.tobytes()
    out += counted(g["indices"], "<u4")
    out += struct.pack("<Q", len(g["uv"]))
    for values in g["uv"]:
        out += counted(values, "<f4")
    out += struct.pack("<Q", len(g["textures"]))
    for texture in g["textures"]:
        if texture["pixels"] is None:
            out += struct.pack("<II", 0, 0)
        else:
            out += struct.pack("<II", texture["width"], texture["height"]) + bytes(texture["pixels"])
    out += struct.pack("<Q", len(g["materials"]))
    for material in g["materials"]:
        out += encoded_text(material["name"]) + np.array(material["triples"], dtype="<f4").tobytes()
        out += struct.pack("<f", material["value"]) + encoded_text(material["texture"])
    out += counted(g["materialIndices"], "<u4")
    out += struct.pack("<Q", len(g["meshNames"]))
    for name in g["meshNames"]:
        out += encoded_text(name)
    out += counted(g["indexCount"], "<u4") + counted(g["indexOffset"], "<u4")
    out += struct.pack("<6d", *g["box"])
    return bytes(out)


def matrix(values):
    """A transformation as a 4 x 4 matrix from M1 to M9 and the translation."""
    m = np.identity(4)
    m[:3, :3] = np.array(values[:9]).reshape(3, 3)
    m[:3, 3] = values[9:12]
    return m


def values_of(m):
    return list(m[:3, :3].reshape(9)) + list(m[:3, 3])


def object3d_layout(entry):
    """Positions, data files and stored transformations of a written set, from its manifest."""
    limit = entry["maxFileSize"]
    files, positions, stored = {}, [], []
    for i, item in enumerate(entry["objects"]):
        if item["mode"] == "reuse":
            positions.append(positions[item["of"]])
            stored.append(item["transformation"])
            continue
        if not positions:
            number = 0
        else:
            last = positions[-1][0]
            number = last + 1 if len(files.get(last, b"")) > limit else last
        content = files.get(number, b"")
        positions.append((number, len(content)))
        files[number] = content + object_record(item["geometry"])
        if item["mode"] == "absolute" and i > 0:
            # Stored so that stored x first gives the object's own transformation.
            stored.append(values_of(matrix(item["transformation"]) @ np.linalg.inv(matrix(stored[0]))))
        else:
            stored.append(item["transformation"])
    return positions, files, stored


def check_object3d(entry):
    label = "written " + os.path.basename(entry["path"])
    path = entry["path"]
    objects = entry["objects"]
    check_set_file(label + " .set", path, OBJECT3D_ID, entry["title"], SET_TIME)
    positions, files, stored = object3d_layout(entry)

    config = read(os.path.join(path, "config.object3d"))
    head = np.frombuffer(config[:8], dtype=CONFIG_HEADER)[0]
    check(int(head["version"]) == 2 and int(head["count"]) == len(objects), label + " config header", str(head))
    records = np.frombuffer(config[8:], dtype=POSITION) if (len(config) - 8) % 16 == 0 else []
    got = [(int(r["file"]), int(r["offset"])) for r in records]
    check(got == positions, label + " record positions", "%s, expected %s" % (got, positions))
    check(all(int(r["padding"]) == 0 for r in records), label + " position padding")

    names = {"config.object3d"}
    for number, content in files.items():
        name = "data-%d.object3d" % number
        names.add(name)
        check(read(os.path.join(path, name)) == content, label + " " + name,
              "bytes differ from the %d encoded here" % len(content))
    if objects:
        names |= {"transformation.object3d", "attributes.attr"}
        table = np.frombuffer(read(os.path.join(path, "transformation.object3d")), dtype=TRANSFORMATION)
        check(len(table) == len(objects), label + " transformation records", "%d records" % len(table))
        for i, (record, want) in enumerate(zip(table, stored)):
            got = list(record["rotation"]) + list(record["translation"])
            exact = objects[i]["mode"] != "absolute" or i == 0
            same = got == want if exact else np.allclose(got, want, rtol=0, atol=1e-12)
            check(same and record["scaling"] == 1.0, "%s transformation %d" % (label, i),
                  "%s %s, expected %s" % (got, record["scaling"], want))
        check_attr(label + " attributes.attr", os.path.join(path, "attributes.attr"),
                   [o["attributes"] for o in objects] + [{}])
    present = set(os.listdir(path))
    check(present == names, label, "files %s, expected %s" % (sorted(present), sorted(names)))


def loaded_object3d_attributes(attributes, path, index):
    expected = loaded_global(attributes, path, index, OBJECT3D_ID)
    expected["SourceSet"] = {"text": ""}
    expected["SourceSetIndex"] = {"text": "1"}
    return expected


def compare_object3d_load(label, got, path, title, objects):
    """objects: (geometry, attributes, stored transformation values) per object, in index order."""
    if got is None:
        return
    if not check("objects" in got, label, "loaded %s" % got):
        return
    check(got["size"] == len(objects) and got["title"] == title and got["factoryType"] == OBJECT3D_ID, label,
          "size %s, title %r, type %s" % (got["size"], got["title"], got["factoryType"]))
    first = matrix(objects[0][2]) if objects else None
    for i, ((geometry, attributes, transformation), loaded) in enumerate(zip(objects, got["objects"])):
        compare("%s object %d geometry" % (label, i), loaded["geometry"], geometry)
        compare("%s object %d attributes" % (label, i), loaded["attributes"],
                loaded_object3d_attributes(attributes, path, i))
        want = values_of(first) if i == 0 else values_of(matrix(transformation) @ first)
        check(np.allclose(loaded["transformation"], want, rtol=0, atol=1e-9), "%s object %d transformation" % (label, i),
              "%s, expected %s" % (loaded["transformation"], want))


def as_loaded(geometry):
    """A texture without pixels is stored and loaded as 0 x 0, whatever its size was."""
    textures = [t if t["pixels"] is not None else {"width": 0, "height": 0, "pixels": None}
                for t in geometry["textures"]]
    return dict(geometry, textures=textures)


def check_object3d_load(tool, entry):
    objects = entry["objects"]
    _, _, stored = object3d_layout(entry)
    expected = []
    for i, item in enumerate(objects):
        geometry = objects[item["of"]]["geometry"] if item["mode"] == "reuse" else item["geometry"]
        expected.append((as_loaded(geometry), item["attributes"], stored[i]))
    title = entry["title"] or os.path.basename(entry["path"])
    compare_object3d_load("loaded " + os.path.basename(entry["path"]), load(tool, "object3d", entry["path"]),
                          entry["path"], title, expected)


def transformation_record(values):
    record = np.zeros(1, dtype=TRANSFORMATION)
    record[0]["rotation"] = values[:9]
    record[0]["translation"] = values[9:12]
    record[0]["scaling"] = 1.0
    return record.tobytes()


def rotation(alpha, translation):
    c, s = np.cos(alpha), np.sin(alpha)
    return [c, -s, 0.0, s, c, 0.0, 0.0, 0.0, 1.0] + list(translation)


def hand_object3d(tool, folder):
    """A set of two data files whose third object shares the record of the first."""
    path = os.path.join(folder, "object3d_hand")
    os.makedirs(path)
    write(path + ".set", ('SetTitle = "Hand";\nSetIdentifier = "%s";\nSetType = 32768;\n' % OBJECT3D_ID).encode())
    a = dict(EMPTY_GEOMETRY, vertices=[[1.0, 2.0, 3.0], [4.0, 5.0, 6.5]], normals=[[0.0, 0.0, 1.0]],
             indices=[0, 1, 1], uv=[[0.25]], meshNames=["Griff \u00fc", ""], indexCount=[3], indexOffset=[0],
             textures=[{"width": 1, "height": 2, "pixels": [1, 2, 3, 4, 5, 6, 7, 8]},
                       {"width": 0, "height": 0, "pixels": None}],
             materials=[{"name": "Holz", "triples": [0.5] * 9, "value": 2.0, "texture": "holz.png"}],
             materialIndices=[0], box=[1.0, 2.0, 3.0, 4.0, 5.0, 6.5])
    b = dict(EMPTY_GEOMETRY, vertices=[[-1.0, 0.0, 0.0]], box=[-1.0, 0.0, 0.0, -1.0, 0.0, 0.0])
    junk = b"\xAB" * 40
    write(os.path.join(path, "data-0.object3d"), junk + object_record(a))
    write(os.path.join(path, "data-1.object3d"), object_record(b))
    positions = np.zeros(3, dtype=POSITION)
    positions[0] = (0, 0xDEADBEEF, len(junk))
    positions[1] = (1, 0, 0)
    positions[2] = (0, 7, len(junk))
    write(os.path.join(path, "config.object3d"), struct.pack("<II", 2, 3) + positions.tobytes())
    stored = [rotation(0.5, [1.0, 2.0, 3.0]), rotation(-1.0, [0.0, 0.5, 0.0]), rotation(2.0, [4.0, 0.0, -1.0])]
    write(os.path.join(path, "transformation.object3d"), b"".join(transformation_record(t) for t in stored))
    attributes = [{"Nr": {"text": str(i)}} for i in range(3)]
    attr_file(os.path.join(path, "attributes.attr"), attributes + [{}])
    compare_object3d_load("hand object3d", load(tool, "object3d", path), path, "Hand",
                          [(a, attributes[0], stored[0]), (b, attributes[1], stored[1]),
                           (a, attributes[2], stored[2])])

    # Damaged folders: refused with the reader's message.
    record = object_record(a)
    config = struct.pack("<II", 2, 1) + struct.pack("<IIQ", 0, 0, 0)
    cases = [
        ("version 3", struct.pack("<II", 3, 0), record, "Can't read Object3DSet of version 3"),
        ("position count beyond the file", struct.pack("<II", 2, 0x10000000), record,
         "Corrupt Object3D configuration file %s/config.object3d"),
        ("position beyond the data file", struct.pack("<II", 2, 1) + struct.pack("<IIQ", 0, 0, 1 << 40), record,
         "Can't access Object3D 0 in file %s/data-0.object3d"),
        ("missing data file", struct.pack("<II", 2, 1) + struct.pack("<IIQ", 5, 0, 0), record,
         "Can't open file for reading: %s/data-5.object3d"),
        ("record cut short", config, record[:-1], "Corrupt Object3D record in file %s/data-0.object3d"),
        ("vertex count beyond the file", config, struct.pack("<Q", 1 << 60) + record[8:],
         "Corrupt Object3D record in file %s/data-0.object3d"),
        ("text length of 2^31", config, bytes(56) + struct.pack("<QQ", 1, 1 << 31) + bytes(200),
         "Corrupt Object3D record in file %s/data-0.object3d"),
    ]
    for name, config_bytes, data, message in cases:
        bad = os.path.join(folder, "object3d_bad_" + re.sub(r"\W", "_", name))
        os.makedirs(bad)
        write(bad + ".set", ('SetIdentifier = "%s";\n' % OBJECT3D_ID).encode())
        write(os.path.join(bad, "config.object3d"), config_bytes)
        write(os.path.join(bad, "data-0.object3d"), data)
        attr_file(os.path.join(bad, "attributes.attr"), [{}])
        got = load(tool, "object3d", bad)
        if got is not None:
            compare("hand object3d " + name, got, {"error": message % bad if "%s" in message else message})

# ------------------------------------------------------------------------------------------

CHECKS = {"xy": (check_xy, check_xy_load), "scatter": (check_scatter, check_scatter_load),
          "object3d": (check_object3d, check_object3d_load)}
HAND = [hand_xy, hand_scatter, hand_object3d]


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        written = os.path.join(tmp, "written")
        out = subprocess.run([tool, "write", written], capture_output=True, check=False)
        if not check(out.returncode == 0, "write", "exit %d: %s" % (out.returncode, out.stderr.decode())):
            return 1
        with open(os.path.join(written, "manifest.json"), encoding="utf-8") as f:
            manifest = json.load(f)
        kinds = {}
        for entry in manifest["sets"]:
            parse, reload = CHECKS[entry["kind"]]
            parse(entry)
            reload(tool, entry)
            kinds[entry["kind"]] = kinds.get(entry["kind"], 0) + 1
        print("checked written sets: %s" % ", ".join("%d %s" % (n, k) for k, n in sorted(kinds.items())))

        hand = os.path.join(tmp, "hand")
        os.makedirs(hand)
        for maker in HAND:
            maker(tool, hand)
        print("loaded the sets written here")

    for failure in failures:
        print("FAIL " + failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
