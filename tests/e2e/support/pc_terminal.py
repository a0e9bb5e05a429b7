"""Runs a program under a pseudo-terminal and reads its screen back with
pyte, the way a sysop's terminal would show it, with the PC colour of each
cell (pyte's colour names plus brightness and blink)."""
import os
import shlex
import tempfile
import time

import pexpect
import pyte

PC_COLOURS = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]


class PcScreen(pyte.Screen):
    """A pyte screen that also remembers, per cell, blinking and brightness
    (bold, or one of the bright colours 90-97, which pyte folds into bold)."""

    def __init__(self, cols, rows):
        super().__init__(cols, rows)
        self.blinking = False
        self.sgr_bold = False
        self.bright_colour = False
        self.blink_cells = set()
        self.bright_cells = set()

    def select_graphic_rendition(self, *attrs):
        super().select_graphic_rendition(*attrs)
        if not attrs:
            attrs = (0,)
        for a in attrs:
            if a == 0:
                self.blinking = self.sgr_bold = self.bright_colour = False
            elif a == 1:
                self.sgr_bold = True
            elif a == 22:
                self.sgr_bold = False
            elif a == 5:
                self.blinking = True
            elif a == 25:
                self.blinking = False
            elif 30 <= a <= 39:
                self.bright_colour = False
            elif 90 <= a <= 97:
                self.bright_colour = True

    def draw(self, data):
        for ch in data:
            cell = (self.cursor.y, self.cursor.x)
            super().draw(ch)
            for flag, cells in ((self.blinking, self.blink_cells),
                                (self.sgr_bold or self.bright_colour, self.bright_cells)):
                if flag:
                    cells.add(cell)
                else:
                    cells.discard(cell)

    def text(self, row, col=1, length=None):
        """Characters of a row (1-based), from a column."""
        line = self.buffer[row - 1]
        end = self.columns if length is None else col - 1 + length
        return "".join(line[c].data for c in range(col - 1, end))

    def colour(self, row, col):
        """(foreground, background) PC colour numbers of a cell (1-based)."""
        ch = self.buffer[row - 1][col - 1]
        fg = PC_COLOURS.index(ch.fg) if ch.fg in PC_COLOURS else 7
        bg = PC_COLOURS.index(ch.bg) if ch.bg in PC_COLOURS else 0
        return fg + (8 if (row - 1, col - 1) in self.bright_cells else 0), bg

    def blinks(self, row, col):
        return (row - 1, col - 1) in self.blink_cells


class Terminal:
    """One program run on an 80 x 25 (or other) pseudo-terminal. The program
    is started from a shell that records the terminal modes before and after,
    and its exit status."""

    def __init__(self, argv, rows=25, cols=80, env=None):
        self.dir = tempfile.mkdtemp(prefix="pcterm")
        self.before = os.path.join(self.dir, "before")
        self.after = os.path.join(self.dir, "after")
        self.rc = os.path.join(self.dir, "rc")
        before, after, rc = (shlex.quote(p) for p in (self.before, self.after, self.rc))
        script = (f"stty -g > {before}; {' '.join(shlex.quote(str(a)) for a in argv)}; "
                  f"echo $? > {rc}; stty -g > {after}")
        full_env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        full_env.update(env or {})
        self.screen = PcScreen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = b""
        self.child = pexpect.spawn("/bin/sh", ["-c", script], dimensions=(rows, cols),
                                   env=full_env, timeout=20)

    def pump(self, seconds=0.3):
        """Reads what the program wrote for a while."""
        end = time.time() + seconds
        while time.time() < end:
            try:
                data = self.child.read_nonblocking(65536, timeout=0.05)
            except pexpect.TIMEOUT:
                continue
            except pexpect.EOF:
                break
            self.raw += data
            self.stream.feed(data)

    def settle(self, quiet=0.5, seconds=20):
        """Reads until the program has written nothing for `quiet` seconds."""
        end = time.time() + seconds
        while time.time() < end:
            try:
                data = self.child.read_nonblocking(65536, timeout=quiet)
            except (pexpect.TIMEOUT, pexpect.EOF):
                return
            self.raw += data
            self.stream.feed(data)

    def wait_for(self, text, seconds=20):
        """Reads until `text` shows anywhere on the screen."""
        end = time.time() + seconds
        while time.time() < end:
            if any(text in self.screen.text(r) for r in range(1, self.screen.lines + 1)):
                return True
            self.pump(0.1)
        raise AssertionError(f"{text!r} never showed; screen:\n" + self.dump())

    def wait_until(self, check, what, seconds=20):
        """Reads until check(screen) holds."""
        end = time.time() + seconds
        while time.time() < end:
            if check(self.screen):
                return
            self.pump(0.1)
        raise AssertionError(f"never saw {what}; screen:\n" + self.dump())

    def keys(self, *keys, pause=0.08):
        """Sends keys one by one (escape sequences need a pause after them)."""
        for k in keys:
            self.child.send(k)
            self.pump(pause)

    def finish(self, seconds=30):
        """Waits for the program and its shell to end; returns the exit status."""
        end = time.time() + seconds
        while self.child.isalive() and time.time() < end:
            self.pump(0.1)
        self.pump(0.1)
        self.child.close()
        with open(self.rc) as f:
            return int(f.read())

    def modes_restored(self):
        with open(self.before) as b, open(self.after) as a:
            return b.read() == a.read()

    def dump(self):
        return "\n".join(self.screen.text(r) for r in range(1, self.screen.lines + 1))


# What xterm sends with its keypad in application mode, as curses sets it.
KEYS = {
    "up": "\x1bOA", "down": "\x1bOB", "right": "\x1bOC", "left": "\x1bOD",
    "home": "\x1bOH", "end": "\x1bOF", "pgup": "\x1b[5~", "pgdn": "\x1b[6~",
    "del": "\x1b[3~", "f10": "\x1b[21~", "shift_tab": "\x1b[Z",
    "ctrl_left": "\x1b[1;5D", "ctrl_right": "\x1b[1;5C",
    "esc": "\x1b", "enter": "\r", "tab": "\t", "bs": "\x7f", "ctrl_w": "\x17", "ctrl_u": "\x15",
}
