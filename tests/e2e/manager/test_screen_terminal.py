"""The screen toolkit on a real terminal: forms, colours, menus, fields and
keys as a terminal shows them, and the terminal given back on every way out."""
import os
import signal
import tempfile
import time

import pytest

from pc_terminal import KEYS, Terminal

DEMO = os.environ.get("SCREEN_DEMO", "")
K = KEYS

pytestmark = pytest.mark.skipif(not DEMO, reason="SCREEN_DEMO not set")

# Columns where a whole "Security" starts on the GvOpen backdrop, by row.
SECURITY = {2: [2, 16, 31, 45, 58, 71], 4: [10, 24, 39, 53, 66], 6: [3, 18, 32, 46, 60],
            8: [11, 26, 40, 55, 69], 10: [5, 19, 34, 48, 63], 12: [13, 27, 43, 56, 70],
            14: [7, 21, 35, 50, 63], 16: [1, 15, 29, 43, 58, 71], 18: [9, 23, 37, 51, 66],
            20: [3, 17, 31, 45, 59], 22: [11, 25, 39, 53, 67], 24: [5, 19, 33, 47, 61]}
CUT = {(4, 1): "ty", (4, 78): "Sec", (6, 74): "Securit", (8, 1): "rity", (10, 77): "Secu",
       (12, 1): "curity", (14, 78): "Sec", (18, 1): "ty", (18, 79): "Se", (20, 75): "Securi",
       (22, 1): "rity", (24, 76): "Secur"}


def test_gvopen_backdrop_shows_security_at_its_columns_in_light_grey_on_blue():
    t = Terminal([DEMO, "form", "GvOpen"])
    t.wait_for("Security")
    t.settle()
    s = t.screen
    for row, starts in SECURITY.items():
        for col in starts:
            assert s.text(row, col, 8) == "Security", (row, col, s.text(row))
        assert s.text(row).count("Security") == len(starts), s.text(row)
    for (row, col), piece in CUT.items():
        assert s.text(row, col, len(piece)) == piece, (row, col, s.text(row))
    for row in range(1, 26, 2):
        assert s.text(row).strip() == "", row
    for row, col in [(1, 1), (2, 2), (13, 40), (25, 80), (24, 80)]:
        assert s.colour(row, col) == (7, 1), (row, col)
    t.keys("x")
    assert t.finish() == 0
    assert t.modes_restored()


def test_main_form_frames_shade_and_colours_arrive_as_drawn():
    t = Terminal([DEMO, "form", "Main"])
    t.wait_for("Grandtusk Password Bank")
    t.settle()
    s = t.screen
    assert s.text(1, 1, 25) == " Append   Records   View\u00a0"[:25]
    assert s.text(1, 26, 3) == "Log"
    assert s.text(10, 15, 3) == "┌──" and s.text(10, 66, 1) == "┐"
    assert s.text(15, 15, 1) == "└" and s.text(15, 66, 1) == "┘"
    assert s.text(12, 15, 1) == "│" and s.text(2, 1, 3) == "░░░" and s.text(16, 17, 2) == "▒▒"
    assert s.colour(1, 1) == (0, 7)        # black on light grey
    assert s.colour(1, 2) == (4, 7)        # red hot letter: not blue
    assert s.colour(10, 20) == (0, 1)      # dark edge on blue: not red
    assert s.colour(10, 66) == (9, 1)      # light blue edge
    assert s.colour(11, 29) == (11, 1)     # light cyan title
    assert s.colour(13, 23) == (14, 1)     # yellow
    assert s.colour(16, 20) == (8, 0)      # dark grey shadow
    assert s.colour(25, 80) == (0, 7)      # the bottom-right cell is drawn too
    t.keys("x")
    assert t.finish() == 0
    assert t.modes_restored()


