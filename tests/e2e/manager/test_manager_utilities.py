"""The utilities menu of the real gtv: log comment, log erase, zap, rebuild."""
import pytest

from manager_session import (ENTER, Gtv, at_main_menu, check_value, config_bytes,
                             deposit_record, find_file, index_walk, log_in, table_records)

PASSWORD = "SwordFish"
LOG_START = b"GTVDUSE.LOG created: 06-15-94 at 10:00:00 by GTVD 1.01\r\n" + b"-" * 66 + b"\r\n\r\n"


@pytest.fixture
def gtv():
    runs = []

    def start(home):
        (home / "GTV.CFG").write_bytes(config_bytes(check_value(PASSWORD)))
        g = Gtv(home)
        runs.append(g)
        log_in(g, PASSWORD)
        at_main_menu(g)
        return g

    yield start
    for g in runs:
        g.close()


def utilities(g, letter, help_text="Rebuilds all index files"):
    g.send("u")
    g.wait_for(help_text)
    g.send(letter)


@pytest.mark.parametrize("typed, note", [
    ("Called Bob back", b"*NOTE* Called Bob back"),
    ("", b"*NOTE* "),
    ("x" * 70, b"*NOTE* " + b"x" * 60),  # the field takes no more than 60
])
def test_log_comment(tmp_path, gtv, typed, note):
    (tmp_path / "GTVDUSE.LOG").write_bytes(LOG_START)
    g = gtv(tmp_path)
    utilities(g, "l")
    g.wait_for("Comment? : ")
    g.send(typed + ENTER)
    g.wait_gone("Comment? : ")
    g.send("q")
    assert g.wait_exit() == 0
    assert (tmp_path / "GTVDUSE.LOG").read_bytes() == LOG_START + note + b"\r\n \r\n"


def test_log_comment_escape_and_missing_log(tmp_path, gtv):
    (tmp_path / "GTVDUSE.LOG").write_bytes(LOG_START)
    g = gtv(tmp_path)
    utilities(g, "l")
    g.wait_for("Comment? : ")
    g.send("never written")
    g.escape()
    g.wait_gone("Comment? : ")
    assert (tmp_path / "GTVDUSE.LOG").read_bytes() == LOG_START

    # D twice: erased, then gone; L then finds no log either.
    utilities(g, "d")
    g.wait_for("GTVD Usage Log erased!")
    assert find_file(tmp_path, "GTVDUSE.LOG") is None
    g.wait_gone("GTVD Usage Log erased!")
    utilities(g, "d")
    g.wait_for("No Log File Found!")
    g.send(" ")
    g.wait_gone("No Log File Found!")
    utilities(g, "l")
    g.wait_for("No Log File Found!")
    g.send(" ")
    g.wait_gone("No Log File Found!")
    g.send("q")
    assert g.wait_exit() == 0
    assert find_file(tmp_path, "GTVDUSE.LOG") is None


def test_zap_asks_first(tmp_path, gtv):
    (tmp_path / "UPW.DAT").write_bytes(
        deposit_record("ANNA", "1", "M", "P", "06-15-94") + deposit_record("BOB", "2", "N", "Q", "06-15-94"))
    g = gtv(tmp_path)
    g.send("a")
    g.wait_for("2 record(s) added...")
    g.send(" ")
    g.wait_gone("record(s) added...")
    g.send("q")
    assert g.wait_exit() == 0
    table = (tmp_path / "GTV.DBF").read_bytes()
    name_index = open(find_file(tmp_path, "pname.ind"), "rb").read()

    g = gtv(tmp_path)
    for answer in ["n", None, ENTER]:  # No, Escape, Enter on the first button (No)
        utilities(g, "z")
        g.wait_for("should we continue?")
        if answer is None:
            g.escape()
        else:
            g.send(answer)
        g.wait_gone("should we continue?")
    g.send("q")
    assert g.wait_exit() == 0
    assert (tmp_path / "GTV.DBF").read_bytes() == table
    assert open(find_file(tmp_path, "pname.ind"), "rb").read() == name_index

    g = gtv(tmp_path)
    utilities(g, "z")
    g.wait_for("should we continue?")
    g.send("y")
    g.wait_gone("should we continue?")
    g.send("q")
    assert g.wait_exit() == 0
    assert table_records(tmp_path / "GTV.DBF") == []
    for name, key_len in (("pname.ind", 40), ("pmaid.ind", 20)):
        assert len(open(find_file(tmp_path, name), "rb").read()) == 2 * (key_len + 21)
        assert index_walk(find_file(tmp_path, name))[0] == []


def test_rebuild_index_files(tmp_path, gtv):
    (tmp_path / "UPW.DAT").write_bytes(
        deposit_record("ZED", "1", "AA", "P", "06-15-94") + deposit_record("AMY", "2", "ZZ", "Q", "06-15-94"))
    g = gtv(tmp_path)
    g.send("a")
    g.wait_for("2 record(s) added...")
    g.send(" ")
    g.wait_gone("record(s) added...")
    utilities(g, "r")
    g.wait_for("Rebuilding Index Files, One moment....")
    g.wait_gone("Rebuilding Index Files")
    g.send("q")
    assert g.wait_exit() == 0
    assert [r for r, _ in index_walk(find_file(tmp_path, "pname.ind"))[0]] == [2, 1]
    assert [r for r, _ in index_walk(find_file(tmp_path, "pmaid.ind"))[0]] == [1, 2]
