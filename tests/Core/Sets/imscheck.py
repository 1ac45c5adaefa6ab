#!/usr/bin/python3
"""Independent check of recording stream files (ims streams).

Usage: imscheck.py IMSTOOL

First: `IMSTOOL write DIR` writes ims streams through the library (16 and 8 bits, float,
double, masks, a scalar field, a stream of encoded frames for a frame decoder; plain, LZ4
and Zlib frames; split frame-data files) together with DIR/manifest.json, which lists each
stream and every frame block it appended. Every file is parsed here with struct, zlib,
lz4.block and ElementTree alone: the 1024-byte table-of-contents header, the 20-byte
entries, the numbered frame-data files (each frame decompressed and compared with its
block, the files split where the maximum size demands), the scalar-field header and the
decoder configuration. Each stream is then read back with `IMSTOOL read` through the
reader plug-in that the writer names and must deliver the appended frames.

Second: streams are written here by hand and read with `IMSTOOL read`: version-3 headers,
8-bit streams (read as 16-bit words), frames of several planes (an unsigned 64-bit length
before each plane; no writer produces them), LZ4 and Zlib frames, mask bytes other than 0
and 1, and damaged tables whose entries the reader must refuse.

Third, AD traces: `IMSTOOL write-traces DIR` writes a trace stream through the library
with DIR/traces.json; its metadata file is parsed with ElementTree (traces by key, scales
as 13-digit numbers, snippets by image) and its data files with struct (the 512-byte
header, the raw samples or pairs of doubles), then `IMSTOOL read-traces` must deliver the
traces (raw samples through their scales) and each image's snippets. Trace streams written
here by hand must be read the same way or refused with the reader's message: pairs under a
key that is no number, 64-bit snippet bounds, snippets past the trace's end, counts beyond
the file, wrong identifiers and empty metadata.
"""

import json
import os
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

import lz4.block

failures = []

HEADER = struct.Struct("<IIIIII32sII")  # version ... data type: the first 64 header bytes
ENTRY = struct.Struct("<IQQ")
FAMILY_FRAMES = "Core.Set.Recording.FrameReader"
FAMILY_MASKS = "Core.Set.Recording.MaskFrameReader"
FAMILY_FIELDS = "Core.Set.Recording.ScalarFieldFrameReader"


def check(condition, label, detail=""):
    if not condition:
        failures.append(label + (": " + detail if detail else ""))


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def toc_name(prefix):
    return prefix + "-0.ims"


def data_name(prefix, index):
    return "%s-%d.ims" % (prefix, index)


def unpack(codec, data, size):
    if codec == "":
        return data
    if codec == "LZ4":
        return lz4.block.decompress(data, uncompressed_size=size)
    if codec == "Zlib":
        return zlib.decompress(data)
    raise ValueError("no codec " + codec)


def pack(codec, data):
    if codec == "":
        return data
    if codec == "LZ4":
        return lz4.block.compress(data, store_size=False)
    if codec == "Zlib":
        return zlib.compress(data)
    raise ValueError("no codec " + codec)


# Pixel kind: (bits per pixel, frame depth, data type, version, bytes per pixel)
KINDS = {1: (16, 0, 0, 1, 2), 2: (8, 0, 0, 1, 1), 3: (0, 1, 1, 2, 4), 4: (0, 1, 2, 2, 8), 5: (0, 1, 3, 2, 1)}


