"""Import of UPW.DAT into GTV.DBF and its two indexes, by the real gtv."""
import os
import time

import dbfread
import pytest

from manager_session import (Gtv, at_main_menu, check_value, config_bytes, deposit_record,
                             find_file, import_once, index_walk, log_in, table_records, write_upw)

PASSWORD = "SwordFish"

DEPOSITS = [
    # name, voice, maiden, password, date, as the door stores them
    ("JEAN-PAUL SMITH-JONES", "555-123-4567", "o'brien", "secret1", "06-15-24"),
    ("pat o'neil", "(416) 555-0199", "VAN_DYKE", "pass_word", "12-31-23"),
    ("ANNA BERG", "555 0000", "ADAMS", "ZEBRA", "01-02-24"),
]


@pytest.fixture
def home(tmp_path):
    (tmp_path / "GTV.CFG").write_bytes(config_bytes(check_value(PASSWORD)))
    return tmp_path


def start(home, gtv_runs, env=None):
    g = gtv_runs(home, env=env)
    log_in(g, PASSWORD)
    at_main_menu(g)
    return g


def test_import_of_three_deposits(home, gtv_runs):
    write_upw(home, DEPOSITS, tail=b"\x05partial")  # a piece shorter than a record is lost
    g = start(home, gtv_runs)
    assert "3 record(s) added..." in import_once(g)
    assert find_file(home, "UPW.DAT") is None
    g.send("q")
    assert g.wait_exit() == 0

    records = table_records(home / "GTV.DBF")
    assert [(r["NAME"], r["VOICE"], r["MAIDEN"], r["PASSWRD"], r["ENTRYDATE"]) for r in records] == [
        ("Jean-Paul Smith-Jones", "555-123-4567", "O'BRIEN", "SECRET1", "20240615"),
        ("Pat O'neil", "(416) 555-0199", "VAN DYKE", "PASS WORD", "20231231"),
        ("Anna Berg", "555 0000", "ADAMS", "ZEBRA", "20240102"),
    ]
    assert os.path.getsize(home / "GTV.DBF") == 193 + 3 * 92 + 1

    table = dbfread.DBF(str(home / "GTV.DBF"), raw=True, encoding="cp437")
    assert [(f.name, f.type, f.length) for f in table.fields] == [
        ("NAME", "C", 35), ("VOICE", "C", 18), ("MAIDEN", "C", 15), ("PASSWRD", "C", 15),
        ("ENTRYDATE", "D", 8)]
    rows = list(table)
    assert len(rows) == 3
    assert rows[0]["NAME"][:1] == b"J", "the first character of NAME is stored plain"
    assert rows[0]["NAME"][1:2] != b"e", "the rest is scrambled"

    names, first, last = index_walk(find_file(home, "pname.ind"))
    assert [r for r, _ in names] == [3, 1, 2]  # Anna, Jean-Paul, Pat
    assert names[0][1] == "ANNA BERG".ljust(35) + "    3"
    assert (first, last) == (3, 2)
    maidens, first, last = index_walk(find_file(home, "pmaid.ind"))
    assert [r for r, _ in maidens] == [3, 1, 2]  # ADAMS, O'BRIEN, VAN DYKE
    assert maidens[2][1] == "VAN DYKE".ljust(15) + "    2"


def test_second_import_finds_no_file_and_empty_file_adds_none(home, gtv_runs):
    (home / "UPW.DAT").write_bytes(b"")
    g = start(home, gtv_runs)
    assert "0 record(s) added..." in import_once(g)
    assert find_file(home, "UPW.DAT") is None
    g.send("a")
    g.wait_for("Unable to open UPW.DAT...")
    assert "ERROR" in g.text()
    g.send(" ")
    g.wait_gone("Unable to open UPW.DAT...")
    g.send("q")
    assert g.wait_exit() == 0
    assert table_records(home / "GTV.DBF") == []


def test_day_first_country_keeps_the_deposit_date(home, gtv_runs):
    write_upw(home, DEPOSITS[:1])
    g = start(home, gtv_runs, env={"COUNTRY": "049"})
    assert "1 record(s) added..." in import_once(g)
    g.send("q")
    assert g.wait_exit() == 0
    assert table_records(home / "GTV.DBF")[0]["ENTRYDATE"] == "20240615"


