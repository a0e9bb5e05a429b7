"""The door in program and node directories that others of the BBS's group
can write: links planted at its files, a stale second spelling of
EXITINFO.BBS, FIFOs where its files belong, umask 000 and a file size
limit. Every situation is built from outside, and the files are checked
byte for byte afterwards. A run that hung would fail on the harness's
timeout."""
import os
import stat
import subprocess

import pytest

from door_fixtures import door_env, exitinfo, gtvd, install, run_door_pipes

# Deposit, name confirmed, phone, maiden name, password, then no note and no
# second visit.
DEPOSIT = (b"Y" + b" " + b" " + b"Y" + b"N" + b"5551234567\r" + b"smith\r" + b"secret\r" + b"Y" +
           b"N")
VICTIM = b"a file of someone else's, outside the directories\r\n"
OTHER_USER = 65534  # nobody

needs_root = pytest.mark.skipif(os.geteuid() != 0,
                                reason="planting a link of another user takes root")


def plant_link(link, target):
    """A link owned by another user, as a member of the BBS's group plants it."""
    os.symlink(target, link)
    os.lchown(link, OTHER_USER, OTHER_USER)


def victim(tmp_path):
    path = tmp_path / "victim.txt"
    path.write_bytes(VICTIM)
    return path


def ra110_record():
    """A RemoteAccess 1.10 EXITINFO.BBS (1493 bytes) the door converts."""
    rec = bytearray(1493)
    rec[241:241 + 9] = bytes([8]) + b"Joe Blow"
    rec[303:303 + 9] = bytes([8]) + b"Sesame99"
    rec[459:459 + 9] = bytes([8]) + b"Sesame99"
    rec[435:437] = (60).to_bytes(2, "little")
    return bytes(rec)


# Where a link is planted (door or node directory, name) and the switches.
LINKED_FILES = [
    ("door", "UPW.DAT", ()),
    ("door", "GTVDUSE.LOG", ()),
    ("door", "GTVD.CFG", ()),
    ("door", "DEBUG01.JPD", ("/D",)),
    ("node", "DORINFO1.DEF", ()),
    ("node", "EXITINFO.BBS", ()),
]


@needs_root
@pytest.mark.parametrize("where, name, args", LINKED_FILES, ids=[n for _, n, _ in LINKED_FILES])
def test_a_planted_link_is_refused_as_a_directory_in_its_place_would_be(tmp_path, where, name,
                                                                          args):
    results = []
    for plant in ("directory", "link"):
        base = tmp_path / plant
        base.mkdir()
        door, node = install(base)
        target = victim(base)
        path = (door if where == "door" else node) / name
        if path.exists():
            path.unlink()
        if plant == "directory":
            path.mkdir()
        else:
            plant_link(path, target)
        code, _, _ = run_door_pipes(node, door, args=("/S", *args), keys=DEPOSIT)
        assert target.read_bytes() == VICTIM
        assert path.is_symlink() == (plant == "link")
        results.append(code)
    assert results[0] == results[1]


def test_a_hard_link_at_upw_dat_gets_no_deposit(tmp_path):
    # A second name for a file elsewhere (a member of the group may link any
    # file he can write): the deposit is refused, the other file untouched.
    door, node = install(tmp_path)
    target = victim(tmp_path)
    os.link(target, door / "UPW.DAT")
    code, out, _ = run_door_pipes(node, door, keys=DEPOSIT)
    assert code == 0
    assert b"Error accessing Data File!" in out
    assert target.read_bytes() == VICTIM


@needs_root
def test_a_link_of_the_doors_own_user_is_followed(tmp_path):
    door, node = install(tmp_path)
    real = tmp_path / "kept" / "UPW.DAT"
    real.parent.mkdir()
    os.symlink(real, door / "UPW.DAT")
    real.write_bytes(b"")
    code, _, _ = run_door_pipes(node, door, keys=DEPOSIT)
    assert code == 0
    assert len(real.read_bytes()) == 96


