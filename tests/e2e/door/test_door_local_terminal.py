"""The door on the sysop's own terminal (local mode, and a caller on
standard input and output), read back the way the terminal shows it: text
the door puts back in place lands where it was, and the terminal is given
back as the door found it."""
import os
import shlex
import tempfile
import time

import pexpect
import pyte
import pytest

from door_fixtures import door_env, dorinfo, gtvd, install
from pc_terminal import PcScreen

INTO_FORM = b"Y" + b" " + b" "
NAME_AND_PHONE = b"Y" + b"N" + b"5551234567\r"
MAIDEN_PROMPT = "Your mothers maiden name (for verification): "
PASSWORD_PROMPT = "And your system password: "


class DoorTerminal:
    """The door started by a shell on an 80 x 25 pseudo-terminal; the shell
    records the terminal's modes and its non-blocking flag before and after."""

    def __init__(self, tmp_path, args=(), cols=80, rows=25):
        door, node = install(tmp_path, drop=dorinfo(graphics="1"))
        self.dir = tempfile.mkdtemp(prefix="doorterm", dir=tmp_path)
        flags = ("python3 -c 'import fcntl, os; "
                 "print(fcntl.fcntl(0, fcntl.F_GETFL) & os.O_NONBLOCK)'")
        before, after, rc = (shlex.quote(os.path.join(self.dir, n)) for n in ("before", "after", "rc"))
        argv = " ".join(shlex.quote(a) for a in (gtvd(), *args))
        script = (f"stty -g > {before}; {flags} >> {before}; {argv}; echo $? > {rc}; "
                  f"stty -g > {after}; {flags} >> {after}")
        self.screen = PcScreen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.child = pexpect.spawn("/bin/sh", ["-c", script], cwd=str(node), dimensions=(rows, cols),
                                   env=door_env(door, node, LANG="C.UTF-8"), timeout=20)

    def rows(self):
        return [self.screen.text(r) for r in range(1, self.screen.lines + 1)]

    def pump(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            try:
                self.stream.feed(self.child.read_nonblocking(65536, timeout=0.05))
            except pexpect.TIMEOUT:
                continue
            except pexpect.EOF:
                return

    def wait_for(self, text, seconds=20):
        end = time.time() + seconds
        while time.time() < end:
            if any(text in row for row in self.rows()):
                return
            self.pump(0.1)
        raise AssertionError(f"{text!r} never showed:\n" + "\n".join(self.rows()))

    def type(self, keys):
        self.child.send(keys)
        self.pump(0.2)

    def finish(self):
        end = time.time() + 30
        while self.child.isalive() and time.time() < end:
            self.pump(0.1)
        self.child.close()
        with open(f"{self.dir}/rc") as f:
            return int(f.read())

    def stop(self):
        """Ctrl-C on the local keyboard (Ctrl-Break) ends the door and its shell."""
        self.child.sendcontrol("c")
        self.child.expect(pexpect.EOF)
        self.child.close()

    def modes(self, when):
        with open(f"{self.dir}/{when}") as f:
            return f.read()


def test_a_stdio_caller_s_terminal_is_given_back_as_it_was(tmp_path):
    term = DoorTerminal(tmp_path, ("/S",))
    term.wait_for("would you like to store your password?")
    term.type(b"N")
    term.wait_for("Care to leave a short Private note")
    term.type(b"N")
    assert term.finish() == 0
    assert term.modes("after") == term.modes("before")
    assert term.modes("after").splitlines()[-1] == "0"  # blocking again


def test_an_empty_maiden_name_is_asked_again_on_its_own_row(tmp_path):
    term = DoorTerminal(tmp_path)
    term.wait_for("would you like to store your password?")
    term.type(INTO_FORM)
    term.wait_for("Name in Record:")
    term.type(NAME_AND_PHONE)
    term.wait_for(MAIDEN_PROMPT)
    term.type(b"\r")
    term.wait_for("We have to have this information")
    term.type(b" ")
    term.type(b"smith\r")
    term.wait_for(PASSWORD_PROMPT)
    rows = term.rows()
    maiden_rows = [n for n, row in enumerate(rows) if MAIDEN_PROMPT.strip() in row]
    assert len(maiden_rows) == 1, "\n".join(rows)
    assert rows[maiden_rows[0]].rstrip().endswith("SMITH")
    assert rows[maiden_rows[0] + 1].startswith(PASSWORD_PROMPT)
    term.stop()


def test_ctrl_q_answered_no_puts_the_cursor_back_after_the_typed_stars(tmp_path):
    term = DoorTerminal(tmp_path)
    term.wait_for("would you like to store your password?")
    term.type(INTO_FORM)
    term.wait_for("Name in Record:")
    term.type(NAME_AND_PHONE + b"smith\r")
    term.wait_for(PASSWORD_PROMPT)
    term.type(b"se")
    term.type(b"\x11")
    term.wait_for("you want to Abort your Deposit?")
    term.type(b"N")
    term.type(b"c")
    rows = term.rows()
    at = [n for n, row in enumerate(rows) if row.startswith(PASSWORD_PROMPT)]
    assert len(at) == 1, "\n".join(rows)
    assert rows[at[0]].rstrip() == PASSWORD_PROMPT + "***", "\n".join(rows)
    assert "*" not in rows[at[0] + 1], "\n".join(rows)
    term.stop()


def test_a_wider_terminal_shows_the_form_as_80_columns_do(tmp_path):
    term = DoorTerminal(tmp_path, cols=132, rows=40)
    term.wait_for("would you like to store your password?")
    term.type(INTO_FORM)
    term.wait_for("Name in Record:")
    rows = [row.rstrip() for row in term.rows()]
    assert [row.strip() for row in rows[:5]] == [
        "<< The Grandtusk Password Bank >>", "- BBS Access Password Storage System -",
        "Version 1.01 for RemoteAccess", "Written by Ellis Tusk - Grandtusk Software 1994",
        "The following information should be entered just as you gave it"], "\n".join(rows)
    assert rows[0].index("<<") == 23
    term.stop()