@pytest.mark.parametrize("form,row,col,text,colour", [
    ("DataWin", 9, 20, "User Name   :", (0, 3)),
    ("DataWin", 15, 14, "Ctl-W:", (11, 3)),
    ("CmdKeys", 24, 3, "↑↓ →←", (14, 1)),
    ("CmdKeys", 23, 35, "Command Keys", (11, 1)),
    ("PwdWin", 6, 28, "Set Access Password", (11, 4)),
    ("PwdWin", 8, 25, "Password:", (10, 4)),
    ("RecBar", 2, 2, "Search", (4, 7)),
])
def test_other_forms_show_their_glyphs_and_colours(form, row, col, text, colour):
    t = Terminal([DEMO, "form", form])
    t.wait_for(text)
    t.settle()
    assert t.screen.text(row, col, len(text)) == text, t.dump()
    assert t.screen.colour(row, col) == colour
    t.keys("x")
    assert t.finish() == 0


def run_menus(keys):
    out = os.path.join(tempfile.mkdtemp(), "out")
    t = Terminal([DEMO, "menus", out])
    t.wait_for("Grandtusk")
    return t, out


def results(out):
    with open(out) as f:
        return f.read().splitlines()


def test_menus_boxes_and_fields_under_keys():
    t, out = run_menus([])
    # Bar menu: the help line follows the lit word; View Log is lit whole.
    t.keys(K["right"], K["right"])
    t.wait_for("View the GTVD Door log file")
    assert t.screen.text(25, 2, 27) == "View the GTVD Door log file"
    t.wait_until(lambda s: s.colour(1, 21) == (15, 5) and s.colour(1, 27) == (15, 5),
                 "View Log lit white on magenta")
    t.keys(K["left"], K["left"], K["left"])  # wraps to Quit
    t.wait_for("Exit the Password Bank to Dos")
    assert t.screen.text(25, 2, 29) == "Exit the Password Bank to Dos"
    t.keys("u")
    t.wait_for("Rebuild Index Files")
    t.wait_for("utility 1")
    t.keys(K["down"], K["down"])
    t.wait_for("utility 3")
    t.keys(K["right"])  # Right chooses in a pop-up
    t.wait_for("should we continue?")
    assert "Rebuild Index Files" not in t.dump()  # the pop-up put the screen back
    t.keys("y")
    t.wait_for("Press any key...")
    row = next(r for r in range(1, 26) if "OWN" in t.screen.text(r))
    col = t.screen.text(row).index("OWN") + 1
    assert t.screen.blinks(row, col) and t.screen.blinks(row, col + 2)
    assert not t.screen.blinks(row, col - 2) and not t.screen.blinks(row, col + 4)
    t.keys(" ")
    t.wait_for("Comment? : ")
    t.keys("Hello", K["bs"], "p", K["enter"])
    t.wait_for("Password:")
    t.keys("Secr3t")
    t.wait_for("\u25a0" * 6)  # character 254 for each typed character
    assert "Secr3t" not in t.dump()
    t.keys(K["enter"])
    assert t.finish() == 0
    assert t.modes_restored()
    assert results(out) == ["bar 4 U", "menu 3 L", "ask Y", "waited",
                            "comment 1 [Hellp" + " " * 55 + "]", "password 1 [Secr3t" + " " * 9 + "]"]


def test_escape_everywhere_it_is_allowed():
    t, out = run_menus([])
    t.keys(K["esc"], pause=0.15)  # bar menu
    t.wait_for("Rebuild Index Files")
    t.keys(K["esc"], pause=0.15)  # pop-up
    t.wait_for("should we continue?")
    t.keys(K["esc"], pause=0.15)  # buttons
    t.wait_for("Press any key...")
    t.keys(K["esc"], pause=0.15)  # any key, Escape too
    t.wait_for("Comment? : ")
    t.keys("abc", K["esc"], pause=0.15)
    t.wait_for("Password:")
    t.keys("abc", K["esc"], pause=0.15)
    assert t.finish() == 0
    assert t.modes_restored()
    assert results(out) == ["bar 0  ", "menu 0  ", "ask  ", "waited", "comment 0 []", "password 0 []"]