@needs_root
@pytest.mark.parametrize("temporary", ["EXITINFO.BBS.TMP", "EXITINFO.110.TMP"])
def test_a_link_at_a_temporary_name_is_never_written_through(tmp_path, temporary):
    door, node = install(tmp_path, exit_info=ra110_record())
    target = victim(tmp_path)
    plant_link(node / temporary, target)
    env = door_env(door, node, QUICK=None, SBBS=None)
    code, _, _ = run_door_pipes(node, door, keys=b"N", env=env)
    assert code == 21  # a caller of RemoteAccess 1.10 is sent back: the visit went as always
    assert target.read_bytes() == VICTIM
    assert (node / "EXITINFO.BBS").read_bytes() == ra110_record()
    assert not os.path.lexists(node / temporary)


def test_a_stale_second_spelling_never_replaces_the_bbss_record(tmp_path):
    record = exitinfo()
    door, node = install(tmp_path, exit_info=record)
    stale = ra110_record()
    (node / "Exitinfo.bbs").write_bytes(stale)
    code, _, _ = run_door_pipes(node, door, keys=DEPOSIT)
    assert code == 0  # the RemoteAccess 2.00 record was the one read: a whole visit
    assert (node / "EXITINFO.BBS").read_bytes() == record
    assert (node / "Exitinfo.bbs").read_bytes() == stale
    assert len((door / "UPW.DAT").read_bytes()) == 96
    assert sorted(os.listdir(node)) == ["DORINFO1.DEF", "EXITINFO.BBS", "Exitinfo.bbs"]


FIFO_FILES = [
    ("node", "DORINFO1.DEF", ()),
    ("node", "EXITINFO.BBS", ()),
    ("door", "GTVD.CFG", ()),
    ("door", "GTVDUSE.LOG", ()),
    ("door", "DEBUG01.JPD", ("/D",)),
    ("door", "UPW.DAT", ()),
]


@pytest.mark.parametrize("where, name, args", FIFO_FILES, ids=[n for _, n, _ in FIFO_FILES])
def test_a_fifo_gets_the_error_of_a_directory_in_its_place_at_once(tmp_path, where, name, args):
    results = []
    for plant in ("directory", "fifo"):
        base = tmp_path / plant
        base.mkdir()
        door, node = install(base)
        path = (door if where == "door" else node) / name
        if path.exists():
            path.unlink()
        if plant == "directory":
            path.mkdir()
        else:
            os.mkfifo(path)
        code, _, _ = run_door_pipes(node, door, args=("/S", *args), keys=DEPOSIT, timeout=20)
        results.append(code)
    assert results[0] == results[1]


def run_with(node, door, keys, preexec=None, prefix=()):
    proc = subprocess.run([*prefix, gtvd(), "/S", "/D"], cwd=node, input=keys,
                          capture_output=True, env=door_env(door, node), timeout=20,
                          preexec_fn=preexec)
    return proc.returncode


def test_under_umask_000_no_file_is_writable_by_others(tmp_path):
    door, node = install(tmp_path)
    assert run_with(node, door, DEPOSIT, preexec=lambda: os.umask(0)) == 0
    for name in ("GTVDUSE.LOG", "DEBUG01.JPD", "UPW.DAT"):
        mode = stat.S_IMODE((door / name).stat().st_mode)
        assert mode & 0o002 == 0, (name, oct(mode))
    for name in ("DEBUG01.JPD", "UPW.DAT"):
        assert stat.S_IMODE((door / name).stat().st_mode) & 0o007 == 0, name


def test_a_file_size_limit_ends_the_door_through_its_error_path(tmp_path):
    door, node = install(tmp_path, exit_info=ra110_record())
    code = run_with(node, door, b"N", prefix=("prlimit", "--fsize=0"))
    assert code > 0  # an exit code of its own, not a signal
    assert (node / "EXITINFO.BBS").read_bytes() == ra110_record()
    assert sorted(os.listdir(node)) == ["DORINFO1.DEF", "EXITINFO.BBS"]
    assert not (door / "UPW.DAT").exists()
