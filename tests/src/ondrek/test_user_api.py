"""The package as a Python user meets it: the error classes (type and text), help() with
the parameters and a description of every public function and class, and importing
without side effects on the process locale."""

import inspect
import os
import subprocess
import sys

import numpy as np
import pytest

from conftest import nobody_child
from ondrek.io import BadFileError
from ondrek.io import lector as lector_module
from ondrek.io import particles as particles_module
from ondrek.io import scribe as scribe_module
from ondrek.io import set as set_module
from ondrek.io.lector import lector
from ondrek.io.particles import read_particles, write_particles
from ondrek.io.scribe import scribe
from ondrek.io.set import is_multiset, read_set, write_set
from ondrek.types.particles import particle_t


def words():
    return np.arange(12, dtype=np.uint16).reshape(3, 4)


def a_file(tmp_path):
    scribe(words(), tmp_path / "plain.im7")
    return tmp_path / "plain.im7"


def damaged_file(tmp_path):
    path = a_file(tmp_path)
    path.write_bytes(path.read_bytes()[:-40])
    return path


def image_set(tmp_path):
    write_set([words()], tmp_path / "Images")
    return tmp_path / "Images"


def users_text(tmp_path):
    """A user's text at x.set (no parameter file of a set) beside a folder x of files."""
    (tmp_path / "x").mkdir()
    (tmp_path / "x" / "B00001.im7").write_bytes(b"data\n")
    (tmp_path / "x.set").write_bytes(b"my notes about the shots\n")
    return tmp_path / "x"


def particles_of(dtype):
    particles = np.zeros(2, dtype)
    return {"times": [0.0], "particles": [particles]}


OTHER_PARTICLES = np.dtype([("x", np.float32), ("y", np.float32), ("z", np.float32), ("i", np.float32)])

# (name, call on tmp_path, exception class, a part of its text ({} is tmp_path))
ERRORS = [
    ("lector, missing file", lambda t: lector(t / "missing.im7"), FileNotFoundError,
     "[Errno 2] file {}/missing.im7 doesn't exist"),
    ("lector, folder", lambda t: lector(t), IsADirectoryError, "[Errno 21] {} is a directory"),
    ("lector, below a file", lambda t: lector(a_file(t) / "x.im7"), NotADirectoryError,
     "[Errno 20] file {}/plain.im7/x.im7 can't be read: Not a directory"),
    ("lector, damaged file", lambda t: lector(damaged_file(t)), BadFileError, "{}/plain.im7: "),
    ("lector, not a buffer file", lambda t: lector((t / "x.im7", (t / "x.im7").write_bytes(b"x" * 300))[0]),
     BadFileError, "{}/x.im7: "),
    ("read_set, missing", lambda t: read_set(t / "Missing"), FileNotFoundError, "[Errno 2] {}/Missing is not a set"),
    ("read_set, a file", lambda t: read_set(a_file(t)), NotADirectoryError, "[Errno 20] {}/plain.im7 is not a set"),
    ("read_set, plain folder", lambda t: read_set(t), BadFileError, "{} is not a set"),
    ("read_set, a user's text at the set's name", lambda t: read_set(users_text(t)), BadFileError,
     "{0}/x.set is no parameter file of a set (it holds no set parameters), so {0}/x names no set"),
    ("read_set, a user's text named as the set's file", lambda t: read_set(str(users_text(t)) + ".set"),
     BadFileError, "{0}/x.set is no parameter file of a set (it holds no set parameters)"),
    ("is_multiset, a user's text at the set's name", lambda t: is_multiset(users_text(t)), BadFileError,
     "{0}/x.set is no parameter file of a set (it holds no set parameters)"),
    ("write_set over a user's text", lambda t: write_set([words()], users_text(t)), FileExistsError,
     "set can't be created: the file {0}/x.set holds no set parameters, it is not a set's; nothing was written"),
    ("read_set, a name ending in a dot", lambda t: read_set(str(t) + "/x."), ValueError,
     'No set can be read at "{0}/x.": '),
    ("is_multiset, a name ending in a blank", lambda t: is_multiset(str(t) + "/x "), ValueError,
     'No set can be read at "{0}/x ": '),
    ("read_particles, image set", lambda t: read_particles(image_set(t)), BadFileError,
     "{}/Images is an image set, not a particle field: use ondrek.io.set.read_set to read it"),
    ("write_set below a file", lambda t: write_set([words()], a_file(t) / "Set"), NotADirectoryError,
     "[Errno 20] set can't be created: {0}/plain.im7 is not a folder: '{0}/plain.im7/Set'"),
    ("write_set onto a file", lambda t: write_set([words()], a_file(t)), NotADirectoryError,
     "[Errno 20] set can't be created: a file of that name is in the way: '{}/plain.im7'"),
    ("write_set into a folder of files", lambda t: (a_file(t), write_set([words()], t))[1], FileExistsError,
     "[Errno 17] set can't be created: the folder is not a set and holds other files (plain.im7)"),
    ("write_particles below a file", lambda t: write_particles(particles_of(particle_t), a_file(t) / "a" / "P"),
     NotADirectoryError, "[Errno 20] set can't be created: {0}/plain.im7 is not a folder: '{0}/plain.im7/a/P'"),
    ("scribe into a missing folder", lambda t: scribe(words(), t / "missing" / "x.im7"), FileNotFoundError,
     "[Errno 2] file {0}/missing/x.im7 can't be written: No such file or directory: '{0}/missing/x.im7'"),
    ("scribe onto a folder", lambda t: scribe(words(), t), IsADirectoryError,
     "[Errno 21] file {0} can't be written: Is a directory: '{0}'"),
    ("scribe below a file", lambda t: scribe(words(), a_file(t) / "x.im7"), NotADirectoryError,
     "[Errno 20] file {0}/plain.im7/x.im7 can't be written: Not a directory: '{0}/plain.im7/x.im7'"),
    ("write_set, compress text", lambda t: write_set([words()], t / "S", compress="no"), TypeError,
     "compress must be True or False, not 'no'"),
    ("scribe, compress text", lambda t: scribe(words(), t / "x.im7", compress="yes"), TypeError,
     "compress must be True or False, not 'yes'"),
    ("scribe, compress None", lambda t: scribe(words(), t / "x.im7", compress=None), TypeError,
     "compress must be True or False, not None"),
    ("write_set, unknown option", lambda t: write_set([words()], t / "S", packing=0), TypeError,
     "write_set() got an unexpected keyword argument 'packing'"),
    ("write_particles, particles of another dtype", lambda t: write_particles(particles_of(OTHER_PARTICLES), t / "P"),
     TypeError, "'particles' block 0: particles of dtype %s lack the field 'intensity' of particle_t "
                "(fields x, y, z, intensity)" % OTHER_PARTICLES),
    ("write_particles, particles with more fields",
     lambda t: write_particles(particles_of(np.dtype(particle_t.descr + [("id", np.int32)])), t / "P"),
     TypeError, "have the field 'id', which particle_t (fields x, y, z, intensity) has not"),
]


