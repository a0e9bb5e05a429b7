"""gtv --import and gtv --check, the sysop's cron work: no terminal, the
same locks as the menu commands, results on stdout, errors on stderr, no
password anywhere, exit codes as the manual page gives them."""
import fcntl
import os
import resource
import shutil
import struct
import subprocess
import tempfile

import dbfread
import pytest

from manager_session import (Gtv, at_main_menu, check_value, config_bytes, deposit_record,
                             find_file, index_walk, log_in, log_in_and_leave, table_records,
                             write_upw)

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
    log_in_and_leave(home, PASSWORD)
    return home


@pytest.fixture
def home(new_bank, tmp_path):
    bank = tmp_path / "bank"
    shutil.copytree(new_bank, bank)
    return bank


def gtv(home, *args, env=None, preexec=None):
    full_env = dict(os.environ, GTV_HOME=str(home), GTV_CLOCK="2024-06-15 10:00:00")
    full_env.pop("COUNTRY", None)
    full_env.update(env or {})
    run = subprocess.run([os.environ["GTV"], *args], env=full_env, stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=60, preexec_fn=preexec)
    out, err = run.stdout.decode("cp437"), run.stderr.decode("cp437")
    for secret in SECRETS:
        assert secret not in out + err
    assert "\x1b" not in out + err  # nothing for a terminal
    return run.returncode, out, err


def walk_records(home, name):
    return [rec for rec, _ in index_walk(find_file(home, name))[0]]


def assert_indexes_match_table(home):
    records = table_records(find_file(home, "GTV.DBF"))
    by_name = sorted(range(1, len(records) + 1), key=lambda r: (records[r - 1]["NAME"], r))
    assert walk_records(home, "PNAME.IND") == by_name
    assert sorted(walk_records(home, "PMAID.IND")) == list(range(1, len(records) + 1))


def test_import_adds_the_deposits_then_erases_upw_dat_and_check_finds_all_well(home):
    write_upw(home, DEPOSITS, tail=b"\x05partial")  # a door stopped in its write
    rc, out, err = gtv(home, "--import")
    assert (rc, out) == (0, "3 record(s) added...\n")
    assert err == "gtv: UPW.DAT ended in 8 byte(s) of a deposit cut short: dropped\n"
    assert find_file(home, "UPW.DAT") is None
    records = table_records(find_file(home, "GTV.DBF"))
    assert [r["NAME"] for r in records] == ["Jean-Paul Smith-Jones", "Pat O'neil", "Anna Berg"]
    assert [r["PASSWRD"] for r in records] == ["SECRET1", "PASS WORD", "ZEBRA"]
    assert_indexes_match_table(home)

    rc, out, err = gtv(home, "--check")
    assert (rc, err) == (0, "")
    assert out == "GTV.DBF: 3 record(s); PNAME.IND and PMAID.IND agree with it.\n"

    # Records of zeros, what a power cut leaves where a deposit was being
    # written, are no deposits.
    (home / "UPW.DAT").write_bytes(deposit_record(*DEPOSITS[0]) + bytes(96) * 2 +
                                   deposit_record(*DEPOSITS[1]))
    rc, out, err = gtv(home, "--import")
    assert (rc, out) == (0, "2 record(s) added...\n")
    assert err == ("gtv: UPW.DAT held 2 record(s) of zeros, what a power cut leaves of a "
                   "deposit being written: skipped\n")
    records = table_records(find_file(home, "GTV.DBF"))
    assert [r["NAME"] for r in records][3:] == ["Jean-Paul Smith-Jones", "Pat O'neil"]
    assert_indexes_match_table(home)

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


def many_deposits(n):
    return [(f"CALLER NUMBER {i:03}", "555", f"MAIDEN{i:03}", f"PW{i:03}", "06-15-24")
            for i in range(n)]


TABLE_HEADER, RECORD = 193, 92  # GTV.DBF: 32 + 5 x 32 + 1 header bytes, 92-byte records


