"""gtv --import and gtv --check, the sysop's cron work: no terminal, the
same locks as the menu commands, results on stdout, errors on stderr, no
password anywhere, exit codes as the manual page gives them."""
import fcntl
import os
import shutil
import subprocess

import pytest

from manager_session import (Gtv, at_main_menu, check_value, config_bytes, deposit_record,
                             find_file, index_walk, log_in, table_records)

PASSWORD = "SwordFish"

DEPOSITS = [
    # name, voice, maiden, password, date, as the door stores them
    ("JEAN-PAUL SMITH-JONES", "555-123-4567", "o'brien", "secret1", "06-15-24"),
    ("pat o'neil", "(416) 555-0199", "VAN_DYKE", "pass_word", "12-31-23"),
    ("ANNA BERG", "555 0000", "ADAMS", "ZEBRA", "01-02-24"),
]
SECRETS = ["secret1", "SECRET1", "pass_word", "PASS WORD", "ZEBRA", PASSWORD]


@pytest.fixture(scope="module")
def new_bank(tmp_path_factory):
    """The files of a bank set up by the real manager: GTV.CFG, the empty
    GTV.DBF and both index files."""
    home = tmp_path_factory.mktemp("bank")
    (home / "GTV.CFG").write_bytes(config_bytes(check_value(PASSWORD)))
    g = Gtv(home)
    try:
        log_in(g, PASSWORD)
        at_main_menu(g)
        g.send("q")
        assert g.wait_exit() == 0
    finally:
        g.close()
    return home


@pytest.fixture
def home(new_bank, tmp_path):
    bank = tmp_path / "bank"
    shutil.copytree(new_bank, bank)
    return bank


def gtv(home, *args, env=None):
    full_env = dict(os.environ, GTV_HOME=str(home), GTV_CLOCK="2024-06-15 10:00:00")
    full_env.pop("COUNTRY", None)
    full_env.update(env or {})
    run = subprocess.run([os.environ["GTV"], *args], env=full_env, stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=60)
    out, err = run.stdout.decode("cp437"), run.stderr.decode("cp437")
    for secret in SECRETS:
        assert secret not in out + err
    assert "\x1b" not in out + err  # nothing for a terminal
    return run.returncode, out, err


def write_upw(home, deposits, tail=b""):
    (home / "UPW.DAT").write_bytes(b"".join(deposit_record(*d) for d in deposits) + tail)


def walk_records(home, name):
    return [rec for rec, _ in index_walk(find_file(home, name))[0]]


def assert_indexes_match_table(home):
    records = table_records(find_file(home, "GTV.DBF"))
    by_name = sorted(range(1, len(records) + 1), key=lambda r: (records[r - 1]["NAME"], r))
    assert walk_records(home, "PNAME.IND") == by_name
    assert sorted(walk_records(home, "PMAID.IND")) == list(range(1, len(records) + 1))


def test_import_adds_the_deposits_then_erases_upw_dat_and_check_finds_all_well(home):
    write_upw(home, DEPOSITS, tail=b"\x05partial")
    rc, out, err = gtv(home, "--import")
    assert (rc, out, err) == (0, "3 record(s) added...\n", "")
    assert find_file(home, "UPW.DAT") is None
    records = table_records(find_file(home, "GTV.DBF"))
    assert [r["NAME"] for r in records] == ["Jean-Paul Smith-Jones", "Pat O'neil", "Anna Berg"]
    assert [r["PASSWRD"] for r in records] == ["SECRET1", "PASS WORD", "ZEBRA"]
    assert_indexes_match_table(home)

    rc, out, err = gtv(home, "--check")
    assert (rc, err) == (0, "")
    assert out == "GTV.DBF: 3 record(s); PNAME.IND and PMAID.IND agree with it.\n"

    # Nothing waiting: a quiet night is no error.
    assert gtv(home, "--import") == (0, "0 record(s) added... (no UPW.DAT waiting)\n", "")


def test_the_full_screen_manager_sees_what_the_import_added(home):
    write_upw(home, DEPOSITS)
    assert gtv(home, "--import")[0] == 0
    g = Gtv(home)
    try:
        log_in(g, PASSWORD)
        at_main_menu(g)
        g.send("a")
        g.wait_for("Unable to open UPW.DAT...")
    finally:
        g.close()
    assert len(table_records(find_file(home, "GTV.DBF"))) == 3


def damage_remove(home, name):
    os.remove(find_file(home, name))


def damage_truncate(home, name):
    path = find_file(home, name)
    data = open(path, "rb").read()
    open(path, "wb").write(data[:30])


