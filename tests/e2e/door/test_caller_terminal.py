"""The caller's bytes on a terminal that takes a form feed as a line feed,
as xterm, PuTTY and VTE do (so does pyte's plain Screen): every screen the
door clears is cleared there too, and every prompt lands on its row, also
where the door puts the caller's cursor back (the re-asked maiden name, the
password after Ctrl-Q N). Cursor and function keys are one key each."""
import pyte

from door_fixtures import dorinfo, install, run_door_pipes, usage_log_lines

CLEAR = b"\x1b[2J\x1b[H"
ARROW_UP, F1, CTRL_Q = b"\x1b[A", b"\x1bOP", b"\x11"

# A whole deposit by an ANSI caller: an arrow key for the caution notice's
# "press any key", an empty maiden name answered with F1, Ctrl-Q N in the
# middle of the password, no note.
KEYS = (b"Y" + ARROW_UP + b" " + b"Y" + b"N" + b"5551234567\r" + b"\r" + F1 + b"SMITH\r" +
        b"SEC" + CTRL_Q + b"N" + b"RET\r" + b"Y" + b"N")


def screen_after(raw):
    """The xterm-like screen after `raw`: form feed as line feed."""
    screen = pyte.Screen(80, 25)
    assert pyte.Stream.basic["\f"] == "linefeed"
    pyte.Stream(screen).feed(raw.decode("cp437"))
    return screen


def rows(screen):
    return {n: line.rstrip() for n, line in enumerate(screen.display, 1) if line.strip()}


def test_ansi_deposit_on_a_terminal_that_takes_form_feed_as_line_feed(tmp_path):
    door, node = install(tmp_path, drop=dorinfo(graphics="1"))
    code, out, _ = run_door_pipes(node, door, keys=KEYS)
    assert code == 0
    assert b"\f" not in out
    assert out.count(b"\x1b[2J") == out.count(CLEAR) == 6

    def upto(marker):
        return screen_after(out[:out.index(marker)])

    opening = upto(b"     John, would you like")
    assert rows(opening)[21] == " " * 17 + "Once in the Bank, you may abort at any time..."

    # The caution notice and the greeting on a cleared screen, from row 1.
    caution = rows(upto(b"If you'll hit a key"))
    assert caution[2] == "A word of caution....."
    assert caution[12] == "Hi John,"
    assert min(caution) == 2 and "Once in the Bank" not in " ".join(caution.values())

    form = rows(upto(b"Verifying password"))
    assert form[1] == " " * 23 + "<< The Grandtusk Password Bank >>"
    assert form[4].strip() == "Written by Ellis Tusk - Grandtusk Software 1994"
    assert form[5].strip().startswith("The following information should be entered")
    assert form[10] == "Name in Record: John Doe"
    assert form[11] == "VOICE Phone number to contact you: (555)123-4567"
    # Asked again in the same place, its warning gone; the stars after Ctrl-Q N on their row.
    assert form[12] == "Your mothers maiden name (for verification): SMITH"
    assert form[13] == "And your system password: ******"
    assert max(form) == 13

    thanks = rows(upto(b"Care to leave"))
    assert thanks == {1: "The Grandtusk Password Bank says....", 2: "Thank You for your deposit!"}

    # The closing notice leaves the caller a clear screen, cursor home.
    end = screen_after(out)
    assert rows(end) == {} and (end.cursor.y, end.cursor.x) == (0, 0)
    assert "User made a successful Bank Deposit!" in " ".join(usage_log_lines(door))


def test_a_plain_caller_keeps_the_form_feed(tmp_path):
    door, node = install(tmp_path, drop=dorinfo(graphics="0"))
    code, out, _ = run_door_pipes(node, door, keys=b"Y" + b" " + b" " + CTRL_Q + b"Y" + b"N")
    assert code == 0
    assert b"\x1b" not in out and out.count(b"\f") >= 3
    assert "User aborted the Deposit <Ctl-Q>" in " ".join(usage_log_lines(door))
