"""Shared helpers of the ondrek suites: the library's test tools, file headers, manifests."""

import json
import os
import struct
import subprocess
import sys
import tempfile

import pytest

os.environ["HOME"] = tempfile.mkdtemp(prefix="ondrek-home")

SUPPORT = "wexbase-support@example.com"
REPORT = ", please report a bug to " + SUPPORT
IM7TOOL = os.environ.get("WEX_IM7TOOL")
IM7CHECK = os.environ.get("WEX_IM7CHECK")

needs_tools = pytest.mark.skipif(not (IM7TOOL and IM7CHECK), reason="im7tool and im7check are not given")


def pytest_collection_modifyitems(config, items):
    """CTest runs a long suite as several parts: WEX_PYTEST_PART="i/n" keeps every n-th
    test from the i-th on, so that the parts share the suite's cases evenly."""
    part = os.environ.get("WEX_PYTEST_PART")
    if not part:
        return
    index, count = (int(n) for n in part.split("/"))
    kept = [item for position, item in enumerate(items) if position % count == index]
    dropped = [item for position, item in enumerate(items) if position % count != index]
    if dropped:
        config.hook.pytest_deselected(items=dropped)
    items[:] = kept


def pack_type(path):
    """The pack type recorded in the header of an IM7/VC7 file."""
    with open(path, "rb") as file:
        return struct.unpack_from("<h", file.read(4), 2)[0]


def describe(path):
    """The description that im7tool prints for the buffer the library reads from the file."""
    result = subprocess.run([IM7TOOL, "read", str(path)], capture_output=True, text=True)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def run_python(code):
    """Runs the code in a fresh interpreter (same environment); returns the result."""
    return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
