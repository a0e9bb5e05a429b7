"""The built-in opening screens as a caller receives them through the door
kit: the plain screen byte for byte, the RIPscrip lines byte for byte, and
the ANSI screen as an 80-column terminal emulator shows it."""
import os
import re
import subprocess

import pyte
import pytest

from door_fixtures import door_env, dorinfo, exitinfo, install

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
    assert out == b"\f" + b"".join(line + CRLF for line in lines)


@pytest.mark.parametrize("ansi", [False, True], ids=["rip-only", "rip-and-ansi"])
def test_rip_screen_is_its_twenty_three_lines_byte_for_byte(tmp_path, ansi):
    out = show(tmp_path, "rip", ansi=ansi, rip=True)
    clear = b"\x1b[2J" if ansi else b"\f"
    # The kit's colour codes (black on black) may stand in front of a line.
    assert SGR.sub(b"", out) == clear + b"".join(line + CRLF for line in RIP)


class AnsiSysScreen(pyte.Screen):
    """An ANSI.SYS-style terminal: ESC [ s and ESC [ u save and restore the
    cursor position."""

    saved = (0, 0)

    def save_position(self, *args, **kwargs):
        self.saved = (self.cursor.x, self.cursor.y)

    def restore_position(self, *args, **kwargs):
        self.cursor.x, self.cursor.y = self.saved


class AnsiSysStream(pyte.Stream):
    csi = dict(pyte.Stream.csi, s="save_position", u="restore_position")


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


@pytest.mark.parametrize("line_end", [CRLF, b"\n", b"\r", b"", CRLF * 2],
                         ids=["crlf", "lf", "cr", "none", "two-crlf"])
def test_ansi_screen_draws_the_raised_box_wherever_the_line_ends_go(tmp_path, line_end):
    out = show(tmp_path, "ansi", ansi=True)
    assert out.startswith(b"\x1b[2J")
    pieces = out[len(b"\x1b[2J"):].split(CRLF)
    assert pieces[-1] == b""
    pieces = pieces[:-1]
    assert max(len(SGR.sub(b"", p, count=1)) for p in pieces) <= 77  # after the kit's colour
    assert all(len(p) <= 77 + len(b"\x1b[0;30;40m") for p in pieces)

    screen = AnsiSysScreen(80, 25)
    AnsiSysStream(screen).feed((b"\x1b[2J" + b"".join(p + line_end for p in pieces)).decode("cp437"))

    picture = [line[5:] for line in PLAIN]  # the box without the plain screen's margin
    picture[11] = picture[11].replace("(N)o below.  ", "No below.    ")
    for r in range(25):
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
    if line_end == CRLF:
        assert (screen.cursor.y, screen.cursor.x) == (18, 0)  # row 19, column 1
