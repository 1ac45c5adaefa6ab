"""One rule for a set's name in every Python call, the rule of the set layer's door
(SetApi::RealSetPath): the set x in the folder D is named as "D/x", "D/x/", "D/x.set",
"D/x.SET", "D/./x", "D/U/../x", through a link to its parent folder, or through links at
another name (both the folder and the ".set" file links, or only one of them); every call
that takes a set's name acts on the real set D/x whichever spelling it is given, as the
C++ factory does, and a name that names no set is refused by every call alike."""

import errno
import os

import numpy as np
import pytest

import core_probe
from ondrek.io import set_files
from ondrek.io.lector import lector
from ondrek.io.particles import read_particles, write_particles
from ondrek.io.scribe import scribe
from ondrek.io.set import append_to_set, is_multiset, read_set, write_set
from test_particles import tracked_dict
from test_set_files import pixels, tree, words
from test_set_links import held_by_another

# The spellings of the set D/x: (the name, whether it names the set's folder, so that a file
# inside the set is reached below it).
SPELLINGS = [
    ("D/x", True),
    ("D/x/", True),
    ("D/x.set", False),
    ("D/x.SET", False),
    ("D/x.Set/", False),
    ("D/./x", True),
    ("D/U/../x", True),
    ("DL/x", True),
    ("DL/x.SET", False),
    ("both", True),
    ("both.set", False),
    ("both.SET", False),
    ("absolute", True),
    ("absolute.set", False),
    ("folder", True),
    ("folder.SET", False),
    ("parameters", False),
    ("parameters.set", False),
]


def lay_out(root, make):
    """The set D/x (made by make), the folder D/U, the link DL to D, and at other names:
    "both" (folder and ".set" file links to x's, relative), "absolute" (the same, absolute),
    "folder" (only the folder, a link to x's), "parameters" (only the ".set" file, a link to
    x's). Returns the real set's folder."""
    real = os.path.join(root, "D", "x")
    os.makedirs(os.path.join(root, "D", "U"))
    make(real)
    with open(os.path.join(real, "notes.txt"), "wb") as file:
        file.write(b"the user's notes")
    os.symlink("D", os.path.join(root, "DL"))
    for name, suffixes, goal in (("both", ("", ".set"), "D/x"), ("absolute", ("", ".set"), real),
                                 ("folder", ("",), "D/x"), ("parameters", (".set",), "D/x")):
        for suffix in suffixes:
            os.symlink(goal + suffix, os.path.join(root, name + suffix))
    return real


def links(root):
    return {entry: os.readlink(os.path.join(root, entry)) for entry in sorted(os.listdir(root))
            if os.path.islink(os.path.join(root, entry))}


def values(path):
    return [int(pixels(buffer)[0, 0]) for buffer in read_set(path)]


def image_set(path):
    write_set([words(1), words(2)], path, compress=False)


def particle_set(path):
    write_particles(tracked_dict(2, 2, [0, 1], [2, 1], names=()), path)


def field_text(path):
    return repr(read_particles(path))


def in_set(name, file):
    return os.path.join(name, file)


# Each call on a set's name: (call, fixture, what the call does with the name, what is
# checked at the real set afterwards). A call's result and the real set's state are
# compared with the same things read from the real set by its plain name, so that a call
# acting on another set, or refusing the name, fails.
def read_set_values(name, real):
    assert values(name) == values(real) == [1, 2]


def is_multiset_answer(name, real):
    assert is_multiset(name) is is_multiset(real) is False


def appended(name, real):
    append_to_set(words(3), name, compress=False)
    assert values(real) == [1, 2, 3]


def written(name, real):
    write_set([words(5)], name, compress=False)
    assert values(real) == [5]
    with open(os.path.join(real, "notes.txt"), "rb") as file:
        assert file.read() == b"the user's notes"


def read_by_lector(name, real):
    assert int(pixels(lector(in_set(name, "B00002.im7")))[0, 0]) == 2


def written_by_scribe(name, real):
    scribe(words(7), in_set(name, "B00003.im7"), compress=False)
    assert values(real) == [1, 2, 7]


def read_particle_field(name, real):
    assert field_text(name) == field_text(real) == "<2-pulse particle field with 2 blocks and 2 tracks>"


