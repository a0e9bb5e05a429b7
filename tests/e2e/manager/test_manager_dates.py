"""Deposit dates as the sysop edits them in the real gtv: the record form and
the table view take only real dates, since the table keeps them as digits."""
from manager_session import (CTRL_W, ENTER, Gtv, at_main_menu, check_value, config_bytes,
                             deposit_record, log_in, table_records)
from test_manager_records import (DEPOSITS, DOWN, HOME, PASSWORD, dismiss, files,  # noqa: F401
                                  records, wait_name)

RIGHT = "\x1bOC"


def test_an_impossible_date_never_reaches_the_table(tmp_path, records):
    g = records(tmp_path)
    wait_name(g, "Amy Adams")
    before = files(tmp_path)

    # The record form: the date field beeps and keeps the cursor.
    g.send("e")
    g.send(DOWN * 4 + "1345" + CTRL_W, settle=0.5)
    g.wait_for("Record Entry Date :  13/45/24")
    assert "Ctl-W:" in g.row(15)  # still editing
    g.escape()
    g.wait_for("Record Entry Date :  06/15/24")
    assert files(tmp_path) == before

    # The table view's edit in place: nothing is written.
    g.send("v")
    g.wait_for("Command Keys")
    g.send(RIGHT * 4 + "hello" + ENTER, settle=0.5)
    g.escape()
    g.wait_gone("Command Keys")
    assert files(tmp_path) == before

    # A real date is taken.
    g.send("e")
    g.send(DOWN * 4 + "0229" + CTRL_W, settle=0.5)
    g.wait_for("Record Entry Date :  02/29/24")
    g.send("q")
    g.send("q")
    assert g.wait_exit() == 0
    assert [r["ENTRYDATE"] for r in table_records(tmp_path / "GTV.DBF")] == [
        "20240615", "20240229", "20240615", "20240615"]


def test_a_day_first_country_shows_and_takes_dates_day_first(tmp_path):
    """COUNTRY=049: the record screen shows 15.06.24, and its date field
    takes the day first: 31.12 is a date, 12.31 none."""
    (tmp_path / "GTV.CFG").write_bytes(config_bytes(check_value(PASSWORD)))
    (tmp_path / "UPW.DAT").write_bytes(b"".join(deposit_record(*d) for d in DEPOSITS))
    g = Gtv(tmp_path, env={"COUNTRY": "049"})
    try:
        log_in(g, PASSWORD)
        at_main_menu(g)
        g.send("a")
        dismiss(g, "record(s) added...")
        g.send("r")
        g.wait_for("User Name   :")
        g.send(HOME)
        wait_name(g, "Amy Adams")
        g.wait_for("Record Entry Date :  15.06.24")
        before = files(tmp_path)

        g.send("e")
        g.send(DOWN * 4 + "1231" + CTRL_W, settle=0.5)
        g.wait_for("Record Entry Date :  12.31.24")
        assert "Ctl-W:" in g.row(15)  # month first is no date here: still editing
        g.escape()
        g.wait_for("Record Entry Date :  15.06.24")
        assert files(tmp_path) == before

        g.send("e")
        g.send(DOWN * 4 + "3112" + CTRL_W, settle=0.5)
        g.wait_for("Record Entry Date :  31.12.24")
        g.send("q")
        g.send("q")
        assert g.wait_exit() == 0
    finally:
        g.close()
    assert table_records(tmp_path / "GTV.DBF")[1]["ENTRYDATE"] == "20241231"
