"""The record screen of the real gtv: stepping, find, search, edit, add,
flag and clean, checked on screen and in the files."""
import pytest

from manager_session import (CTRL_W, ENTER, Gtv, at_main_menu, check_value, config_bytes,
                             deposit_record, find_file, index_walk, log_in, table_records)

PASSWORD = "SwordFish"
DOWN, UP, HOME, END = "\x1bOB", "\x1bOA", "\x1bOH", "\x1bOF"  # keypad mode

DEPOSITS = [
    ("ZED ZULU", "555-1234", "MOORE", "P1", "06-15-24"),
    ("amy adams", "555-2222", "BAKER", "P2", "06-15-24"),
    ("bob brown", "555-3333", "ADLER", "P3", "06-15-24"),
    ("BOBBY BLACK", "555-4444", "ZANE", "P4", "06-15-24"),
]
# User-name order: Amy 2, Bob 3, Bobby 4, Zed 1. Maiden order: ADLER 3, BAKER 2, MOORE 1, ZANE 4.


@pytest.fixture
def records():
    """Starts gtv on a table holding the deposits and opens the record screen."""
    runs = []

    def start(home, deposits=DEPOSITS, args=()):
        (home / "GTV.CFG").write_bytes(config_bytes(check_value(PASSWORD)))
        (home / "UPW.DAT").write_bytes(b"".join(deposit_record(*d) for d in deposits))
        g = Gtv(home, args)
        runs.append(g)
        log_in(g, PASSWORD)
        at_main_menu(g)
        g.send("a")
        g.wait_for("record(s) added...")
        g.send(" ")
        g.wait_gone("record(s) added...")
        g.send("r")
        g.wait_for("User Name   :")
        g.send(HOME)
        return g

    yield start
    for g in runs:
        g.close()


def shown_name(g):
    return g.row(9)[33:68].rstrip()


def shown_maiden(g):
    return g.row(11)[33:48].rstrip()


def wait_name(g, name):
    g.wait_for("User Name   : " + name)
    assert shown_name(g) == name


def files(home):
    return {n: open(find_file(home, n), "rb").read() for n in ("GTV.DBF", "pname.ind", "pmaid.ind")}


def dismiss(g, text):
    g.wait_for(text)
    g.send(" ")
    g.wait_gone(text)


def test_find_by_prefix_and_the_order_it_leaves(tmp_path, records):
    g = records(tmp_path)
    wait_name(g, "Amy Adams")
    g.send("f")
    g.wait_for("Maiden Name")
    g.send("u")
    g.wait_for("Enter User Name to find:")
    g.send("bob" + ENTER)
    wait_name(g, "Bob Brown")
    g.send(DOWN)
    wait_name(g, "Bobby Black")  # the user-name order stays

    g.send("f")
    g.send("u")
    g.wait_for("Enter User Name to find:")
    g.send("xyz" + ENTER)
    dismiss(g, '"XYZ" not found.')
    wait_name(g, "Bobby Black")

    # The maiden-name item, then Escape at the input: the maiden order controls.
    g.send("f")
    g.send("m")
    g.wait_for("Enter Mothers Maiden Name to find:")
    g.escape()
    g.wait_gone("Enter Mothers Maiden Name to find:")
    g.send(HOME)
    wait_name(g, "Bob Brown")  # ADLER
    g.send(DOWN)
    wait_name(g, "Amy Adams")  # BAKER

    # Search starts from the text last entered in Find.
    g.send("s")
    g.wait_for("Enter string to locate")
    assert "XYZ" in g.row(25)
    g.escape()
    g.send("q")
    g.wait_for("Grandtusk Password Bank")


def test_ends_of_the_table_beep_even_when_silent(tmp_path, records):
    g = records(tmp_path, args=("-S",))
    wait_name(g, "Amy Adams")
    bells = g.raw.count(b"\x07")
    g.send(UP)
    wait_name(g, "Amy Adams")
    assert g.raw.count(b"\x07") == bells + 1
    g.send(END)
    wait_name(g, "Zed Zulu")
    g.send(DOWN)
    wait_name(g, "Zed Zulu")
    assert g.raw.count(b"\x07") == bells + 2
    g.send(HOME)
    wait_name(g, "Amy Adams")
    g.send("\x1b[6~")  # PgDn steps too
    wait_name(g, "Bob Brown")


def test_edit_writes_only_a_change(tmp_path, records):
    g = records(tmp_path)
    wait_name(g, "Amy Adams")
    before = files(tmp_path)
    g.send("e")
    g.send(CTRL_W, settle=0.5)
    assert files(tmp_path) == before, "no change: no write, no rebuild"

    g.send("e")
    g.send(DOWN + DOWN + "aaron" + CTRL_W, settle=0.5)
    g.wait_for("Mother's Maiden Name  : AARON")
    g.send("q")
    g.send("q")
    assert g.wait_exit() == 0
    assert table_records(tmp_path / "GTV.DBF")[1]["MAIDEN"] == "AARON"
    assert [r for r, _ in index_walk(find_file(tmp_path, "pmaid.ind"))[0]] == [2, 3, 1, 4]
    assert [r for r, _ in index_walk(find_file(tmp_path, "pname.ind"))[0]] == [2, 3, 4, 1]