def damage_key(home, name):
    """A key byte of node 1 changed past the first letter (the names differ
    there, so the keys stay in order and the tree opens), so the key no
    longer is the record's."""
    path = find_file(home, name)
    data = bytearray(open(path, "rb").read())
    size = data[10] + 21
    data[size + 21 + 5] = ord("~")
    open(path, "wb").write(bytes(data))


def damage_double_record(home, name):
    """The middle entry in key order names the first entry's record: the
    tree is sound and in order, but one record is in it twice and another
    not at all."""
    path = find_file(home, name)
    order = [rec for rec, _ in index_walk(path)[0]]
    data = bytearray(open(path, "rb").read())
    size = data[10] + 21
    for n in range(1, len(data) // size):
        if int.from_bytes(data[n * size:n * size + 4], "little") == order[1]:
            data[n * size:n * size + 4] = order[0].to_bytes(4, "little")
    open(path, "wb").write(bytes(data))


@pytest.mark.parametrize("damage,index,says", [
    (damage_remove, "PMAID.IND", "could not be opened"),
    (damage_truncate, "PNAME.IND", "could not be opened"),
    (damage_key, "PNAME.IND", "PNAME.IND holds an old key"),
    (damage_double_record, "PMAID.IND", "PMAID.IND holds record 3 twice"),
])
def test_check_rebuilds_a_damaged_index(home, damage, index, says):
    write_upw(home, DEPOSITS)
    assert gtv(home, "--import")[0] == 0
    damage(home, index)
    rc, out, err = gtv(home, "--check")
    assert (rc, err) == (1, "")
    assert says in out
    assert out.endswith("GTV.DBF: 3 record(s); PNAME.IND and PMAID.IND rebuilt.\n")
    assert_indexes_match_table(home)
    assert gtv(home, "--check")[0] == 0


def test_import_rebuilds_an_index_it_cannot_open(home):
    damage_remove(home, "PNAME.IND")
    write_upw(home, DEPOSITS[:1])
    rc, out, err = gtv(home, "--import")
    assert (rc, err) == (0, "")
    assert out.startswith("Index files rebuilt (") and out.endswith("1 record(s) added...\n")
    assert_indexes_match_table(home)


def test_a_damaged_table_is_reported_and_left_alone(home):
    table = find_file(home, "GTV.DBF")
    data = bytearray(open(table, "rb").read())
    data[0] = 0x42  # not a dBASE version byte
    open(table, "wb").write(bytes(data))
    write_upw(home, DEPOSITS)
    before = {name: open(home / name, "rb").read() for name in os.listdir(home)}
    for command in ("--check", "--import"):
        rc, out, err = gtv(home, command)
        assert (rc, out) == (210, "")
        assert err.startswith("gtv: Not a dBASE data file: ") and err.endswith("(error 210)\n")
    assert {name: open(home / name, "rb").read() for name in os.listdir(home)} == before


def test_without_a_table_nothing_is_created(tmp_path):
    for command in ("--import", "--check"):
        rc, out, err = gtv(tmp_path, command)
        assert (rc, out) == (2, "")
        assert "GTV.DBF not found: start gtv once" in err
    assert os.listdir(tmp_path) == []


def test_a_locked_upw_dat_is_left_for_the_next_night(home):
    write_upw(home, DEPOSITS)
    before = open(home / "UPW.DAT", "rb").read()
    with open(home / "UPW.DAT", "rb") as held:  # a door in the middle of its append
        fcntl.flock(held, fcntl.LOCK_EX)
        rc, out, err = gtv(home, "--import", env={"GTVD_LOCK_TIMEOUT": "0.3"})
    assert (rc, out) == (162, "")
    assert err == "gtv: Unable to open UPW.DAT: Lock not granted (error 162)\n"
    assert open(home / "UPW.DAT", "rb").read() == before
    assert table_records(find_file(home, "GTV.DBF")) == []
    assert gtv(home, "--import")[:2] == (0, "3 record(s) added...\n")


def test_a_running_manager_turns_both_away(home):
    write_upw(home, DEPOSITS)
    g = Gtv(home)
    try:
        log_in(g, PASSWORD)
        at_main_menu(g)
        for command in ("--import", "--check"):
            rc, out, err = gtv(home, command)
            assert (rc, out) == (214, "")
            assert err.startswith("gtv: File already in use: File: ")
            assert "GTV.DBF is already in use. (error 214)" in err
    finally:
        g.close()
    assert find_file(home, "UPW.DAT") is not None
    assert table_records(find_file(home, "GTV.DBF")) == []
