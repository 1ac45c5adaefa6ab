"""Shared helpers of the ondrek suites: the library's test tools, file headers, manifests."""

import atexit
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import pytest


def _removed_at_exit(folder):
    """Removes the folder when this process ends (not when a child forked from it does)."""
    owner = os.getpid()
    atexit.register(lambda: os.getpid() == owner and shutil.rmtree(folder, True))
    return folder


os.environ["HOME"] = _removed_at_exit(tempfile.mkdtemp(prefix="ondrek-home"))


@pytest.hookimpl(tryfirst=True)
def pytest_configure(config):
    """pytest's own temporary folders (tmp_path) lie in one folder of this run, removed when
    the run ends, rather than in a folder that pytest keeps for later runs."""
    if config.option.basetemp is None:
        config.option.basetemp = _removed_at_exit(tempfile.mkdtemp(prefix="ondrek-pytest"))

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


# ---- Children that drop to the unprivileged account ----

_nobody_environment = None


def _reachable_by_others(path):
    """Whether an account that is neither the owner nor in the group reaches the path: every
    folder on the way searchable by others, the path itself readable (and searchable, for a
    folder) by them."""
    import stat
    path = os.path.realpath(path)
    parts = path.split(os.sep)
    for end in range(1, len(parts)):
        folder = os.sep.join(parts[:end]) or os.sep
        if not os.stat(folder).st_mode & stat.S_IXOTH:
            return False
    mode = os.stat(path).st_mode
    return bool(mode & stat.S_IROTH) and (not stat.S_ISDIR(mode) or bool(mode & stat.S_IXOTH))


def _built_libraries(module):
    """The shared libraries of the build tree that the module loads (ldd's list)."""
    build = os.path.realpath(os.environ.get("WEX_BUILD_DIR") or os.path.dirname(module))
    result = subprocess.run(["ldd", module], capture_output=True, text=True)
    libraries = []
    for line in result.stdout.splitlines():
        parts = line.split("=>")
        if len(parts) == 2 and parts[1].strip().startswith("/"):
            path = parts[1].split("(")[0].strip()
            if os.path.realpath(path).startswith(build + os.sep):
                libraries.append((parts[0].strip(), path))
    return libraries


def _copy_for_nobody():
    """A copy of the importable package and of the build tree's libraries that it loads, in
    a temporary folder that every account may read: the environment for a child that runs
    as another account when the checkout sits in a private folder (a root's home, a folder
    made by mktemp -d)."""
    import atexit
    import glob
    import shutil
    import tempfile
    package = None
    for entry in os.environ.get("PYTHONPATH", "").split(os.pathsep):
        if entry and os.path.isdir(os.path.join(entry, "ondrek")):
            package = os.path.join(entry, "ondrek")
            break
    if package is None:
        return None
    root = tempfile.mkdtemp(prefix="ondrek-for-nobody")
    atexit.register(shutil.rmtree, root, True)
    os.chmod(root, 0o755)
    shutil.copytree(package, os.path.join(root, "python", "ondrek"))
    libraries = os.path.join(root, "lib")
    os.mkdir(libraries)
    modules = glob.glob(os.path.join(package, "io", "*.so"))
    for name, path in _built_libraries(modules[0]) if modules else []:
        shutil.copy(path, os.path.join(libraries, name))
    for folder, names, files in os.walk(root):
        os.chmod(folder, 0o755)
        for name in files:
            os.chmod(os.path.join(folder, name), 0o644)
    environment = dict(os.environ)
    environment["PYTHONPATH"] = os.path.join(root, "python")
    environment["LD_LIBRARY_PATH"] = libraries + (os.pathsep + environment["LD_LIBRARY_PATH"]
                                                  if environment.get("LD_LIBRARY_PATH") else "")
    return environment


def nobody_child():
    """What a test needs to run Python code as the unprivileged account `nobody`: the lines
    that drop to it (to be put before the code) and the environment in which the child finds
    the package. When the package or its libraries lie where that account cannot read them
    (a checkout in a private folder), they are copied once to a temporary folder it may
    read. Skips when the test does not run as root or there is no such account."""
    global _nobody_environment
    if os.geteuid() != 0:
        pytest.skip("needs root to drop to an unprivileged account")
    import pwd
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        pytest.skip("no unprivileged user to drop to")
    if _nobody_environment is None:
        needed = [entry for entry in os.environ.get("PYTHONPATH", "").split(os.pathsep) if entry]
        package = [os.path.join(entry, "ondrek") for entry in needed if os.path.isdir(os.path.join(entry, "ondrek"))]
        modules = [os.path.join(folder, "io", name) for folder in package
                   for name in os.listdir(os.path.join(folder, "io")) if name.endswith(".so")]
        files = package + modules + [path for path in modules[:1] for _, path in _built_libraries(path)]
        if all(_reachable_by_others(path) for path in files):
            _nobody_environment = dict(os.environ)
        else:
            _nobody_environment = _copy_for_nobody()
            if _nobody_environment is None:
                pytest.skip("the package ondrek is not on PYTHONPATH: nothing to copy for the unprivileged account")
    prelude = ("import os\nos.setgid(%d)\nos.setgroups([])\nos.setuid(%d)\nos.environ['HOME'] = '/tmp'\n"
               % (nobody.pw_gid, nobody.pw_uid))
    return prelude, dict(_nobody_environment)


@pytest.fixture
def quick_folder(tmp_path):
    """A folder on a memory file system where there is one (a kill needs no sync to disk,
    and the many writes of the kill table run faster there), else tmp_path."""
    import shutil
    import tempfile
    if not os.path.isdir("/dev/shm") or not os.access("/dev/shm", os.W_OK):
        yield tmp_path
        return
    folder = tempfile.mkdtemp(prefix="ondrek-kills", dir="/dev/shm")
    yield type(tmp_path)(folder)
    shutil.rmtree(folder)