@pytest.mark.parametrize("name, call, kind, text", ERRORS, ids=[e[0] for e in ERRORS])
def test_errors_are_the_classes_python_users_expect(tmp_path, name, call, kind, text):
    with pytest.raises(Exception) as raised:
        call(tmp_path)
    assert type(raised.value) is kind, repr(raised.value)
    assert text.format(tmp_path) in str(raised.value)
    if kind is BadFileError:
        assert isinstance(raised.value, OSError)
    if isinstance(raised.value, OSError):
        # The file the error is about, for a caller that reports or handles it.
        assert raised.value.filename, repr(raised.value)
    assert not (tmp_path / "S").exists() and not (tmp_path / "P").exists()


def test_the_package_error_class_pickles_with_its_file():
    import pickle
    error = pickle.loads(pickle.dumps(BadFileError("x.im7: damaged", "x.im7")))
    assert (type(error), str(error), error.filename) == (BadFileError, "x.im7: damaged", "x.im7")


PUBLIC = [
    (lector_module, ["lector"], []),
    (scribe_module, ["scribe", "arrays_to_buffer", "get_3d_shape"], []),
    (set_module, ["read_set", "is_multiset", "append_to_set", "write_set"], ["Set", "SetView"]),
    (particles_module, ["read_particles", "write_particles"],
     ["TimeResolvedParticleField", "DoublePulseParticleField", "FourPulseParticleField"]),
]


@pytest.mark.parametrize("module, functions, classes", PUBLIC, ids=[p[0].__name__ for p in PUBLIC])
def test_help_shows_parameters_and_a_description(module, functions, classes):
    for name in functions + classes:
        assert (getattr(module, name).__doc__ or "").strip(), name
    for name in functions:
        assert list(inspect.signature(getattr(module, name)).parameters), name
    assert str(inspect.signature(set_module.write_set)) == "(input, path, *, compress=True)"
    assert str(inspect.signature(set_module.append_to_set)) == "(buffer, path, *, compress=True)"


