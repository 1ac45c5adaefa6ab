"""A full disk for the tests: a child runs Python code on a small tmpfs (1 MiB) mounted in a
private mount namespace, so that nothing outside it fills up, and reports what happened as
JSON on its standard output."""

import json
import os
import shutil
import subprocess
import sys
import tempfile

import pytest

# Put before the code of a child: what the children share.
CHILD_SUPPORT = '''
import os as _os, shutil as _shutil


def error_outcome(error):
    """What a child reports of an exception: its class, errno, file and text."""
    return {"error": type(error).__name__, "errno": getattr(error, "errno", None),
            "filename": getattr(error, "filename", None), "text": str(error)}


def empty_folder(folder):
    """Takes away everything in the folder, which stays."""
    for name in _os.listdir(folder):
        path = _os.path.join(folder, name)
        if _os.path.isdir(path) and not _os.path.islink(path):
            _shutil.rmtree(path)
        else:
            _os.remove(path)


def fill_leaving(filler, pages, chunks):
    """Fills the disk with the file, in writes of each size of chunks in turn until one
    finds no room, then makes the given number of 4 KiB pages free again."""
    with open(filler, "wb", buffering=0) as file:
        for chunk in chunks:
            try:
                while True:
                    file.write(bytes(chunk))
            except OSError:
                pass
        file.truncate(max(0, file.tell() - pages * 4096))
'''


def run_on_a_full_disk(prefix, code, *arguments, timeout=60):
    """Runs the code (after CHILD_SUPPORT) in a child with the folder of a fresh tmpfs as its
    first argument and the given arguments after it: the folder (removed again) and what the
    child printed, read as JSON. Skips where no private tmpfs can be mounted."""
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        pytest.skip("a private tmpfs needs root and unshare")
    folder = tempfile.mkdtemp(prefix=prefix)
    try:
        script = 'folder="$1" python="$2" code="$3"; shift 3; ' \
                 'mount -t tmpfs -o size=1m tmpfs "$folder" && exec "$python" -c "$code" "$folder" "$@"'
        result = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh",
                                 folder, sys.executable, CHILD_SUPPORT + code] + [str(a) for a in arguments],
                                capture_output=True, text=True, timeout=timeout)
        if result.returncode != 0 and "mount" in result.stderr and "Traceback" not in result.stderr:
            pytest.skip("no private tmpfs: " + result.stderr.strip())
        assert result.returncode == 0, result.stderr
        return folder, json.loads(result.stdout)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
