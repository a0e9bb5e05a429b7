"""The manager in a program directory that others of the BBS's group can
write and that a sysop fills from DOS backups: lower-case copies of the
table and its indexes, links planted at its files and temporaries, FIFOs,
indexes of another table or of a newer one, a UPW.DAT held locked, umask 000
and a file size limit. Each situation is built from outside and the files
are checked afterwards; `gtv --check` tells whether the indexes are in step
with the table. A hang would fail on the harness's timeouts."""
import fcntl
import os
import shutil
import stat
import subprocess

import pytest

from pty_spawn import spawn
from manager_session import (CTRL_W, ENTER, Gtv, at_main_menu, check_value, config_bytes,
                             deposit_record, log_in, table_records)

PASSWORD = "SwordFish"
HOME_KEY, DOWN = "\x1bOH", "\x1bOB"
DEPOSITS = [
    ("ZED ZULU", "555-1234", "MOORE", "P1", "06-15-24"),
    ("amy adams", "555-2222", "BAKER", "P2", "06-15-24"),
    ("bob brown", "555-3333", "ADLER", "P3", "06-15-24"),
]
VICTIM = b"a file of someone else's, outside the program directory\r\n"
OTHER_USER = 65534  # nobody
LOWER = {"GTV.DBF": "gtv.dbf", "PNAME.IND": "pname.ind", "PMAID.IND": "pmaid.ind"}

needs_root = pytest.mark.skipif(os.geteuid() != 0,
                                reason="planting a link of another user takes root")


@pytest.fixture
def runs():
    started = []
    yield started
    for g in started:
        g.close()


def start(runs, home, env=None):
    g = Gtv(home, env=env)
    runs.append(g)
    log_in(g, PASSWORD)
    at_main_menu(g)
    return g


def append(g, count):
    g.send("a")
    g.wait_for("%d record(s) added..." % count)
    g.send(" ")
    g.wait_gone("record(s) added...")


def quit_manager(g):
    g.send("q")
    assert g.wait_exit() == 0


def bank(runs, home, deposits=DEPOSITS):
    """A program directory whose table holds the deposits, with both indexes."""
    (home / "GTV.CFG").write_bytes(config_bytes(check_value(PASSWORD)))
    (home / "UPW.DAT").write_bytes(b"".join(deposit_record(*d) for d in deposits))
    g = start(runs, home)
    append(g, len(deposits))
    quit_manager(g)


def check(home):
    proc = subprocess.run([os.environ["GTV"], "--check"], capture_output=True, timeout=60,
                          env=dict(os.environ, GTV_HOME=str(home), GTV_CLOCK="2024-06-15 10:00:00"))
    return proc.returncode, proc.stdout + proc.stderr


def utilities(g, letter):
    g.send("u")
    g.wait_for("Rebuilds all index files")
    g.send(letter)


def do_pack(g, home=None):
    g.send("r")
    g.wait_for("User Name   :")
    g.send(HOME_KEY + "d")
    g.wait_for("DELETED")
    g.send("c")
    g.wait_for("Remove all records marked as deleted?")
    g.send("y")
    g.wait_for("/  2")
    g.send("q")
    g.wait_for("Grandtusk Password Bank")


def do_zap(g, home=None):
    utilities(g, "z")
    g.wait_for("should we continue?")
    g.send("y")
    g.wait_gone("should we continue?")


def do_rebuild(g, home=None):
    utilities(g, "r")
    g.wait_for("Rebuilding Index Files")
    g.wait_gone("Rebuilding Index Files")


def do_edit(g, home=None):
    g.send("r")
    g.wait_for("User Name   :")
    g.send(HOME_KEY)
    g.wait_for("User Name   : Amy Adams")
    g.send("e")
    g.send(DOWN + DOWN + "aaron" + CTRL_W, settle=0.5)
    g.wait_for("Mother's Maiden Name  : AARON")
    g.send("q")
    g.wait_for("Grandtusk Password Bank")


def do_append(g, home):
    (home / "UPW.DAT").write_bytes(deposit_record("CARL COLE", "555-9", "OAK", "P9", "06-15-24"))
    append(g, 1)


OPERATIONS = {"pack": (do_pack, 2), "zap": (do_zap, 0), "rebuild": (do_rebuild, 3),
              "edit": (do_edit, 3), "append": (do_append, 4)}