LOCALE = """
import locale, sys
locale.setlocale(locale.LC_ALL, sys.argv[1])
before = locale.setlocale(locale.LC_ALL)
import numpy as np
import ondrek.io.set
from ondrek.io.set import is_multiset, read_set, write_set
after = locale.setlocale(locale.LC_ALL)
values = np.arange(12, dtype=np.float32).reshape(3, 4) / 8 - 0.25
write_set([values], sys.argv[2])
back = read_set(sys.argv[2])[0].frames[0].as_masked_array()
print(before == after, locale.setlocale(locale.LC_NUMERIC) == sys.argv[1], bool((back == values).all()))
"""


def usable_locale():
    import locale
    for name in ("de_DE.UTF-8", "de_DE.utf8"):
        try:
            saved = locale.setlocale(locale.LC_ALL)
            locale.setlocale(locale.LC_ALL, name)
            locale.setlocale(locale.LC_ALL, saved)
            return name
        except locale.Error:
            continue
    return None


def test_importing_keeps_the_process_locale(tmp_path):
    name = usable_locale()
    if name is None:
        pytest.skip("no German locale on this machine")
    result = subprocess.run([sys.executable, "-c", LOCALE, name, str(tmp_path / "Numbers")], capture_output=True,
                            text=True, timeout=60, env=dict(os.environ, LC_ALL=name))
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["True", "True", "True"]
    assert "QCoreApp" not in result.stdout + result.stderr


def package_modules(package_root):
    """The names of every module of the package below package_root (the folder that holds
    "ondrek"), native and pure-Python."""
    names = []
    for folder, _, files in os.walk(os.path.join(package_root, "ondrek")):
        for file in sorted(files):
            stem = file.split(".")[0]
            if not (file.endswith(".py") or file.endswith(".so")) or stem.startswith("_") and stem != "__init__":
                continue
            parts = os.path.relpath(os.path.join(folder, stem), package_root).split(os.sep)
            if parts[-1] == "__init__":
                parts.pop()
            names.append(".".join(parts))
    return sorted(set(names))


IMPORT_KEEPS_LOCALE = """
import locale, sys
locale.setlocale(locale.LC_ALL, sys.argv[1])
before = locale.setlocale(locale.LC_ALL)
import importlib
importlib.import_module(sys.argv[2])
print(sys.argv[2], before == locale.setlocale(locale.LC_ALL), locale.setlocale(locale.LC_NUMERIC) == sys.argv[1])
"""


def imports_keep_the_locale(package_root):
    """Imports each module of the package under package_root first in an interpreter of
    its own (the first native module loads the core libraries), in the German locale."""
    name = usable_locale()
    if name is None:
        pytest.skip("no German locale on this machine")
    modules = package_modules(package_root)
    assert {"ondrek.io.lector", "ondrek.io.particles", "ondrek.io.set", "ondrek.io.paths",
            "ondrek.io.type_mapper"} <= set(modules)
    environment = dict(os.environ, PYTHONPATH=package_root, LC_ALL=name, PYTHONNOUSERSITE="1")
    runs = [subprocess.Popen([sys.executable, "-c", IMPORT_KEEPS_LOCALE, name, module], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, env=environment, cwd="/") for module in modules]
    for module, run in zip(modules, runs):
        out, err = run.communicate(timeout=120)
        assert run.returncode == 0, (module, err)
        assert out.split() == [module, "True", "True"], (module, out, err)


def test_importing_any_module_first_keeps_the_locale():
    import ondrek
    imports_keep_the_locale(os.path.dirname(os.path.dirname(ondrek.__file__)))


def test_importing_any_module_of_the_installed_package_keeps_the_locale(tmp_path):
    build = os.environ.get("WEX_BUILD_DIR")
    folder = os.environ.get("WEX_PYTHON_INSTALL_DIR")
    if not build or not folder:
        pytest.skip("not run from the build tree's tests")
    prefix = str(tmp_path / "prefix")
    for component in ("Runtime", "Python"):
        result = subprocess.run([os.environ["WEX_CMAKE"], "--install", build, "--prefix", prefix,
                                 "--component", component], capture_output=True, text=True, timeout=300)
        assert result.returncode == 0, result.stdout + result.stderr
    imports_keep_the_locale(os.path.join(prefix, folder))
    # The installed package is the one imported, and it reads and writes sets.
    name = usable_locale()
    environment = dict(os.environ, PYTHONPATH=os.path.join(prefix, folder), LC_ALL=name, PYTHONNOUSERSITE="1")
    result = subprocess.run([sys.executable, "-c", "import ondrek; print(ondrek.__file__)\n" + LOCALE, name,
                             str(tmp_path / "Numbers")], capture_output=True, text=True, timeout=60, env=environment)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == [os.path.join(prefix, folder, "ondrek", "__init__.py"), "True", "True", "True"]