@pytest.mark.parametrize("room", [
    50 * RECORD,        # the records' write itself fails
    300 * RECORD,       # the records fit, their end-of-file byte does not
])
def test_a_full_disk_leaves_the_table_as_it_was_and_the_retry_adds_each_deposit_once(home, room):
    write_upw(home, DEPOSITS)
    assert gtv(home, "--import")[0] == 0
    table = find_file(home, "GTV.DBF")
    before = open(table, "rb").read()
    write_upw(home, many_deposits(300))
    upw = open(home / "UPW.DAT", "rb").read()
    limit = TABLE_HEADER + 3 * RECORD + room  # no file may grow past this (as a full disk)

    def full_disk():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    rc, out, err = gtv(home, "--import", preexec=full_disk)
    assert (rc, out) == (101, "")
    assert err.startswith("gtv: Disk write error") and err.endswith("(error 101)\n")
    assert open(table, "rb").read() == before
    assert open(home / "UPW.DAT", "rb").read() == upw

    rc, out, err = gtv(home, "--import")
    assert (rc, err) == (0, "")
    assert out.endswith("300 record(s) added...\n")
    records = table_records(table)
    assert len(records) == 303
    assert len({r["NAME"] for r in records}) == 303
    assert_indexes_match_table(home)
    assert gtv(home, "--check")[0] == 0


def test_a_upw_dat_that_cannot_be_erased_is_not_imported_again(home):
    """The program directory not writable for the manager, UPW.DAT itself
    writable: nothing is added while the file would stay to be imported
    again."""
    write_upw(home, DEPOSITS)
    # Root may erase anything: the manager then runs as nobody, owning the
    # bank, in a directory it may not write.
    with tempfile.TemporaryDirectory() as outside:
        bank = os.path.join(outside, "bank")
        shutil.copytree(home, bank)
        as_other = None
        if os.geteuid() == 0:
            os.chmod(outside, 0o755)
            for name in os.listdir(bank):
                os.chown(os.path.join(bank, name), 65534, 65534)
            os.chown(bank, 65534, 65534)

            def as_other():
                os.setgid(65534)
                os.setuid(65534)
        before = {name: open(os.path.join(bank, name), "rb").read() for name in os.listdir(bank)}
        os.chmod(bank, 0o555)
        try:
            for night in range(2):
                rc, out, err = gtv(bank, "--import", preexec=as_other)
                assert (rc, out) == (5, "")
                assert err.startswith("gtv: UPW.DAT cannot be erased: File access denied (error 5); "
                                      "0 record(s) added, UPW.DAT kept")
                after = {name: open(os.path.join(bank, name), "rb").read()
                         for name in os.listdir(bank)}
                assert after == before
        finally:
            os.chmod(bank, 0o755)
        assert gtv(bank, "--import", preexec=as_other)[:2] == (0, "3 record(s) added...\n")
        assert len(table_records(find_file(bank, "GTV.DBF"))) == 3
        assert find_file(bank, "UPW.DAT") is None


def test_a_table_of_65536_records_and_more_keeps_its_whole_count_in_the_headers(home):
    """Past 65,535 records the count no longer fits in 16 bits: the table's
    header holds it as 32 bits (bytes 4 to 7), as every dBASE reader takes
    it, and so does each index file's (bytes 13 to 16)."""
    n = 1 << 16
    write_upw(home, [(f"CALLER {i:05}", "555", f"MAIDEN{i % 97:02}", "PW", "06-15-24")
                     for i in range(n)])
    for added, total in ((n, n), (1, n + 1)):
        rc, out, err = gtv(home, "--import")
        assert (rc, out, err) == (0, f"{added} record(s) added...\n", "")
        table = find_file(home, "GTV.DBF")
        data = open(table, "rb").read()
        assert struct.unpack_from("<I", data, 4)[0] == total
        assert len(data) == TABLE_HEADER + total * RECORD + 1 and data[-1:] == b"\x1a"
        assert dbfread.DBF(str(table), raw=True).header.numrecords == total
        for name in ("PNAME.IND", "PMAID.IND"):
            assert struct.unpack_from("<I", open(find_file(home, name), "rb").read(), 13)[0] == total
        # Opened again, the table and both indexes agree: nothing to repair.
        assert gtv(home, "--check") == (
            0, f"GTV.DBF: {total} record(s); PNAME.IND and PMAID.IND agree with it.\n", "")
        write_upw(home, [("LAST CALLER", "555", "MAIDEN", "PW", "06-15-24")])
    assert table_records(table)[-1]["NAME"] == "Last Caller"


