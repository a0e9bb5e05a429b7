"""The log viewer of the real gtv (main menu V) on GTVDUSE.LOG, its screen
read back by a terminal emulator. The window is columns 3 to 78, rows 4 to
22: the status line on row 5, sixteen text rows 6 to 21 of 73 characters
from column 4."""

import pytest

from manager_session import ENTER, Gtv, at_main_menu, check_value, config_bytes, log_in

PASSWORD = "SwordFish"
DOWN, UP, RIGHT, END = "\x1bOB", "\x1bOA", "\x1bOC", "\x1bOF"  # keypad mode
PGUP, PGDN, CTRL_RIGHT = "\x1b[5~", "\x1b[6~", "\x1b[1;5C"


@pytest.fixture
def viewer(tmp_path):
    runs = []

    def start(log_bytes):
        (tmp_path / "GTV.CFG").write_bytes(config_bytes(check_value(PASSWORD)))
        (tmp_path / "GTVDUSE.LOG").write_bytes(log_bytes)
        g = Gtv(tmp_path)
        runs.append(g)
        log_in(g, PASSWORD)
        at_main_menu(g)
        g.send("v")
        g.wait_for("Total Lines=")
        return g

    yield start
    for g in runs:
        g.close()


def numbered(first, last):
    return b"".join(b"Line %d\r\n" % n for n in range(first, last + 1))


def text_rows(g):
    """The sixteen text rows as shown (73 characters each)."""
    return [g.row(r)[3:76] for r in range(6, 22)]


def lines_shown(g):
    return [row.rstrip() for row in text_rows(g)]


def page(first, last, lines):
    """What a page from line `first` shows of a log of `lines` lines."""
    return ["Line %d" % n if n <= lines else "" for n in range(first, first + 16)][:16]


def test_five_lines_fill_one_page_that_does_not_move(viewer):
    g = viewer(numbered(1, 5))
    assert g.row(5)[3:76].startswith("GTVDUSE.LOG   Total Lines= 5  Memory Avail= ")
    assert g.row(5)[3:76].rstrip().endswith("  ESC to exit")
    assert "Password Door Log" in g.row(4)
    assert "(F) Find String (A) Find Again  (G) Goto Line  Home/End/PgUp/PgDn" in g.row(25)
    assert lines_shown(g) == page(1, 16, 5)
    for key in (DOWN, PGDN, END):
        g.send(key)
        assert lines_shown(g) == page(1, 16, 5)
    # Black on light grey text, the status line light grey on blue.
    assert (g.cell(4, 6).fg, g.cell(4, 6).bg) == ("black", "white")
    assert g.cell(4, 5).bg == "blue"


def test_page_steps_of_a_seventeen_line_log(viewer):
    g = viewer(numbered(1, 17))
    g.send(PGDN)
    assert lines_shown(g) == page(16, 31, 17)
    g.send(PGDN)
    assert lines_shown(g) == page(16, 31, 17)
    g.send(UP)
    assert lines_shown(g) == page(15, 30, 17)
    g.send(PGUP)
    assert lines_shown(g) == page(1, 16, 17)
    g.send(END)
    assert lines_shown(g) == page(16, 31, 17)


def test_find_highlights_the_line_and_keeps_the_text_in_capitals(viewer):
    log = (numbered(1, 20) + b"06-15-24 10:00:00 Carrier Lost\r\n" + numbered(22, 40)
           + b"carrier lost twice\r\n" + numbered(42, 60))
    g = viewer(log)
    g.send("f")
    g.wait_for(" Find: ")
    g.send("carrier" + ENTER)
    assert lines_shown(g)[0] == "06-15-24 10:00:00 Carrier Lost"
    assert lines_shown(g)[1] == "Line 22"
    assert (g.cell(4, 6).fg, g.cell(4, 6).bg) == ("black", "cyan")
    assert g.cell(4, 7).bg == "white"
    assert g.row(5)[3:14] == "GTVDUSE.LOG"
    # The field now offers the stored text in capitals.
    g.send("f")
    g.wait_for(" Find: CARRIER")
    g.escape()
    g.wait_for("Total Lines=")
    # Find again: from the line after the top.
    g.send("a")
    assert lines_shown(g)[0] == "carrier lost twice"
    g.send("a")
    g.wait_for("CARRIER Not Found!")
    g.send(" ")
    g.wait_gone("CARRIER Not Found!")
    assert lines_shown(g)[0] == "carrier lost twice"
    # Drawn highlighted once: the next full drawing shows it plain.
    g.send(PGUP)
    g.send(PGDN)
    assert lines_shown(g)[0] == "carrier lost twice"
    assert g.cell(4, 6).bg == "white"


def test_go_to_line(viewer):
    g = viewer(numbered(1, 40))
    g.send("g")
    g.wait_for(" Line number: ")
    g.send("20" + ENTER)
    assert lines_shown(g)[0] == "Line 20"
    for number, top in (("0", "Line 20"), ("47", "Line 20"), ("46", "Line 31")):
        g.send("g" + number + ENTER)
        assert lines_shown(g)[0] == top, number


