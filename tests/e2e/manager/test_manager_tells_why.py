"""The real gtv as a sysop on a Linux box meets it: fatal file errors that say
which file and which error, long and UTF-8 program directories, Alt keys as
xterm sends them, terminals that cannot place the cursor, and one input
rule per field for the record form, the table view and the import."""
import os
import re
import shutil

import pytest

from manager_session import (CTRL_W, ENTER, ESC, XtermScreen, XtermStream, at_main_menu,
                             check_value, config_bytes, deposit_record, log_in, set_first_password,
                             table_records)

PASSWORD = "SwordFish"
DOWN, UP, RIGHT, HOME = "\x1bOB", "\x1bOA", "\x1bOC", "\x1bOH"  # keypad mode
F10 = "\x1b[21~"
ALT_S = ESC + "s"  # xterm's Alt-S (metaSendsEscape)

DEPOSITS = [
    ("ZED ZULU", "555-1234", "MOORE", "P1", "06-15-24"),
    ("amy adams", "555-2222", "BAKER", "P2", "06-15-24"),
    ("bob brown", "555-3333", "ADLER", "P3", "13-45-24"),  # no such day
    ("BOBBY BLACK", "555-4444", "ZANE", "P4", "06-15-24"),
]
# User-name order: Amy 2, Bob 3, Bobby 4, Zed 1.


def without_override():
    """A command prefix under which root, too, is refused a file its mode
    refuses (root's override of file permissions taken away)."""
    if os.geteuid() != 0:
        return []
    if shutil.which("setpriv") is None:
        pytest.skip("running as root without setpriv")
    caps = "-dac_override,-dac_read_search"
    return ["setpriv", "--inh-caps=" + caps, "--bounding-set=" + caps]


def with_table(home, deposits=DEPOSITS):
    (home / "GTV.CFG").write_bytes(config_bytes(check_value(PASSWORD)))
    (home / "UPW.DAT").write_bytes(b"".join(deposit_record(*d) for d in deposits))


def import_deposits(g):
    log_in(g, PASSWORD)
    at_main_menu(g)
    g.send("a")
    g.wait_for("record(s) added...")
    g.send(" ")
    g.wait_gone("record(s) added...")


def open_records(g):
    g.send("r")
    g.wait_for("User Name   :")
    g.send(HOME)
    g.wait_for("User Name   : Amy Adams")


def rows_ever_shown(raw, rows):
    """Every text rows `rows` (from 1) showed while `raw` was drawn, replayed
    one drawing step at a time."""
    screen = XtermScreen(80, 25)
    stream = XtermStream(screen)
    seen = set()
    for piece in raw.split(b"\x1b"):
        stream.feed(b"\x1b" + piece)
        seen.add("".join(screen.display[r - 1] for r in rows))
    return seen


def stderr_lines(g):
    """The manager's lines on standard error (the pty carries both)."""
    return re.findall(r"gtv: [^\r\n]*", g.raw.decode("utf-8", "replace"))


# --- Fatal file errors -----------------------------------------------------------


def missing_home(home):
    return {"env": {"GTV_HOME": str(home / "renamed-away")}}, "renamed-away/GTV.CFG", None


def read_only_log_at_comment(home):
    with_table(home, deposits=[])
    (home / "GTVDUSE.LOG").write_bytes(b"a line\r\n")
    os.chmod(home / "GTVDUSE.LOG", 0o444)

    def drive(g):
        log_in(g, PASSWORD)
        at_main_menu(g)
        g.send("u")
        g.send("l")
        g.wait_for("Comment? :")
        g.send("checked the bank" + ENTER)
    return {"prefix": without_override()}, "GTVDUSE.LOG [LogComment]", drive


def unreadable_log_at_view(home):
    with_table(home, deposits=[])
    (home / "GTVDUSE.LOG").write_bytes(b"a line\r\n")
    os.chmod(home / "GTVDUSE.LOG", 0o000)

    def drive(g):
        log_in(g, PASSWORD)
        at_main_menu(g)
        g.send("v")
    return {"prefix": without_override()}, "GTVDUSE.LOG [ViewLog]", drive