def test_keys_arrive_as_the_manager_needs_them():
    out = os.path.join(tempfile.mkdtemp(), "out")
    t = Terminal([DEMO, "keys", out])
    t.wait_for("Type keys")
    sequence = ["up", "down", "left", "right", "pgup", "pgdn", "home", "end", "tab", "shift_tab",
                "ctrl_left", "ctrl_right", "esc", "enter", "bs", "del", "ctrl_w", "ctrl_u", "f10"]
    for name in sequence:
        t.keys(K[name], pause=0.12)
    t.keys("a", "é", "░", "q")
    assert t.finish() == 0
    assert t.modes_restored()
    assert results(out) == [
        "<Up>", "<Down>", "<Left>", "<Right>", "<PgUp>", "<PgDn>", "<Home>", "<End>", "<Tab>",
        "<ShiftTab>", "<CtrlLeft>", "<CtrlRight>", "<Esc>", "<Enter>", "<Bs>", "<Del>", "<CtrlW>",
        "<CtrlU>", "<F10>", "char 97", "char 130", "char 176", "char 113"]


def test_a_small_terminal_gets_a_clear_message_and_a_clean_exit():
    t = Terminal([DEMO, "form", "GvOpen"], rows=20, cols=70)
    rc = t.finish()
    assert rc == 1
    assert b"needs a terminal of at least 80 x 25" in t.raw
    assert b"70 x 20" in t.raw
    assert t.modes_restored()


def test_the_error_handler_shows_its_box_on_the_screen_and_ends_with_the_code():
    t = Terminal([DEMO, "error", "215"])
    t.wait_for("Program halted.")
    text = t.dump()
    assert "Table not open [GO]" in text and "Error # 215" in text
    assert "Press any key to continue." in text
    t.keys("x")
    assert t.finish() == 215
    assert t.modes_restored()


@pytest.mark.parametrize("how", ["segv", "term", "hup"])
def test_the_terminal_is_restored_after_a_signal(how):
    t = Terminal([DEMO, "crash" if how == "segv" else "form", "GvOpen"])
    t.wait_for("Security")
    if how == "segv":
        t.keys("x")
    else:
        pid = int(os.popen(f"pgrep -P {t.child.pid}").read().split()[0])
        os.kill(pid, signal.SIGTERM if how == "term" else signal.SIGHUP)
    rc = t.finish()
    expected = {"segv": signal.SIGSEGV, "term": signal.SIGTERM, "hup": signal.SIGHUP}[how]
    assert rc == 128 + expected
    assert t.modes_restored()
    # The cursor is shown again and the alternate screen left.
    tail = t.raw[t.raw.rfind(b"\x1b[?1049h"):]
    assert b"\x1b[?1049l" in tail and b"\x1b[?25h" in tail


@pytest.mark.parametrize("term", ["xterm", "vt100"])
def test_eight_colour_and_colourless_terminals(term):
    t = Terminal([DEMO, "form", "Main"], env={"TERM": term})
    t.wait_for("Grandtusk Password Bank")
    t.settle()
    s = t.screen
    assert s.text(10, 15, 3) == "┌──" and s.text(2, 1, 3) == "░░░"
    if term == "xterm":  # eight colours: the bright ones by bold
        assert s.colour(11, 29) == (11, 1)
        assert s.colour(1, 2) == (4, 7)
        assert s.colour(10, 20) == (0, 1)
    else:  # no colours: light on dark shows plain, dark on light in reverse
        assert not s.buffer[1][1].reverse
        assert s.buffer[0][0].reverse
    t.keys("x")
    assert t.finish() == 0
    assert t.modes_restored()


def test_shrinking_the_terminal_tells_and_growing_it_shows_the_screen_again():
    t = Terminal([DEMO, "form", "GvOpen"])
    t.wait_for("Security")
    t.child.setwinsize(20, 70)
    t.screen.resize(20, 70)
    t.wait_for("at least 80 x 25")
    t.keys("x")  # typed blind: dropped
    assert t.child.isalive()
    t.child.setwinsize(25, 80)
    t.screen.resize(25, 80)
    t.wait_for("Security")
    assert t.screen.text(2, 2, 8) == "Security"
    t.keys("x")
    assert t.finish() == 0
    assert t.modes_restored()