def written_particle_field(name, real):
    write_particles(tracked_dict(1, 2, [0], [2], names=()), name)
    assert field_text(real) == "<2-pulse particle field with 1 blocks and 1 track>"


def write_target(name, real):
    assert set_files.linked_set(set_files.named_set_folder(name)) == real


def own_entries(name, real):
    named = set_files.set_folder(set_files.absolute(name))
    found = set_files.set_own_entries(named)
    assert found == set_files.set_own_entries(real)
    assert os.path.join(real, "B00001.im7") in found[0]


def locked(name, real):
    lock = set_files.lock_target(set_files.set_folder(set_files.absolute(name)))
    try:
        assert held_by_another(os.path.join(os.path.dirname(real), ".x.writing.lock"))
    finally:
        lock.release()
    assert not os.path.lexists(os.path.join(os.path.dirname(real), ".x.writing.lock"))


def opened_by_cpp(name, real):
    type_id, buffers = core_probe.core_view(name)
    assert type_id == core_probe.core_view(real)[0]
    assert [int(pixels(buffer)[0, 0]) for buffer in buffers] == [1, 2]


def refused_as_cpp_create_refuses(check):
    """A call that writes a new set names it as a create does, which takes no trailing
    separator: it refuses such a name as the C++ create refuses it, and the set stays."""
    def refused(name, real):
        before = tree(os.path.dirname(real))
        with pytest.raises(ValueError) as refusal:
            check(name, real)
        assert "names no set" in str(refusal.value)
        with pytest.raises(Exception) as cpp:
            core_probe.factory_call("create or throw", name)
        assert name in str(cpp.value) and str(refusal.value).startswith(str(cpp.value).split(":")[0])
        assert tree(os.path.dirname(real)) == before
    return refused


# (call, fixture, check, whether it takes a file inside the set rather than the set's name,
# whether it names a new set as a create does)
CALLS = [
    ("read_set", image_set, read_set_values, False, False),
    ("is_multiset", image_set, is_multiset_answer, False, False),
    ("append_to_set", image_set, appended, False, False),
    ("write_set", image_set, written, False, True),
    ("lector", image_set, read_by_lector, True, False),
    ("scribe", image_set, written_by_scribe, True, False),
    ("read_particles", particle_set, read_particle_field, False, False),
    ("write_particles", particle_set, written_particle_field, False, True),
    ("set_files.linked_set", image_set, write_target, False, True),
    ("set_files.set_own_entries", image_set, own_entries, False, False),
    ("set_files.lock_target", image_set, locked, False, False),
    ("C_SetFactory::Open", image_set, opened_by_cpp, False, False),
]

ROWS = [(call, make, refused_as_cpp_create_refuses(check) if creates and spelling.endswith("/") else check, spelling)
        for call, make, check, inside, creates in CALLS for spelling, folder in SPELLINGS if folder or not inside]


@pytest.mark.parametrize("call, make, check, spelling", ROWS, ids=["%s-%s" % (row[0], row[3]) for row in ROWS])
def test_every_call_acts_on_the_real_set_whichever_spelling_names_it(tmp_path, monkeypatch, call, make, check,
                                                                    spelling):
    root = str(tmp_path)
    real = lay_out(root, make)
    monkeypatch.chdir(root)
    links_before = links(root)
    outside = {key: value for key, value in tree(root).items() if not key.startswith("D")}
    check(spelling, real)
    # The links stay as they were (a call never replaces a link with a set of its own),
    # and nothing is made beside them.
    assert links(root) == links_before
    assert {key: value for key, value in tree(root).items() if not key.startswith("D")} == outside


# Names that name no set: every call refuses them alike (ValueError naming the name), before
# anything is read, locked or written.
NO_SET = ["D/x/.", "D/x/..", "D/.set", "D/x.set.set", "D/x."]

REFUSING = [
    ("read_set", lambda name: read_set(name)),
    ("is_multiset", lambda name: is_multiset(name)),
    ("append_to_set", lambda name: append_to_set(words(3), name)),
    ("write_set", lambda name: write_set([words(3)], name)),
    ("read_particles", lambda name: read_particles(name)),
    ("write_particles", lambda name: write_particles(tracked_dict(1, 2, [0], [1], names=()), name)),
    ("set_files.named_set_folder", lambda name: set_files.named_set_folder(name)),
]