def test_add_with_nothing_typed_adds_nothing(tmp_path, records):
    g = records(tmp_path)
    wait_name(g, "Amy Adams")
    size = len(files(tmp_path)["GTV.DBF"])
    g.send("a")
    g.wait_for("Record # ")
    g.escape()
    wait_name(g, "Amy Adams")
    g.send("a")
    g.send(CTRL_W, settle=0.5)
    wait_name(g, "Amy Adams")
    assert "/  4" in g.row(1)
    g.send("a")
    g.send("carl cole" + CTRL_W, settle=0.5)
    wait_name(g, "carl cole")
    assert "/  5" in g.row(1)
    g.send("q")
    g.send("q")
    assert g.wait_exit() == 0
    rows = table_records(tmp_path / "GTV.DBF")
    assert len(rows) == 5 and rows[4]["NAME"] == "carl cole"
    assert rows[4]["ENTRYDATE"] == "20240615", "a new deposit is dated today"
    assert size == 193 + 4 * 92 + 1, "the import flushed its four records"


def test_flag_unflag_and_clean(tmp_path, records):
    g = records(tmp_path)
    wait_name(g, "Amy Adams")  # record 2
    g.send("d")
    g.wait_for("DELETED")
    assert g.row(1)[12:19] == "DELETED" and g.blinking("DELETED")
    assert files(tmp_path)["GTV.DBF"][193 + 92] == ord("*")
    g.wait_for("Un-delete current record")  # the help line follows the flag
    g.send("d", settle=0.4)
    assert "DELETED" not in g.row(1)
    g.wait_for("Mark current record for future deletion")
    assert files(tmp_path)["GTV.DBF"][193 + 92] == ord(" ")

    g.send("d")  # Amy flagged again, and Zed (record 1)
    g.send(END)
    wait_name(g, "Zed Zulu")
    g.send("d")
    g.wait_for("DELETED")
    g.send("c")
    g.wait_for("Remove all records marked as deleted?")
    g.send("y")
    g.wait_gone("Remove all records marked as deleted?")
    g.wait_for("/  2")
    names = index_walk(find_file(tmp_path, "pname.ind"))[0]
    assert [k.split()[0] for _, k in names] == ["BOB", "BOBBY"]

    g.send(HOME + "d", settle=0.4)
    g.send(DOWN + "d", settle=0.4)
    g.send("c")
    g.wait_for("Remove all records marked as deleted?")
    g.send("y")
    g.wait_for("/  0")
    assert shown_name(g) == ""
    g.send(DOWN)
    dismiss(g, "Database is empty.")
    g.send("q")
    g.wait_for("Grandtusk Password Bank")
    g.send("r")
    dismiss(g, "Database is empty.")


def test_search_inside_one_field(tmp_path, records):
    long_name = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHI"  # fills NAME to its 35th character
    g = records(tmp_path, DEPOSITS + [(long_name, "987-6543", "OAK", "P5", "06-15-24")])
    wait_name(g, long_name.capitalize())  # first in user-name order
    g.send("s")
    g.wait_for("Enter string to locate (all fields will be searched):")
    g.send("dle" + ENTER)  # ADLER, in small letters
    g.wait_for("Stop searching?")
    assert shown_name(g) == "Bob Brown"
    g.send("n")
    dismiss(g, '"dle" not found again.')
    wait_name(g, "Bob Brown")

    g.send("s")
    g.wait_for("Enter string to locate")
    g.send("ghi987" + ENTER)  # the end of NAME and the start of VOICE
    dismiss(g, '"ghi987" not found.')
    wait_name(g, "Bob Brown")

    g.send("s")
    g.wait_for("Enter string to locate")
    g.send("555-" + ENTER)
    g.wait_for("Stop searching?")
    assert shown_name(g) == "Zed Zulu"  # record 1 first: record-number order
    g.send("y")
    g.wait_gone("Stop searching?")
    wait_name(g, "Zed Zulu")


def test_table_view_in_the_controlling_order(tmp_path, records):
    g = records(tmp_path)
    wait_name(g, "Amy Adams")
    g.send("v")
    g.wait_for("Command Keys")
    assert g.row(2).startswith("NAME")
    assert [g.row(r)[:12].rstrip() for r in (4, 5, 6, 7)] == [
        "Amy Adams", "Bob Brown", "Bobby Black", "Zed Zulu"]
    g.send(DOWN)
    g.wait_for("Record #   3/  4")  # the status line follows the view
    g.escape()
    g.wait_gone("Command Keys")
    wait_name(g, "Bob Brown")  # the record screen goes on where the view was left