def set_count(path, count):
    data = bytearray(open(path, "rb").read())
    data[4:8] = struct.pack("<I", count)
    open(path, "wb").write(bytes(data))


@pytest.mark.parametrize("damage,holds", [
    (lambda path: os.truncate(path, 420), 2),   # cut short inside its third record
    (lambda path: set_count(path, 9), 3),       # a header counting 9 of 3
])
def test_a_table_ending_inside_its_counted_records_holds_its_whole_records(home, damage, holds):
    write_upw(home, DEPOSITS)
    assert gtv(home, "--import")[0] == 0
    table = find_file(home, "GTV.DBF")
    header = struct.unpack_from("<I", open(table, "rb").read(), 4)[0]
    damage(table)
    counted = struct.unpack_from("<I", open(table, "rb").read(), 4)[0]
    rc, out, err = gtv(home, "--check")
    assert (rc, err) == (1, "")
    assert out.startswith(f"GTV.DBF: the header counts {counted} record(s), the file holds "
                          f"{holds}: the header is set to {holds}.\n")
    assert out.endswith(f"GTV.DBF: {holds} record(s); PNAME.IND and PMAID.IND "
                        + ("rebuilt.\n" if holds != header else "agree with it.\n"))
    assert struct.unpack_from("<I", open(table, "rb").read(), 4)[0] == holds
    assert [r["NAME"] for r in table_records(table)] == [
        "Jean-Paul Smith-Jones", "Pat O'neil", "Anna Berg"][:holds]
    assert_indexes_match_table(home)
    assert gtv(home, "--check") == (
        0, f"GTV.DBF: {holds} record(s); PNAME.IND and PMAID.IND agree with it.\n", "")

    # The import too adds behind the whole records: no record of zeros.
    damage(table)
    write_upw(home, DEPOSITS[:1])
    rc, out, err = gtv(home, "--import")
    assert (rc, err) == (0, "")
    assert out.endswith("1 record(s) added...\n")
    assert [r["NAME"] for r in table_records(table)][holds:] == ["Jean-Paul Smith-Jones"]
    assert len(open(table, "rb").read()) == TABLE_HEADER + (holds + 1) * RECORD + 1
    assert_indexes_match_table(home)


def test_check_names_each_index_it_cannot_open_and_quotes_no_key(home):
    write_upw(home, DEPOSITS)
    assert gtv(home, "--import")[0] == 0
    name, maiden = find_file(home, "PNAME.IND"), find_file(home, "PMAID.IND")
    os.rename(name, name + ".x")
    os.rename(maiden, name)
    os.rename(name + ".x", maiden)
    rc, out, err = gtv(home, "--check")
    assert (rc, err) == (1, "")
    for deposit in DEPOSITS:
        for text in deposit[:3]:
            assert text.upper() not in out.upper()
    assert "PNAME.IND: its keys do not have the length of the key of record " in out
    assert "PMAID.IND: its keys do not have the length of the key of record " in out
    assert_indexes_match_table(home)

    os.remove(find_file(home, "PNAME.IND"))
    os.remove(find_file(home, "PMAID.IND"))
    rc, out, err = gtv(home, "--check")
    assert (rc, err) == (1, "")
    assert out.startswith("Index files could not be opened (PNAME.IND: File not found (error 2); "
                          "PMAID.IND: File not found (error 2)): rebuilt.\n")
    assert_indexes_match_table(home)