@pytest.mark.parametrize("name", NO_SET)
def test_every_call_refuses_a_name_of_no_set_alike(tmp_path, monkeypatch, name):
    root = str(tmp_path)
    lay_out(root, image_set)
    monkeypatch.chdir(root)
    before = tree(root)
    for call, run in REFUSING:
        with pytest.raises(ValueError) as refusal:
            run(name)
        assert "names no set" in str(refusal.value), (call, str(refusal.value))
    assert tree(root) == before


# ---- Links that another account planted in a shared folder ----

def planted(root):
    """A set of the caller's in a folder only the caller enters (victim/x, 2 buffers), and a
    folder "shared" with the sticky bit that anyone may write to, in which another account
    (nobody) made: "out" and "out.set" (links to victim/x), "new" and "new.set" (links to
    where a set victim/made would be) and "dir" (a link to the folder victim). Returns the
    victim folder."""
    import pwd
    nobody = pwd.getpwnam("nobody")
    victim = os.path.join(root, "victim")
    shared = os.path.join(root, "shared")
    os.makedirs(victim)
    os.makedirs(shared)
    os.chmod(victim, 0o700)
    os.chmod(shared, 0o1777)
    image_set(os.path.join(victim, "x"))
    for name, goal in (("out", "x"), ("out.set", "x.set"), ("new", "made"), ("new.set", "made.set"), ("dir", "")):
        link = os.path.join(shared, name)
        os.symlink(os.path.join(victim, goal) if goal else victim, link)
        os.lchown(link, nobody.pw_uid, nobody.pw_gid)
    return victim


PLANTED_NAMES = ["shared/out", "shared/out.set", "shared/new", "shared/dir/x", "shared/dir/made"]

PLANTED_CALLS = [
    ("read_set", lambda name: read_set(name)),
    ("is_multiset", lambda name: is_multiset(name)),
    ("append_to_set", lambda name: append_to_set(words(3), name, compress=False)),
    ("write_set", lambda name: write_set([words(5)], name, compress=False)),
    ("scribe", lambda name: scribe(words(7), in_set(name, "B00003.im7"), compress=False)),
    ("read_particles", lambda name: read_particles(name)),
    ("write_particles", lambda name: write_particles(tracked_dict(1, 2, [0], [2], names=()), name)),
    ("C_SetFactory::Open", lambda name: core_probe.core_view(name)),
]


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root to give links to another account")
@pytest.mark.parametrize("call, run", PLANTED_CALLS, ids=[row[0] for row in PLANTED_CALLS])
def test_no_call_follows_another_accounts_link_in_a_sticky_shared_folder(tmp_path, monkeypatch, call, run):
    root = str(tmp_path)
    os.chmod(root, 0o755)
    victim = planted(root)
    monkeypatch.chdir(root)
    for name in PLANTED_NAMES:
        if call == "scribe" and name.endswith(".set"):
            continue  # a file inside a set is named below the set's folder
        victim_before = tree(victim)
        shared_before = links(os.path.join(root, "shared"))
        with pytest.raises(Exception) as refusal:
            run(name)
        if call == "scribe" and name in ("shared/new", "shared/dir/made"):
            # No set's folder is there: the file's own write fails where the link leads.
            assert isinstance(refusal.value, OSError), (name, refusal.value)
        else:
            assert "another account" in str(refusal.value), (name, refusal.value)
            if call != "C_SetFactory::Open":  # the test probe's own error class
                assert isinstance(refusal.value, PermissionError), (name, refusal.value)
                assert refusal.value.errno == errno.EACCES, (name, refusal.value)
        assert tree(victim) == victim_before, name
        assert links(os.path.join(root, "shared")) == shared_before, name
        assert sorted(os.listdir(os.path.join(root, "shared"))) == sorted(shared_before), name
    # The caller's own links there are followed as before.
    for suffix in ("", ".set"):
        os.symlink(os.path.join(victim, "x" + suffix), os.path.join(root, "shared", "mine" + suffix))
    assert values("shared/mine") == [1, 2]