@pytest.mark.parametrize("operation", sorted(OPERATIONS))
def test_every_operation_works_on_lower_case_copies_and_keeps_their_names(tmp_path, runs,
                                                                          operation):
    bank(runs, tmp_path)
    for upper, lower in LOWER.items():
        os.rename(tmp_path / upper, tmp_path / lower)
    g = start(runs, tmp_path)
    run, records = OPERATIONS[operation]
    run(g, tmp_path)
    quit_manager(g)
    names = sorted(os.listdir(tmp_path))
    assert names == sorted(["GTV.CFG", *LOWER.values()]), names
    assert len(table_records(tmp_path / "gtv.dbf")) == records
    code, said = check(tmp_path)
    assert code == 0 and b"agree with it" in said, said
    if operation == "edit":
        assert table_records(tmp_path / "gtv.dbf")[1]["MAIDEN"] == "AARON"
    # The next start opens them as they are.
    quit_manager(start(runs, tmp_path))


@needs_root
@pytest.mark.parametrize("operation, temporaries", [
    ("pack", ["GTV.$DB", "PNAME.$IX", "PMAID.$IX"]),
    ("zap", ["GTV.$DB", "PNAME.$IX", "PMAID.$IX"]),
    ("rebuild", ["PNAME.$IX", "PMAID.$IX"]),
])
def test_links_planted_at_the_temporaries_are_never_written_through(tmp_path, runs, operation,
                                                                    temporaries):
    home = tmp_path / "bank"
    home.mkdir()
    bank(runs, home)
    victims = []
    for name in temporaries:
        target = tmp_path / ("victim-" + name)
        target.write_bytes(VICTIM)
        os.symlink(target, home / name)
        os.lchown(home / name, OTHER_USER, OTHER_USER)
        victims.append(target)
    g = start(runs, home)
    OPERATIONS[operation][0](g, home)
    quit_manager(g)
    for target in victims:
        assert target.read_bytes() == VICTIM
    for name in ("GTV.DBF", "PNAME.IND", "PMAID.IND"):
        assert (home / name).is_file() and not (home / name).is_symlink()
    assert sorted(os.listdir(home)) == sorted(["GTV.CFG", "GTV.DBF", "PNAME.IND", "PMAID.IND"])
    assert check(home)[0] == 0


@needs_root
def test_a_planted_link_at_a_file_is_refused_and_its_target_untouched(tmp_path, runs):
    home = tmp_path / "bank"
    home.mkdir()
    bank(runs, home)
    target = tmp_path / "victim"
    target.write_bytes(VICTIM)
    os.chmod(target, 0o666)
    os.symlink(target, home / "UPW.DAT")
    os.lchown(home / "UPW.DAT", OTHER_USER, OTHER_USER)
    g = start(runs, home)  # the start makes secret files private: not through the link
    g.send("a")
    g.wait_for("Unable to open UPW.DAT...")
    g.send(" ")
    g.wait_gone("Unable to open UPW.DAT...")
    quit_manager(g)
    assert target.read_bytes() == VICTIM
    assert stat.S_IMODE(target.stat().st_mode) == 0o666
    assert len(table_records(home / "GTV.DBF")) == 3


def test_a_fifo_at_upw_dat_gets_its_error_box_at_once(tmp_path, runs):
    bank(runs, tmp_path)
    os.mkfifo(tmp_path / "UPW.DAT")
    g = start(runs, tmp_path)
    g.send("a")
    g.wait_for("Unable to open UPW.DAT...")
    g.send(" ")
    g.wait_gone("Unable to open UPW.DAT...")
    quit_manager(g)
    assert stat.S_ISFIFO(os.lstat(tmp_path / "UPW.DAT").st_mode)