def read_only_config_at_password_change(home):
    with_table(home, deposits=[])
    os.chmod(home / "GTV.CFG", 0o444)

    def drive(g):
        log_in(g, PASSWORD)
        at_main_menu(g)
        g.send("c")
        g.send("a")
        g.wait_for("Set Access Password")
        g.send("NewSecret" + ENTER)
    return {"prefix": without_override()}, "GTV.CFG [WriteConfig]", drive


@pytest.mark.parametrize("case, code, error", [
    (missing_home, 2, "File not found"),
    (read_only_log_at_comment, 5, "File access denied"),
    (unreadable_log_at_view, 5, "File access denied"),
    (read_only_config_at_password_change, 5, "File access denied"),
])
def test_a_fatal_file_error_says_which_file_and_which_error(tmp_path, gtv_runs, case, code,
                                                            error):
    options, names, drive = case(tmp_path)
    g = gtv_runs(tmp_path, **options)
    if drive:
        drive(g)
    # While the screen is up: the error handler's box.
    g.wait_for("Error # %d" % code)
    assert error in g.text()
    assert names.split(" ")[0].split("/")[-1] in g.text()  # a name is never broken
    assert g.in_box(names)
    assert "Program halted." in g.text()
    g.send(" ")
    assert g.wait_exit() == code
    # Once the terminal is given back: one line on standard error.
    line = stderr_lines(g)
    assert len(line) == 1, g.raw[-400:]
    assert line[0].startswith("gtv: %s: " % error)
    assert line[0].endswith("(error %d)" % code)
    assert str(tmp_path) + "/" in line[0] and names in line[0]


# --- Program directories -----------------------------------------------------------