def check_written(stream):
    label = "written " + os.path.basename(stream["prefix"])
    prefix = stream["prefix"]
    kind = stream["kind"]
    bits, depth, data_type, version, bpp = KINDS[kind]
    frames = [bytes.fromhex(f) for f in stream["frames"]]
    codec = stream["codec"]
    toc = read_file(toc_name(prefix))
    check(len(toc) == 1024 + 20 * len(frames), label, "table of %d bytes for %d frames" % (len(toc), len(frames)))
    fields = HEADER.unpack_from(toc, 0)
    expected = (version, 0, stream["framesPerImage"], stream["width"], stream["height"], bits,
                codec.encode("latin-1").ljust(32, b"\0"), depth, data_type)
    check(fields == expected, label + " header", "%r != %r" % (fields, expected))
    check(toc[64:1024] == bytes(960), label + " reserved header bytes")

    # Entries: contiguous in each file, a new file when the next frame would not fit.
    split = int(stream["split"]) or (64 << 30)
    file_index, file_size = 1, 0
    sizes = {}
    for number, frame in enumerate(frames):
        index, offset, size = ENTRY.unpack_from(toc, 1024 + 20 * number)
        if file_size + size > split:
            file_index, file_size = file_index + 1, 0
        check((index, offset) == (file_index, file_size), "%s entry %d" % (label, number),
              "(%d, %d) where (%d, %d) was due" % (index, offset, file_index, file_size))
        data = read_file(data_name(prefix, index))[offset:offset + size]
        check(len(data) == size, "%s frame %d" % (label, number), "cut short")
        if codec == "":
            check(data == frame, "%s frame %d" % (label, number), "stored bytes differ")
        else:
            check(data != frame, "%s frame %d" % (label, number), "stored uncompressed")
            check(unpack(codec, data, len(frame)) == frame, "%s frame %d" % (label, number), "unpacked bytes differ")
        file_size = offset + size
        sizes[index] = file_size
    for index, size in sizes.items():
        check(os.path.getsize(data_name(prefix, index)) == size, "%s file %d" % (label, index), "size")
    check(not os.path.exists(data_name(prefix, max(sizes) + 1)), label, "a frame-data file too many")

    if "scalarName" in stream:
        root = ET.parse(prefix + "-0.sfn").getroot()
        check(root.tag == "ScalarField", label + " .sfn root", root.tag)
        names = root.findall("Name")
        check(len(names) == 1 and names[0].get("Name") == stream["scalarName"], label + " .sfn name")
        scale = root.find("ScaleI")
        want = stream["scale"]
        check(scale is not None and float(scale.get("Factor")) == want["factor"]
              and float(scale.get("Offset")) == want["offset"] and scale.get("Unit") == want["unit"]
              and scale.get("Description") == want["description"], label + " .sfn scale")
    decoder_file = prefix + "-decoder.xml"
    if stream["decoder"]:
        root = ET.parse(decoder_file).getroot()
        check(root.tag == "FrameDecoder" and root.findtext("id") == stream["decoder"], label + " decoder file")
    else:
        check(not os.path.exists(decoder_file), label, "decoder file without a decoder")


def loaded_frame(kind, block):
    """The bytes a reader delivers for an appended block."""
    if kind == 2:
        return b"".join(struct.pack("<H", b) for b in block)
    if kind == 5:
        return bytes(1 if b else 0 for b in block)
    return block


pending = []


def read_stream(prefix, family, type_name, then):
    """Queues a read through the tool; `then` receives what it printed for the stream."""
    pending.append((prefix, family, type_name, then))


def run_reads(tool):
    """Reads every queued stream with one run of the tool."""
    arguments = [a for prefix, family, type_name, _ in pending for a in (prefix, family, type_name)]
    result = subprocess.run([tool, "read"] + arguments, capture_output=True, text=True, timeout=300)
    lines = result.stdout.splitlines()
    if result.returncode != 0 or len(lines) != len(pending):
        failures.append("read: status %d, %d lines for %d streams, %s" % (result.returncode, len(lines), len(pending),
                                                                        result.stderr.strip()[-2000:]))
        lines = (lines + ["null"] * len(pending))[:len(pending)]
    for line, (_, _, _, then) in zip(lines, pending):
        then(json.loads(line))
    pending.clear()


def compare_read(label, got, images, width, height, flags, frames_per_image):
    if got is None:
        return
    if "error" in got:
        failures.append("%s: %s" % (label, got["error"]))
        return
    check(got["validVersion"], label, "not a valid version")
    check(got["imageCount"] == len(images), label, "image count %d" % got["imageCount"])
    check(got["framesPerImage"] == frames_per_image, label, "frames per image")
    check((got["width"], got["height"]) == (width, height), label, "size")
    check([got[k] for k in ("word", "float", "double", "bool")] == flags, label, "data type")
    check(got["images"] == images, label, "loaded pixels differ")


def check_read_back(stream):
    label = "read back " + os.path.basename(stream["prefix"])
    kind = stream["kind"]
    fpi = stream["framesPerImage"]
    frames = [loaded_frame(kind, bytes.fromhex(f)).hex() for f in stream["frames"]]
    images = [frames[i:i + fpi] for i in range(0, len(frames), fpi)]
    flags = [kind in (1, 2), kind == 3, kind == 4, kind == 5]

    def then(got):
        compare_read(label, got, images, stream["width"], stream["height"], flags, fpi)
        if got is not None and "error" not in got:
            check(got["depth"] == 1 and got["consistent"], label, "depth or consistency")
            if "scalarName" in stream:
                check(got.get("scalarName") == stream["scalarName"] and got.get("scale") == stream["scale"], label,
                      "scalar-field name or scale")

    read_stream(stream["prefix"], stream["family"], stream["type"], then)


