"""The built-in opening screens as a caller receives them through the door
kit: the plain screen byte for byte, the RIPscrip lines byte for byte, and
the ANSI screen as an 80-column terminal emulator shows it."""
import os
import re
import subprocess

import pyte
import pytest

from door_fixtures import door_env, dorinfo, exitinfo, install, run_door_pipes

CRLF = b"\r\n"

# The plain screen as the sysop's manual shows it.
PLAIN = """\
     ┌──────────────────────────────────────────────────────────────────┐
     │                 Grandtusk Password Bank Inc.                     │
     │                                                                  │
     │   Grandtusk refers to the Elephant, an animal reported to        │
     │   "never" forget anything. Well, we're just human, and we "do"   │
     │   forget.... things like our password.                           │
     │                                                                  │
     │   RemoteAccess stores the password as a CRC value, so it is NOT  │
     │   visible to the Sysop. If you give it here, it will be added to │
     │   a database that ONLY the Sysop can access. You also have the   │
     │   option to NOT store the password. The choice is yours.         │
     │   To NOT store the info, simply answer (N)o below.               │
     │   All information is stored in Encrypted format, for your        │
     │   security protection.                                           │
     │   You will be asked for the password, and your mothers maiden    │
     │   name, to help verify you in the future, and your voice number. │
     └──────────────────────────────────────────────────────────────────┘
""".splitlines()

RIP = [
    b"!|w0000271610|v0000HR9P|*|1K|w0011271310",
    b"!|1B0000020PVM0500080B080300020407000000|=00000001|W00",
    b"!|Y00000100|1U0U0KH86Y1U00<><>|Y04000400|c0E",
    b"!|@1Y0KThe Grandtusk Password Bank Inc.|Y02000400|c00",
    b"!|@1Y1YGrandtusk refers to the Elephant, an animal reported to ",
    b"!|@B41YNEVER forget anything. We as humans ",
    b"!|@1Y28though, often forget.... things like our Access Password.",
    b"!|@B428This Door will help with that.",
    b"!|@1Y2SRemoteAccess stores the password as a CRC value, so it is ",
    b"!|@BE2Snot visible to the Sysop.",
    b"!|@1Y32If you store it in the Bank's Database, the Sysop will be",
    b"!|@B432 able to retreive it for you. ",
    b"!|@1Y3CThe data is stored in Encrypted format, and ONLY the Sysop",
    b"!|@BO3Ccan access and read|@F03Cthe|@1Y3Minformation. ",
    b"!|@1Y46You have the option to NOT store the information. The choice",
    b"!|@BO46 is yours. If you do NOT want ",
    b"!|@1Y4Gto store your password, simply answer|c0B|@824G - NO -|c00|@9G4Gbelow.",
    b"!|@1Y50You will be asked for your VOICE phone number, your Mother's",
    b"!|@BY50MAIDEN name, (for verification) ",
    b"!|@1Y5Aand your current password. Password is validated....",
    b"!|@1Y5UYour Password Information is SAFE and SECURE in our Bank,",
    b"!|@BE5U rest assured.|Y07000200|c0B|=00000001|W00",
    b"!|@4664Serving the Public since 1994|w000X271310|#|#|#",
]

SGR = re.compile(rb"\x1b\[[0-9;]*m")
PLAIN_BYTES = b"".join(line.encode("cp437") + CRLF for line in PLAIN)
RIP_BYTES = b"".join(line + CRLF for line in RIP)


def show(tmp_path, screen, ansi, rip=False):
    """What a caller on pipes receives when the kit sends `screen`."""
    door, node = install(tmp_path, drop=dorinfo(graphics="1" if ansi else "0"),
                         exit_info=exitinfo(rip=rip))
    proc = subprocess.run([os.environ["GTVD_SCREEN_PROBE"], screen, "/S"], cwd=node, input=b"",
                          capture_output=True, env=door_env(door, node), timeout=20)
    assert proc.returncode == 0, proc.stderr
    return proc.stdout


def test_plain_screen_is_seventeen_green_lines_without_escapes(tmp_path):
    out = show(tmp_path, "plain", ansi=False)
    lines = [line.encode("cp437") for line in PLAIN]
    assert [len(line) for line in lines] == [73] * 17
    assert out == b"\f" + PLAIN_BYTES


@pytest.mark.parametrize("ansi", [False, True], ids=["rip-only", "rip-and-ansi"])
def test_rip_screen_is_its_twenty_three_lines_byte_for_byte(tmp_path, ansi):
    out = show(tmp_path, "rip", ansi=ansi, rip=True)
    clear = b"\x1b[2J\x1b[H"  # a RIPscrip terminal takes ANSI, so no form feed either way
    # The kit's colour codes (black on black) may stand in front of a line.
    assert SGR.sub(b"", out) == clear + RIP_BYTES