def test_a_long_program_directory_keeps_the_date_on_the_status_line(tmp_path, gtv_runs):
    home = tmp_path / ("deposits-of-the-grandtusk-bbs-" * 2) / "password-bank"
    home.mkdir(parents=True)
    full = str(home) + "/GTV.DBF"
    assert len(full) > 80
    g = gtv_runs(home)
    set_first_password(g, PASSWORD)
    at_main_menu(g)
    # The "Creating" line shows the whole path, over as many rows as it takes.
    creating = "Creating " + full + "..."
    rows = range(1, (len(creating) + 79) // 80 + 1)
    assert any(shown.startswith(creating) for shown in rows_ever_shown(g.raw, rows)), creating
    (home / "UPW.DAT").write_bytes(deposit_record(*DEPOSITS[1]))
    g.send("a")
    g.wait_for("record(s) added...")
    g.send(" ")
    g.send("r")
    g.wait_for("User Name   : Amy Adams")
    row = g.row(1)
    # The row's last eight columns hold the date.
    assert row[20:] == "Record #   1/  1   File: .../GTV.DBF   Last Update: 06/15/24"


def test_utf8_directory_names_are_drawn_as_they_are(tmp_path, gtv_runs):
    # A relative GTV_HOME keeps the names short enough for one box line.
    home = tmp_path / "ö;ü"
    home.mkdir()
    g = gtv_runs(tmp_path, env={"GTV_HOME": "ö;ü"})
    set_first_password(g, PASSWORD)
    at_main_menu(g)
    assert any("Creating ö;ü/GTV.DBF..." in row for row in rows_ever_shown(g.raw, (1,)))
    # A box text from the system is one line, ";" and all.
    g.send("v")
    g.wait_for('"ö;ü/GTVDUSE.LOG" Not Found!')
    g.send(" ")
    g.wait_gone("Not Found!")
    # The fatal error box and the line on standard error name it the same.
    (home / "GTVDUSE.LOG").mkdir()  # a directory where the log should be
    g.send("u")
    g.send("d")
    g.wait_for("Error # 5")
    assert "Cannot erase ö;ü/GTVDUSE.LOG [EraseLog]" in g.text()
    g.send(" ")
    assert g.wait_exit() == 5
    assert stderr_lines(g) == [
        "gtv: File access denied: Cannot erase ö;ü/GTVDUSE.LOG [EraseLog] (error 5)"]


# --- Keys and terminals ----------------------------------------------------------------


def test_alt_keys_are_dropped_and_a_lone_escape_still_abandons(tmp_path, gtv_runs):
    with_table(tmp_path)
    g = gtv_runs(tmp_path)
    import_deposits(g)
    open_records(g)
    g.send("e")
    g.send("Amy Alt", settle=0.3)
    g.send(ALT_S, settle=0.3)  # not Escape, not Search
    assert "Enter string to locate" not in g.text()
    g.send("ered" + CTRL_W)
    g.wait_for("User Name   : Amy Altered")
    assert [r["NAME"] for r in table_records(tmp_path / "GTV.DBF")][1] == "Amy Altered"
    g.send("e")
    g.send("Someone Else", settle=0.3)
    g.escape()
    g.wait_for("User Name   : Amy Altered")
    assert [r["NAME"] for r in table_records(tmp_path / "GTV.DBF")][1] == "Amy Altered"
    # Alt with a cursor key is dropped too: xterm's (a sequence curses does
    # not know) and PuTTY's or rxvt's (Escape, then the key's sequence).
    g.send("\x1b\x1b[A", settle=0.3)
    g.send("\x1b\x1bOB", settle=0.3)
    assert "User Name   :" in g.text()
    g.send("\x1b[1;3B" + "q")
    g.wait_gone("User Name   :")
    g.send("q")
    assert g.wait_exit() == 0
    assert "The Elephant Never Forgets!" in g.text()


def test_alt_with_a_cursor_key_as_putty_sends_it_is_no_escape_at_the_password(tmp_path, gtv_runs):
    # PuTTY and rxvt: Escape, then the cursor key's own sequence.
    with_table(tmp_path)
    g = gtv_runs(tmp_path)
    g.wait_for("Password:")
    g.send("\x1b\x1b[A", settle=0.3)
    g.send("\x1b\x1bOB", settle=0.3)
    assert "Access Denied" not in g.text()
    g.send(PASSWORD + ENTER)
    at_main_menu(g)


@pytest.mark.parametrize("term", ["dumb", "no-such-terminal"])
def test_a_terminal_without_cursor_addressing_is_refused(tmp_path, gtv_runs, term):
    g = gtv_runs(tmp_path, env={"TERM": term})
    assert g.wait_exit() == 1
    assert b"This terminal (TERM=%s) cannot be used." % term.encode() in g.raw
    assert not (tmp_path / "GTV.CFG").exists(), "nothing is done blind"


# --- One rule per field ---------------------------------------------------------------------


def test_the_table_view_and_the_import_take_the_form_s_rules(tmp_path, gtv_runs):
    with_table(tmp_path)
    g = gtv_runs(tmp_path)
    import_deposits(g)
    records = table_records(tmp_path / "GTV.DBF")
    assert records[2]["ENTRYDATE"] == " " * 8, "13-45-24 is stored as a blank date"
    assert records[1]["ENTRYDATE"] == "20240615"
    open_records(g)
    g.send("v")
    g.wait_for("Command Keys")
    # Go to Record takes a record number: record 1 is Zed, on the last row.
    g.send(F10)
    g.wait_for("Go to Record")
    g.send("g")
    g.wait_for("Go to record:")
    g.send("1" + ENTER)
    g.wait_for("Record #   1/  4")
    # An edit in place of MAIDEN stores capitals, as the record form does.
    g.send(RIGHT + RIGHT)
    g.send("smith" + ENTER)
    g.wait_for("SMITH")
    assert table_records(tmp_path / "GTV.DBF")[0]["MAIDEN"] == "SMITH"
    # An impossible date typed in place is refused.
    g.send(RIGHT + RIGHT)
    g.send("02/30/24" + ENTER, settle=0.3)
    assert table_records(tmp_path / "GTV.DBF")[0]["ENTRYDATE"] == "20240615"
    g.escape()
    g.wait_gone("Command Keys")
    g.wait_for("User Name   : Zed Zulu")
    g.send("q")
    g.send("q")
    assert g.wait_exit() == 0