def header(version, images, fpi, width, height, bits, codec=b"", depth=0, data_type=0):
    return HEADER.pack(version, images, fpi, width, height, bits, codec.ljust(32, b"\0"), depth, data_type) \
        + bytes(960)


def write_stream(prefix, head, frames, codec="", split=None, planes=False):
    """Writes the table and frame-data files; frames are stored blocks (or lists of plane blocks)."""
    entries = b""
    files = {}
    index = 1
    for frame in frames:
        if planes:
            stored = b"".join(struct.pack("<Q", len(p)) + p for p in (pack(codec, plane) for plane in frame))
        else:
            stored = pack(codec, frame)
        if split is not None and len(files.get(index, b"")) + len(stored) > split:
            index += 1
        offset = len(files.get(index, b""))
        files[index] = files.get(index, b"") + stored
        entries += ENTRY.pack(index, offset, len(stored))
    with open(toc_name(prefix), "wb") as f:
        f.write(head + entries)
    for i, data in files.items():
        with open(data_name(prefix, i), "wb") as f:
            f.write(data)


def words(values):
    return struct.pack("<%dH" % len(values), *values)


def hand_written(folder):
    count = 0

    # Version 3, 16 bits, two frames per image, split files.
    prefix = os.path.join(folder, "V3")
    frames = [words([(i * 37 + f * 1000) & 0xFFFF for i in range(12)]) for f in range(6)]
    write_stream(prefix, header(3, 0, 2, 4, 3, 16, depth=1, data_type=0), frames, split=50)
    images = [[f.hex() for f in frames[i:i + 2]] for i in (0, 2, 4)]
    read_stream(prefix, FAMILY_FRAMES, "Images_16bit_8Bit",
                lambda got, i=images: compare_read("hand version 3", got, i, 4, 3, [True, False, False, False], 2))
    count += 1

    # 8 bits, LZ4 refused by the writer but read when a table names it.
    for codec in ("", "LZ4"):
        prefix = os.path.join(folder, "Eight" + codec)
        frames = [bytes((i * 7 + f) & 0xFF for i in range(15)) for f in range(3)]
        write_stream(prefix, header(1, 0, 1, 5, 3, 8, codec.encode()), frames, codec)
        images = [[loaded_frame(2, f).hex()] for f in frames]
        read_stream(prefix, FAMILY_FRAMES, "Images_16bit_8Bit",
                    lambda got, c=codec, i=images: compare_read("hand 8 bits " + c, got, i, 5, 3,
                                                                [True, False, False, False], 1))
        count += 1

    # 16-bit frames packed with LZ4 and Zlib; a double stream packed with Zlib.
    for codec in ("LZ4", "Zlib"):
        prefix = os.path.join(folder, "Packed" + codec)
        frames = [words([(i // 3 + f) & 0xFFFF for i in range(40)]) for f in range(4)]
        write_stream(prefix, header(1, 0, 2, 8, 5, 16, codec.encode()), frames, codec)
        images = [[f.hex() for f in frames[i:i + 2]] for i in (0, 2)]
        read_stream(prefix, FAMILY_FRAMES, "Images_16bit_8Bit",
                    lambda got, c=codec, i=images: compare_read("hand 16 bits " + c, got, i, 8, 5,
                                                                [True, False, False, False], 2))
        count += 1
    prefix = os.path.join(folder, "DoubleZlib")
    frames = [struct.pack("<6d", *[i * 0.5 - f for i in range(6)]) for f in range(2)]
    write_stream(prefix, header(2, 0, 1, 3, 2, 0, b"Zlib", 1, 2), frames, "Zlib")
    images = [[f.hex()] for f in frames]
    read_stream(prefix, FAMILY_FRAMES, "Images_16bit_8Bit",
                lambda got, i=images: compare_read("hand double Zlib", got, i, 3, 2, [False, False, True, False], 1))
    count += 1

    # Frames of three planes, plain and LZ4, 16 and 8 bits.
    for codec, bits in (("", 16), ("LZ4", 16), ("", 8)):
        prefix = os.path.join(folder, "Planes%s%d" % (codec, bits))
        if bits == 16:
            frames = [[words([(p * 100 + i + f * 7) for i in range(6)]) for p in range(3)] for f in range(2)]
            loaded = [[[plane.hex() for plane in frame]] for frame in frames]
        else:
            frames = [[bytes(p * 50 + i + f for i in range(6)) for p in range(3)] for f in range(2)]
            loaded = [[[loaded_frame(2, plane).hex() for plane in frame]] for frame in frames]
        write_stream(prefix, header(2, 0, 1, 3, 2, bits, codec.encode(), 3, 0), frames, codec, planes=True)

        def then(got, label="hand planes %s %d" % (codec, bits), loaded=loaded):
            compare_read(label, got, loaded, 3, 2, [True, False, False, False], 1)
            if got is not None and "error" not in got:
                check(got["depth"] == 3, label, "depth %d" % got["depth"])

        read_stream(prefix, FAMILY_FRAMES, "Images_16bit_8Bit", then)
        count += 1

    # Mask bytes other than 0 and 1 read as valid.
    prefix = os.path.join(folder, "Mask")
    frames = [bytes([0, 1, 2, 255, 0, 128])]
    write_stream(prefix, header(2, 0, 1, 3, 2, 0, b"", 1, 3), frames)
    read_stream(prefix, FAMILY_MASKS, "Masks",
                lambda got: compare_read("hand mask", got, [[bytes([0, 1, 1, 1, 0, 1]).hex()]], 3, 2,
                                         [False, False, False, True], 1))
    count += 1

    # Damaged tables: the reader refuses the frame instead of trusting the entry.
    damaged = (
        ("entry longer than the frame", ENTRY.pack(1, 0, 24), bytes(64),
         "Corrupt data for imageIndex 0 and frameIndex 0 in "),
        ("entry past the file", ENTRY.pack(1, 60, 8), bytes(64), "Corrupt data for imageIndex 0 and frameIndex 0 in "),
        ("offset past the file", ENTRY.pack(1, 1 << 40, 8), bytes(64), "Corrupt data in image"),
        ("no such file", ENTRY.pack(7, 0, 8), bytes(64), "Open file error for read-only mode for "),
    )
    for number, (name, entry, data, message) in enumerate(damaged):
        prefix = os.path.join(folder, "Damaged%d" % number)
        with open(toc_name(prefix), "wb") as f:
            f.write(header(1, 0, 1, 2, 2, 16) + entry)
        with open(data_name(prefix, 1), "wb") as f:
            f.write(data)
        read_stream(prefix, FAMILY_FRAMES, "Images_16bit_8Bit",
                    lambda got, n=name, m=message: check(got is not None and got.get("error", "").startswith(m),
                                                         "hand damaged " + n, repr(got)))
        count += 1
    return count


# ---------------------------------------------------------------------------------
# AD trace streams
# ---------------------------------------------------------------------------------
TRACE_HEADER = struct.Struct("<IIQ")
TRACE_FAMILY = "Core.Set.Recording.TraceReader"
TRACE_TYPE = "TraceReaderV1"


def number_text(value):
    """A number as the stream files write it: 13 significant digits, C locale."""
    return "%.13g" % value


def float32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def expected_points(trace):
    if trace["content"] == 2:
        return [list(p) for p in trace["pairs"]]
    x, y = trace["x"], trace["y"]
    return [[i * x["factor"] + x["offset"], v * y["factor"] + y["offset"]] for i, v in enumerate(trace["samples"])]


def check_trace_files(manifest):
    prefix = manifest["prefix"]
    traces = sorted(manifest["traces"], key=lambda t: t["key"])
    root = ET.parse(prefix + "-meta.xml").getroot()
    check(root.tag == "TracesMetaData" and [c.tag for c in root] == ["Traces", "ImageSnippets"], "trace metadata root")
    elements = root.find("Traces").findall("Trace")
    check([int(e.get("DeviceDataKey")) for e in elements] == [t["key"] for t in traces], "traces by key")
    for element, trace in zip(elements, traces):
        label = "trace metadata %d" % trace["key"]
        check(element.get("Name") == trace["name"], label, "name")
        check([c.tag for c in element] == ["ScaleX", "ScaleY"], label, "scale elements")
        for tag, scale in (("ScaleX", trace["x"]), ("ScaleY", trace["y"])):
            e = element.find(tag)
            got = [e.get(a) for a in ("Factor", "Offset", "Unit", "Description")]
            want = [number_text(scale["factor"]), number_text(scale["offset"]), scale["unit"], scale["description"]]
            check(got == want, label + " " + tag, "%r != %r" % (got, want))
    snippets = [[int(e.get(a)) for a in ("ImageIndex", "Min", "Max")]
                for e in root.find("ImageSnippets").findall("ImageSnippet")]
    check(snippets == sorted([list(map(int, s)) for s in manifest["snippets"]]), "trace snippets", repr(snippets))

    for trace in traces:
        label = "trace data %d" % trace["key"]
        data = read_file("%s-%d.trc" % (prefix, trace["key"]))
        if trace["content"] == 1:
            count, payload = len(trace["samples"]), struct.pack("<%dH" % len(trace["samples"]), *trace["samples"])
        else:
            pairs = trace["pairs"]
            count, payload = len(pairs), struct.pack("<%dd" % (2 * len(pairs)), *[v for p in pairs for v in p])
        check(TRACE_HEADER.unpack_from(data, 0) == (34075, trace["content"], count), label, "header fields")
        check(data[16:512] == bytes(496), label, "reserved header bytes")
        check(data[512:] == payload, label, "samples")


def snippet_values(points, snippet):
    first, last = min(snippet), max(snippet)
    return [float32(p[1]) for p in points[first:last + 1]]


def check_traces_read(label, got, manifest, images):
    if got is None or "error" in got:
        failures.append("%s: %r" % (label, got))
        return
    traces = sorted(manifest["traces"], key=lambda t: t["key"])
    check(got["count"] == len(traces), label, "trace count")
    for index, (back, trace) in enumerate(zip(got["traces"], traces)):
        name = "%s trace %d" % (label, index)
        check(back["name"] == trace["name"], name, "name")
        check([back["xUnit"], back["xDescription"], back["yUnit"], back["yDescription"]]
              == [trace["x"]["unit"], trace["x"]["description"], trace["y"]["unit"], trace["y"]["description"]],
              name, "axis texts")
        check(back["points"] == expected_points(trace), name, "points")
    snippets = {int(s[0]): (int(s[1]), int(s[2])) for s in manifest["snippets"]}
    for image in range(images):
        devices = got["images"][image]
        check(sorted(devices) == sorted(t["name"] for t in traces), "%s image %d" % (label, image), "device names")
        for index, trace in enumerate(traces):
            device = devices.get(trace["name"], {})
            want = snippet_values(expected_points(trace), snippets[image]) if image in snippets else []
            check(device.get("values") == want, "%s image %d %s" % (label, image, trace["name"]), "snippet values")
            channel = int(trace["name"].split("channel ")[1]) - 1 if "channel " in trace["name"] else index
            check(device.get("channel") == channel, "%s image %d %s" % (label, image, trace["name"]), "channel")


def run_trace_reads(tool, streams):
    """Reads each (prefix, images, then) with one run of the tool."""
    arguments = [a for prefix, images, _ in streams for a in (prefix, TRACE_FAMILY, TRACE_TYPE, str(images))]
    result = subprocess.run([tool, "read-traces"] + arguments, capture_output=True, text=True, timeout=300)
    lines = result.stdout.splitlines()
    if result.returncode != 0 or len(lines) != len(streams):
        failures.append("read-traces: status %d, %d lines for %d streams, %s"
                        % (result.returncode, len(lines), len(streams), result.stderr.strip()[-2000:]))
        lines = (lines + ["null"] * len(streams))[:len(streams)]
    for line, (_, _, then) in zip(lines, streams):
        then(json.loads(line))


def trace_meta(traces, snippets):
    """A metadata file of (key text, name) traces with identity scales and (image, min, max) snippets."""
    scale = 'Factor="1" Offset="0" Unit="" Description=""'
    body = "".join('<Trace DeviceDataKey="%s" Name="%s"><ScaleX %s/><ScaleY %s/></Trace>' % (k, n, scale, scale)
                   for k, n in traces)
    cuts = "".join('<ImageSnippet ImageIndex="%s" Min="%s" Max="%s"/>' % s for s in snippets)
    return ('<?xml version="1.0"?><TracesMetaData><Traces>%s</Traces><ImageSnippets>%s</ImageSnippets>'
            '</TracesMetaData>' % (body, cuts)).encode()


def hand_written_traces(folder):
    streams = []

    # Pairs under a key that is no number (read as key 0); snippets with 64-bit bounds and
    # one past the trace's end.
    prefix = os.path.join(folder, "Pairs")
    pairs = [[0.5, -1.0], [1e-05, 1e+13], [2.0, 3.25]]
    with open(prefix + "-meta.xml", "wb") as f:
        f.write(trace_meta([("abc", "Flow")], [(0, 4294967296, 4294967297), (1, 2, 10), (2, 1, 0)]))
    with open(prefix + "-0.trc", "wb") as f:
        f.write(TRACE_HEADER.pack(34075, 2, 3) + bytes(496) + struct.pack("<6d", *[v for p in pairs for v in p]))

    def pairs_then(got):
        if got is None or "error" in got:
            failures.append("hand trace pairs: %r" % got)
            return
        check(got["count"] == 1 and got["traces"][0]["points"] == pairs, "hand trace pairs", "points")
        values = [got["images"][i]["Flow"]["values"] for i in range(3)]
        check(values == [[], [3.25], [-1.0, float32(1e+13)]], "hand trace pairs snippets", repr(values))

    streams.append((prefix, 3, pairs_then))

    # Refusals, each with the reader's message.
    refusals = (
        ("count beyond the file", TRACE_HEADER.pack(34075, 1, 1 << 62) + bytes(496) + bytes(4),
         "Reading trace T (DeviceDataKey=1) failed: wrong length"),
        ("pair count beyond the file", TRACE_HEADER.pack(34075, 2, 1 << 31) + bytes(496) + bytes(32),
         "Reading trace T (DeviceDataKey=1) failed: wrong length"),
        ("wrong identifier", TRACE_HEADER.pack(34076, 1, 0) + bytes(496), "Detected invalid FileContentIdentifier"),
        ("unknown content", TRACE_HEADER.pack(34075, 3, 0) + bytes(496), "Detected invalid FileContentIdentifier"),
    )
    for number, (name, data, message) in enumerate(refusals):
        prefix = os.path.join(folder, "Refused%d" % number)
        with open(prefix + "-meta.xml", "wb") as f:
            f.write(trace_meta([("1", "T")], []))
        with open(prefix + "-1.trc", "wb") as f:
            f.write(data)
        streams.append((prefix, 1, lambda got, n=name, m=message: check(
            got is not None and got.get("error") == m, "hand trace " + n, repr(got))))

    prefix = os.path.join(folder, "EmptyMeta")
    open(prefix + "-meta.xml", "wb").close()
    streams.append((prefix, 1, lambda got: check(
        got is not None and got.get("error", "").startswith(
            "Reading traces-metadata from XML-content failed:\nXML-error is:\n"), "hand trace empty metadata",
        repr(got))))
    return streams


def check_traces(tool, folder, env):
    written = os.path.join(folder, "traces")
    os.makedirs(written)
    result = subprocess.run([tool, "write-traces", written], capture_output=True, text=True, env=env, timeout=300)
    if result.returncode != 0:
        failures.append("write-traces: status %d, %s" % (result.returncode, result.stderr.strip()[-2000:]))
        return
    with open(os.path.join(written, "traces.json")) as f:
        manifest = json.load(f)
    check_trace_files(manifest)
    images = 6
    streams = [(manifest["prefix"], images,
                lambda got: check_traces_read("read back traces", got, manifest, images))]
    hand = os.path.join(folder, "hand-traces")
    os.makedirs(hand)
    streams += hand_written_traces(hand)
    run_trace_reads(tool, streams)
    print("checked the trace stream written and read %d trace streams" % len(streams))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 64
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="imscheck-") as tmp:
        env = dict(os.environ, HOME=tmp, TZ="UTC", LC_ALL="C")
        written = os.path.join(tmp, "written")
        os.makedirs(written)
        result = subprocess.run([tool, "write", written], capture_output=True, text=True, env=env, timeout=300)
        if result.returncode != 0:
            failures.append("write: status %d, %s %s" % (result.returncode, result.stdout.strip(),
                                                         result.stderr.strip()[-2000:]))
        else:
            with open(os.path.join(written, "manifest.json")) as f:
                manifest = json.load(f)
            for stream in manifest["streams"]:
                check_written(stream)
                check_read_back(stream)
            run_reads(tool)
            print("checked and read back %d written streams" % len(manifest["streams"]))
        hand = os.path.join(tmp, "hand")
        os.makedirs(hand)
        count = hand_written(hand)
        run_reads(tool)
        print("read %d streams written here" % count)
        check_traces(tool, tmp, env)

    for failure in failures:
        print("FAIL " + failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