def test_box_drawing_arrives_without_a_utf8_locale_in_the_environment():
    t = Terminal([DEMO, "form", "PwdWin"], env={"LANG": "", "LC_ALL": ""})
    t.wait_for("Set Access Password")
    t.settle()
    assert t.screen.text(6, 22, 1) == "┌" and t.screen.text(9, 22, 1) == "├"
    t.keys("x")
    assert t.finish() == 0


# A key's sequence in two pieces, the second written a moment after the
# first (as a slow line or a busy terminal delivers it), and what arrives.
SPLIT_KEYS = [
    (("\x1bO", "B"), "<Down>"),
    (("\x1b", "OA"), "<Up>"),
    (("\x1b[6", "~"), "<PgDn>"),
    (("\x1b", "[1;5C"), "<CtrlRight>"),
    (("\x1b[1;3", "A"), "<Other>"),  # Alt with Up: a key the manager does not use
    (("\x1b", "\x1bOB"), None),  # PuTTY's Alt with Down: dropped
    (("\x1b", "x"), None),  # Alt with x: dropped
    (("\x1b[", "[A"), None),  # F1 of the Linux console and PuTTY's "Linux" mode: dropped whole
]


def test_keys_split_across_reads_arrive_whole_and_a_lone_escape_stays_one():
    out = os.path.join(tempfile.mkdtemp(), "out")
    t = Terminal([DEMO, "keys", out])
    t.wait_for("Type keys")
    t.child.delaybeforesend = None  # the pieces a few milliseconds apart, not pexpect's 50
    for (first, rest), _ in SPLIT_KEYS:
        t.child.send(first)
        time.sleep(0.003)
        t.keys(rest, pause=0.12)
        t.keys("a", pause=0.05)  # a plain key after each: nothing of the sequence is left over
    t.keys(K["esc"], pause=0.15)
    t.keys("q")
    assert t.finish() == 0
    expected = []
    for _, key in SPLIT_KEYS:
        expected += ([key] if key else []) + ["char 97"]
    assert results(out) == expected + ["<Esc>", "char 113"]


# What other terminals send for the keys the manager uses, whatever their
# terminfo entry says: PuTTY's and the Linux console's Home and End (ESC [1~,
# ESC [4~), rxvt's (ESC [7~, ESC [8~), xterm's when the cursor keys are not in
# application mode (ESC [A..., ESC [H, ESC [F) and a VT220's editing keys.
OTHER_TERMINALS_KEYS = [
    ("\x1b[1~", "<Home>"), ("\x1b[4~", "<End>"), ("\x1b[7~", "<Home>"), ("\x1b[8~", "<End>"),
    ("\x1b[H", "<Home>"), ("\x1b[F", "<End>"), ("\x1bOH", "<Home>"), ("\x1bOF", "<End>"),
    ("\x1b[A", "<Up>"), ("\x1b[B", "<Down>"), ("\x1b[C", "<Right>"), ("\x1b[D", "<Left>"),
    ("\x1bOA", "<Up>"), ("\x1bOB", "<Down>"), ("\x1bOC", "<Right>"), ("\x1bOD", "<Left>"),
    ("\x1b[5~", "<PgUp>"), ("\x1b[6~", "<PgDn>"), ("\x1b[2~", "<Ins>"), ("\x1b[3~", "<Del>"),
]


@pytest.mark.parametrize("term", ["xterm", "xterm-256color", "vt100", "linux"])
def test_the_keys_of_other_terminals_arrive_as_their_keys(term):
    out = os.path.join(tempfile.mkdtemp(), "out")
    t = Terminal([DEMO, "keys", out], env={"TERM": term})
    t.wait_for("Type keys")
    for sequence, _ in OTHER_TERMINALS_KEYS:
        t.keys(sequence, pause=0.12)
    t.keys("q")
    assert t.finish() == 0
    assert results(out) == [key for _, key in OTHER_TERMINALS_KEYS] + ["char 113"]
