"""Deposit dates as the sysop edits them in the real gtv: the record form and
the table view take only real dates, since the table keeps them as digits."""
from manager_session import CTRL_W, ENTER, table_records
from test_manager_records import DOWN, files, records, wait_name  # noqa: F401 (fixture)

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