def test_long_line_and_tabs(viewer):
    long_line = bytes(ord("a") + i % 26 for i in range(300))
    g = viewer(long_line + b"\r\n\tone tab\r\n1234567\teight tab\r\n")
    assert text_rows(g)[0] == long_line[:73].decode()
    assert lines_shown(g)[1] == " " * 7 + "one tab"
    assert lines_shown(g)[2] == "1234567" + " " * 8 + "eight tab"
    g.send(CTRL_RIGHT * 3)  # offset 220: characters 220 to 255, nothing after
    assert lines_shown(g)[0] == long_line[219:255].decode()
    g.send(RIGHT * 40)  # Right stops at the longest line
    assert lines_shown(g)[0] == long_line[254:255].decode()


@pytest.mark.parametrize("change", ["cut short", "rewritten"])
def test_a_log_changed_while_shown_is_told(viewer, tmp_path, change):
    # The viewer reads the lines it shows from the file: one cut short or
    # rewritten meanwhile ends the viewing with a message, not a crash. The
    # log is bigger than the block the viewer reads at a time (128 KiB).
    log = numbered(100000, 140000)
    g = viewer(log)
    path = tmp_path / "GTVDUSE.LOG"
    if change == "cut short":
        with open(path, "r+b") as f:
            f.truncate(len(log) // 2)
    else:
        path.write_bytes(b"".join(b"Rewritten line %d\r\n" % n for n in range(30000)))
    g.send(END)
    g.wait_for("Log file changed while viewed!")
    g.send(" ")
    g.wait_gone("Log file changed while viewed!")
    g.wait_gone("Total Lines=")
    assert "Password Door Log" not in g.text()


def test_escape_restores_the_screen_exactly(tmp_path):
    (tmp_path / "GTV.CFG").write_bytes(config_bytes(check_value(PASSWORD)))
    (tmp_path / "GTVDUSE.LOG").write_bytes(numbered(1, 100))
    g = Gtv(tmp_path)
    try:
        log_in(g, PASSWORD)
        at_main_menu(g)
        g.send(RIGHT + RIGHT, settle=0.4)  # View Log lit, its help line shown

        def picture():
            return [[(c.data, c.fg, c.bg, c.bold, c.reverse) for c in
                     (g.screen.buffer[r][col] for col in range(80))] for r in range(24)]

        before = picture()
        g.send(ENTER)
        g.wait_for("Total Lines= 100")
        g.send(PGDN + DOWN + "g30" + ENTER + "fline 5" + ENTER + CTRL_RIGHT + "a")
        g.escape()
        g.wait_gone("Password Door Log")
        g.pump(0.3)
        # Rows 1 to 24; row 25 holds the menu's help line, written anew.
        assert picture() == before
        g.send("q")
        assert g.wait_exit() == 0
    finally:
        g.close()


def test_missing_log_is_told(tmp_path):
    home = tmp_path
    (home / "GTV.CFG").write_bytes(config_bytes(check_value(PASSWORD)))
    g = Gtv(home)
    try:
        log_in(g, PASSWORD)
        at_main_menu(g)
        g.send("v")
        g.wait_for("GTVDUSE.LOG")
        assert g.in_box('"%s/GTVDUSE.LOG" Not Found!' % home)
        g.send(" ")
        g.wait_gone("GTVDUSE.LOG")
        assert "Password Door Log" not in g.text()
    finally:
        g.close()


def test_a_full_store_is_told_and_what_was_read_is_shown(tmp_path):
    (tmp_path / "GTV.CFG").write_bytes(config_bytes(check_value(PASSWORD)))
    (tmp_path / "GTVDUSE.LOG").write_bytes(numbered(1, 40))
    # Room for the viewer's read block of 128 KiB and ten "Line N" lines:
    # eight bytes for where the first starts, then a byte a line.
    g = Gtv(tmp_path, env={"GTV_VIEWER_MEMORY": str(128 * 1024 + 8 + 10)})
    try:
        log_in(g, PASSWORD)
        at_main_menu(g)
        g.send("v")
        g.wait_for("Insufficient memory to read entire file.  Press any key to continue...")
        g.send(" ")
        g.wait_for("Total Lines= 10 ")
        assert lines_shown(g) == page(1, 16, 10)
    finally:
        g.close()


@pytest.mark.parametrize("home, end, down", [
    ("\x1bOH", "\x1bOF", DOWN),  # xterm, cursor keys in application mode
    ("\x1b[1~", "\x1b[4~", "\x1b[B"),  # PuTTY's Home and End, cursor keys in normal mode
    ("\x1b[7~", "\x1b[8~", "\x1b[B"),  # rxvt
    ("\x1b[H", "\x1b[F", "\x1b[B"),  # xterm, normal mode
])
def test_home_end_and_down_as_other_terminals_send_them(viewer, home, end, down):
    g = viewer(numbered(1, 40))
    g.send(end)
    assert lines_shown(g) == page(31, 46, 40)
    g.send(home)
    assert lines_shown(g) == page(1, 16, 40)
    g.send(down)
    assert lines_shown(g) == page(2, 17, 40)