class AnsiSysScreen(pyte.Screen):
    """An ANSI.SYS-style terminal: ESC [ s and ESC [ u save and restore the
    cursor position, a form feed clears the screen."""

    saved = (0, 0)

    def form_feed(self, *args, **kwargs):
        self.erase_in_display(2)
        self.cursor_position()

    def save_position(self, *args, **kwargs):
        self.saved = (self.cursor.x, self.cursor.y)

    def restore_position(self, *args, **kwargs):
        self.cursor.x, self.cursor.y = self.saved


class AnsiSysStream(pyte.Stream):
    basic = dict(pyte.Stream.basic, **{"\f": "form_feed"})
    csi = dict(pyte.Stream.csi, s="save_position", u="restore_position")
    events = pyte.Stream.events | {"form_feed", "save_position", "restore_position"}


# The box: screen rows 2 to 18, columns 6 to 73 (1-based).
TOP, LEFT, BOTTOM, RIGHT = 2, 6, 18, 73
BRIGHT_CYAN, BLACK = ("cyan", True), ("black", False)


def expected_colour(row, col, char):
    """(foreground, bold) that the drawing gives a non-blank box cell."""
    if row == TOP:
        return BLACK if col == RIGHT else BRIGHT_CYAN
    if col == LEFT:
        return BRIGHT_CYAN
    if row == BOTTOM or col == RIGHT:
        return BLACK
    if row == 3 and 24 <= col <= 51:
        return ("brown", True)  # bright yellow title
    if row == 13 and 47 <= col <= 48:
        return ("green", True)  # bright green "No"
    return BLACK


def check_ansi_box(screen, last_row=25):
    """Every cell of rows 1 to `last_row`: the box with its characters and
    colours, black blanks around it."""
    picture = [line[5:] for line in PLAIN]  # the box without the plain screen's margin
    picture[11] = picture[11].replace("(N)o below.  ", "No below.    ")
    for r in range(last_row):
        for c in range(80):
            cell = screen.buffer[r][c]
            row, col = r + 1, c + 1
            inside = TOP <= row <= BOTTOM and LEFT <= col <= RIGHT
            if not inside:
                assert cell.data == " " and cell.bg in ("default", "black"), (row, col, cell)
                continue
            want = picture[row - TOP][col - LEFT]
            assert cell.data == want, (row, col, cell)
            assert cell.bg == "cyan", (row, col, cell)
            if want != " ":
                assert (cell.fg, cell.bold) == expected_colour(row, col, want), (row, col, cell)


def render(raw):
    screen = AnsiSysScreen(80, 25)
    AnsiSysStream(screen).feed(raw.decode("cp437"))
    return screen


@pytest.mark.parametrize("line_end", [CRLF, b"\n", b"\r", b"", CRLF * 2],
                         ids=["crlf", "lf", "cr", "none", "two-crlf"])
def test_ansi_screen_draws_the_raised_box_wherever_the_line_ends_go(tmp_path, line_end):
    out = show(tmp_path, "ansi", ansi=True)
    assert out.startswith(b"\x1b[2J\x1b[H")
    pieces = out[len(b"\x1b[2J\x1b[H"):].split(CRLF)
    assert pieces[-1] == b""
    pieces = pieces[:-1]
    # Each piece is at most 77 characters; the kit may put its colour code in front.
    assert all(len(SGR.sub(b"", p, count=1) if p.startswith(b"\x1b[0;30;40m") else p) <= 77
               for p in pieces)

    screen = render(b"\x1b[2J" + b"".join(p + line_end for p in pieces))
    check_ansi_box(screen)
    if line_end == CRLF:
        assert (screen.cursor.y, screen.cursor.x) == (18, 0)  # row 19, column 1


def opening_of_a_visit(tmp_path, ansi, rip=False):
    """What the door sends a caller (on pipes) up to its first question."""
    tmp_path.mkdir(parents=True, exist_ok=True)
    door, node = install(tmp_path, drop=dorinfo(graphics="1" if ansi else "0"),
                         exit_info=exitinfo(rip=rip))
    code, out, _ = run_door_pipes(node, door, keys=b"NN")
    assert code == 0
    return out[:out.index(b"would you like to store")]


def test_the_door_shows_each_caller_his_screen(tmp_path):
    plain = opening_of_a_visit(tmp_path / "plain", ansi=False)
    assert b"\f" + PLAIN_BYTES in plain and b"\x1b" not in plain

    for ansi in (False, True):  # RIPscrip wins over ANSI
        rip = SGR.sub(b"", opening_of_a_visit(tmp_path / f"rip{ansi}", ansi=ansi, rip=True))
        assert re.search(rb"\x1b\[2J\x1b\[H" + re.escape(RIP_BYTES), rip)
        assert b"\x1b[?7h" not in rip and PLAIN_BYTES[:20] not in rip

    screen = render(opening_of_a_visit(tmp_path / "ansi", ansi=True))
    check_ansi_box(screen, last_row=18)  # the interview goes on below the box