@pytest.mark.parametrize("removed, damage", [
    ("pname.ind", None),
    ("pmaid.ind", None),
    ("pmaid.ind", b"1T" + bytes(8)),  # a 10-byte file
    ("pname.ind", "empty"),           # an index of an empty table: counts differ
])
def test_a_missing_or_damaged_index_rebuilds_both(home, gtv_runs, removed, damage):
    write_upw(home, DEPOSITS)
    g = start(home, gtv_runs)
    import_once(g)
    g.send("q")
    assert g.wait_exit() == 0
    other = "pmaid.ind" if removed == "pname.ind" else "pname.ind"
    if damage is None:
        os.remove(find_file(home, removed))
    elif damage == "empty":
        # Header record (version, first 0, last 0, key length 40, count 0)
        # and the empty node 1, from the index file layout.
        n = 61
        header = b"1T" + bytes(8) + bytes([40]) + bytes(10)
        empty_node = (0).to_bytes(4, "little") + (1).to_bytes(4, "little") + bytes(12) + bytes([40]) + bytes(40)
        open(find_file(home, removed), "wb").write(header.ljust(n, b"\0") + empty_node)
    else:
        open(find_file(home, removed), "wb").write(damage)
    before = os.stat(find_file(home, other)).st_mtime_ns
    time.sleep(0.05)

    g = start(home, gtv_runs)
    g.send("q")
    assert g.wait_exit() == 0
    assert os.stat(find_file(home, other)).st_mtime_ns != before, "both are built anew"
    assert [r for r, _ in index_walk(find_file(home, "pname.ind"))[0]] == [3, 1, 2]
    assert [r for r, _ in index_walk(find_file(home, "pmaid.ind"))[0]] == [3, 1, 2]


def test_deposit_appended_during_an_import_is_not_lost(home, gtv_runs):
    """A deposit written while the import holds UPW.DAT waits for the lock and
    lands in a new file, which the next import takes."""
    write_upw(home, DEPOSITS[:2])
    g = start(home, gtv_runs)
    g.send("a")
    g.wait_for("Appending Data....")
    # The door's way of appending: lock, check the name still holds the
    # file, write after the last whole record.
    import fcntl
    deadline = time.time() + 10
    while True:
        path = find_file(home, "UPW.DAT") or str(home / "UPW.DAT")
        fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o660)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            if os.path.exists(path) and os.fstat(fd).st_ino == os.stat(path).st_ino:
                break
        except BlockingIOError:
            pass
        os.close(fd)
        assert time.time() < deadline, "the import never let go of UPW.DAT's lock within 10 s"
        time.sleep(0.01)
    size = os.fstat(fd).st_size
    os.pwrite(fd, deposit_record(*DEPOSITS[2]), size // 96 * 96)
    os.close(fd)
    g.wait_for("record(s) added...")
    first = "2 record(s) added..." in g.text()
    g.send(" ")
    g.wait_gone("record(s) added...")
    if first:
        assert find_file(home, "UPW.DAT") is not None
        assert "1 record(s) added..." in import_once(g)
    g.send("q")
    assert g.wait_exit() == 0
    assert sorted(r["NAME"] for r in table_records(home / "GTV.DBF")) == [
        "Anna Berg", "Jean-Paul Smith-Jones", "Pat O'neil"]


def test_table_is_counted_on_disk_once_the_import_ends(home, gtv_runs):
    """Killed while the result box is up: the import's records are in the
    header count already, and UPW.DAT is gone."""
    write_upw(home, DEPOSITS)
    g = start(home, gtv_runs)
    g.send("a")
    g.wait_for("3 record(s) added...")
    g.child.kill(9)
    g.wait_exit()
    assert find_file(home, "UPW.DAT") is None
    assert len(list(dbfread.DBF(str(home / "GTV.DBF"), raw=True))) == 3
    assert len(table_records(home / "GTV.DBF")) == 3


def test_damaged_table_goes_to_the_error_handler(home, gtv_runs):
    (home / "GTV.DBF").write_bytes(bytes(20))
    g = gtv_runs(home)
    log_in(g, PASSWORD)
    g.wait_for("Error # 210")
    assert "Not a dBASE data file" in g.text() and "Program halted." in g.text()
    g.send(" ")
    assert g.wait_exit() == 210
    assert (home / "GTV.DBF").read_bytes() == bytes(20)