def needed_libraries(path):
    result = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    return [line.split("[")[1].split("]")[0] for line in result.stdout.splitlines() if "(NEEDED)" in line]


# Loading any native module loads the core libraries, in every build: the package loads
# them once, with its first module, and keeps the locale they set then. The probe is linked
# as the package's modules are, after the --as-needed that Debian's compiler passes
# outside sanitizer builds, and calls nothing of the core.
def test_every_native_module_needs_the_core_libraries():
    import ondrek.io
    folder = os.path.dirname(ondrek.io.__file__)
    modules = [os.path.join(folder, name) for name in sorted(os.listdir(folder)) if name.endswith(".so")]
    probe = os.environ.get("WEX_NEEDED_PROBE")
    if probe:
        modules.append(probe)
    assert len(modules) >= 11
    for module in modules:
        needed = needed_libraries(module)
        for library in ("libWexbase.so", "libHn.Utils.so"):
            assert any(name.startswith(library) for name in needed), (module, needed)


def test_importing_the_readers_prints_nothing():
    result = subprocess.run([sys.executable, "-c", "import ondrek.io.lector, ondrek.io.particles, ondrek.io.set"],
                            capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout == ""


PERMISSIONS = """
import os, shutil, stat, sys, tempfile
import numpy as np
from ondrek.io.lector import lector
from ondrek.io.scribe import scribe
from ondrek.io.set import write_set
root = tempfile.mkdtemp(prefix="ondrek-permissions")
locked = os.path.join(root, "locked")
os.mkdir(locked)
secret = os.path.join(root, "secret.im7")
scribe(np.zeros((2, 2), np.uint16), secret)
os.chmod(locked, stat.S_IRUSR | stat.S_IXUSR)
os.chmod(secret, 0)
calls = [("lector", lambda: lector(secret)),
         ("scribe", lambda: scribe(np.zeros((2, 2), np.uint16), os.path.join(locked, "x.im7"))),
         ("write_set", lambda: write_set([np.zeros((2, 2), np.uint16)], os.path.join(locked, "Set")))]
for name, call in calls:
    try:
        call()
        print(name, "no error")
    except Exception as error:
        print(name, type(error).__name__, root in str(error))
print(sorted(os.listdir(locked)))
os.chmod(locked, stat.S_IRWXU)
shutil.rmtree(root)
"""


def test_refused_permissions_are_permission_errors():
    # Root may read and write everything: the calls run in a child that drops to an
    # unprivileged user first.
    code = PERMISSIONS
    environment = None
    if os.geteuid() == 0:
        prelude, environment = nobody_child()
        code = prelude + code
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60, cwd="/",
                            env=environment)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == ["lector PermissionError True", "scribe PermissionError True",
                                          "write_set PermissionError True", "[]"]


PRIVATE_CHECKOUT = """
import subprocess, sys
sys.path.insert(0, sys.argv[1])
from conftest import nobody_child
prelude, environment = nobody_child()
result = subprocess.run([sys.executable, "-c", prelude + "import ondrek.io.set; print('imported')"],
                        capture_output=True, text=True, env=environment, cwd="/", timeout=60)
print(result.stdout.strip(), result.returncode, result.stderr[-500:])
"""


def test_a_child_that_drops_to_nobody_finds_the_package_of_a_private_checkout():
    """The package in a folder that only root may enter (a checkout in root's home or in a
    folder made by mktemp -d): the tests' helper gives the unprivileged child a copy that
    it may read, so the child imports the package."""
    nobody_child()
    import shutil
    import tempfile
    from conftest import _built_libraries
    package = os.path.dirname(os.path.dirname(set_module.__file__))
    private = tempfile.mkdtemp(prefix="ondrek-private")
    try:
        os.chmod(private, 0o700)
        shutil.copytree(package, os.path.join(private, "python", "ondrek"))
        environment = dict(os.environ)
        environment["PYTHONPATH"] = os.path.join(private, "python")
        # The copied modules find the libraries of the build tree by the library path.
        folders = sorted(set(os.path.dirname(path) for _, path in _built_libraries(set_module.__file__)))
        environment["LD_LIBRARY_PATH"] = os.pathsep.join(folders)
        result = subprocess.run([sys.executable, "-c", PRIVATE_CHECKOUT, os.path.dirname(os.path.abspath(__file__))],
                                capture_output=True, text=True, timeout=120, env=environment, cwd="/")
        assert result.returncode == 0, result.stderr
        assert result.stdout.startswith("imported 0"), result.stdout
    finally:
        shutil.rmtree(private)