def first_start(runs, home, prefix=()):
    """The manager started as far as GTV.CFG, under `prefix` (prlimit ...)."""
    g = Gtv(home)
    runs.append(g)
    g.child.close(force=True)
    env = dict(os.environ, GTV_HOME=str(home), GTV_CLOCK="2024-06-15 10:00:00",
               TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
    g.child = spawn([*prefix, os.environ["GTV"]], env=env, cwd=str(home), dimensions=(25, 80))
    return g


@pytest.mark.parametrize("situation, code", [("a FIFO at GTV.CFG", 5),
                                             ("a file size limit of 0", 101)])
def test_a_first_start_that_cannot_have_gtv_cfg_says_why_and_leaves_no_file(tmp_path, runs,
                                                                           situation, code):
    if situation == "a FIFO at GTV.CFG":
        os.mkfifo(tmp_path / "GTV.CFG")
        g = first_start(runs, tmp_path)
    else:
        g = first_start(runs, tmp_path, prefix=("prlimit", "--fsize=0"))
    g.wait_for("Error # %d" % code)
    assert "GTV.CFG" in g.text()
    g.send(" ")
    assert g.wait_exit() == code
    left = ["GTV.CFG"] if code == 5 else []  # the FIFO itself stays
    assert sorted(os.listdir(tmp_path)) == left  # the next start begins afresh


def test_a_locked_upw_dat_gets_a_box_after_the_doors_wait(tmp_path, runs):
    bank(runs, tmp_path)
    waiting = deposit_record("CARL COLE", "555-9", "OAK", "P9", "06-15-24")
    (tmp_path / "UPW.DAT").write_bytes(waiting)
    with open(tmp_path / "UPW.DAT", "rb") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        g = start(runs, tmp_path, env={"GTVD_LOCK_TIMEOUT": "3"})
        g.send("a")
        g.wait_for("UPW.DAT is in use by a door, waiting....")  # shown while it waits
        g.wait_for("UPW.DAT is in use by another program")
        g.send(" ")
        g.wait_gone("UPW.DAT is in use by another program")
        fcntl.flock(held, fcntl.LOCK_UN)
    append(g, 1)
    quit_manager(g)
    assert not (tmp_path / "UPW.DAT").exists()
    assert [r["NAME"].strip() for r in table_records(tmp_path / "GTV.DBF")][-1] == "Carl Cole"


@pytest.mark.parametrize("situation", ["another table of as many records",
                                       "the table restored from an older backup"])
def test_indexes_that_are_not_the_tables_are_rebuilt_at_the_start(tmp_path, runs, situation):
    home, other = tmp_path / "bank", tmp_path / "other"
    home.mkdir()
    other.mkdir()
    if situation == "another table of as many records":
        bank(runs, home)
        bank(runs, other, [("XAVER X", "1", "QUINN", "Q1", "06-15-24"),
                           ("YVES Y", "2", "RUSSO", "Q2", "06-15-24"),
                           ("WALT W", "3", "SMITH", "Q3", "06-15-24")])
        for name in ("PNAME.IND", "PMAID.IND"):
            shutil.copyfile(other / name, home / name)
        wanted = "bob"
    else:
        bank(runs, home, DEPOSITS[:2] + [("BOB BROWN", "555-3333", "ADLER", "P3", "06-15-24")])
        backup = (home / "GTV.DBF").read_bytes()
        g = start(runs, home)
        do_edit(g)  # Amy's maiden name BAKER becomes AARON in the newer indexes
        quit_manager(g)
        (home / "GTV.DBF").write_bytes(backup)
        wanted = "amy"
    g = start(runs, home)
    g.send("r")
    g.wait_for("User Name   :")
    g.send("f")
    g.send("u")
    g.wait_for("Enter User Name to find:")
    g.send(wanted + ENTER)
    g.wait_for("User Name   : " + wanted.capitalize())
    g.send("q")
    g.wait_for("Grandtusk Password Bank")
    quit_manager(g)
    code, said = check(home)
    assert code == 0 and b"agree with it" in said, said


def test_under_umask_000_the_manager_leaves_nothing_writable_by_others(tmp_path, runs):
    (tmp_path / "UPW.DAT").write_bytes(b"".join(deposit_record(*d) for d in DEPOSITS))
    os.chmod(tmp_path / "UPW.DAT", 0o660)
    old = os.umask(0)
    try:
        g = Gtv(tmp_path)
        runs.append(g)
        g.wait_for("Set Access Password")
        g.send(PASSWORD + ENTER)
        at_main_menu(g)
        append(g, 3)
        quit_manager(g)
    finally:
        os.umask(old)
    assert sorted(os.listdir(tmp_path)) == ["GTV.CFG", "GTV.DBF", "PMAID.IND", "PNAME.IND"]
    for name in os.listdir(tmp_path):
        assert stat.S_IMODE((tmp_path / name).stat().st_mode) & 0o007 == 0, name


@pytest.mark.skipif(os.environ.get("GTV_SANITIZED") == "1",
                    reason="the sanitizers reserve more address space than any limit here")
def test_memory_running_out_during_an_import_ends_through_the_error_handler(tmp_path, runs):
    bank(runs, tmp_path, DEPOSITS[:1])
    env = dict(os.environ, GTV_HOME=str(tmp_path))

    def import_under(limit_mb):
        proc = subprocess.run(["prlimit", "--as=%d" % (limit_mb << 20), os.environ["GTV"],
                               "--import"], capture_output=True, env=env, timeout=120)
        return proc.returncode, proc.stderr

    # The smallest of a few limits under which a small import goes through.
    (tmp_path / "UPW.DAT").write_bytes(deposit_record("AL", "1", "M", "P", "06-15-24"))
    limit = next(mb for mb in (16, 24, 32, 48, 64, 96) if import_under(mb)[0] == 0)
    big = b"".join(deposit_record("NAME %06d" % i, "1", "M%d" % i, "P", "06-15-24")
                   for i in range(300000))
    (tmp_path / "UPW.DAT").write_bytes(big)
    code, said = import_under(limit)
    assert code == 217, said
    assert b"Insufficient memory" in said
    assert (tmp_path / "UPW.DAT").read_bytes() == big  # kept for the next import
