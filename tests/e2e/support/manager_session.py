"""The real gtv under a pseudo-terminal, its screen read back by a terminal
emulator, and readers for the files it leaves (GTV.CFG, GTV.DBF, *.IND,
UPW.DAT) built from their documented layouts."""
import os
import pathlib
import re
import struct
import time
import zlib

import pexpect
import pyte

from pty_spawn import spawn

ESC = "\x1b"
ENTER = "\r"
CTRL_W = "\x17"

DEPOSIT_KEY = 0x5A  # the built-in key of UPW.DAT
TABLE_KEY = 0xB7    # the built-in key of GTV.DBF records


def check_value(password):
    """CRC-32 without the final inversion of the case-folded password."""
    folded = password.upper().encode("cp437")
    return zlib.crc32(folded) ^ 0xFFFFFFFF


def config_bytes(value, reserved=bytes(49)):
    return struct.pack("<I", value) + reserved


class XtermScreen(pyte.Screen):
    """pyte's screen with xterm's scroll commands SU and SD (CSI n S and
    CSI n T), which ncurses uses to scroll a region and pyte lacks."""

    def scroll_up(self, count=None, *args, **kwargs):
        top, bottom = self.margins or pyte.screens.Margins(0, self.lines - 1)
        y = self.cursor.y
        self.cursor.y = bottom
        for _ in range(count or 1):
            self.index()
        self.cursor.y = y

    def scroll_down(self, count=None, *args, **kwargs):
        top, bottom = self.margins or pyte.screens.Margins(0, self.lines - 1)
        y = self.cursor.y
        self.cursor.y = top
        for _ in range(count or 1):
            self.reverse_index()
        self.cursor.y = y


class XtermStream(pyte.ByteStream):
    csi = dict(pyte.ByteStream.csi, S="scroll_up", T="scroll_down")


def vault_env(home):
    """Where a test's sealed vault keeps its files: the public key beside
    the program directory (as the door's tests have it), the sysop's key
    directory beside it too, never the machine's or the user's own."""
    return {"GTV_VAULT_PUB": str(pathlib.Path(home).parent / "vault-keys" / "VAULT.PUB"),
            "GTV_VAULT_DIR": str(pathlib.Path(home).parent / "sysop-keys")}


class ManagerScreen:
    """The manager's screen as a terminal emulator of 80 x 25 shows it, and
    the waits on it. A subclass starts the program and gives `pump` (reads
    what it wrote for a while, feeding it here) and `alive`."""

    def __init__(self, screen=None):
        self.screen = screen or XtermScreen(80, 25)
        self.stream = XtermStream(self.screen)
        self.raw = b""
        self.rows_seen = set()

    def feed(self, data):
        """Takes the program's bytes one drawing step at a time, remembering
        every row shown since the last key: a box that stays only a moment
        (the tests shorten the pauses) is seen though the next drawing came
        in the same read."""
        self.raw += data
        for n, piece in enumerate(data.split(b"\x1b")):
            self.stream.feed(b"\x1b" + piece if n else piece)
            self.rows_seen.update(self.screen.display)

    def shown(self, text):
        """Whether `text` is on a row now or was on one since the last key."""
        return text in self.text() or any(text in row for row in self.rows_seen)

    def text(self):
        return "\n".join(self.screen.display)

    def box_text(self):
        """The text inside the boxes on the screen as one line: the rows
        between two frame bars, trimmed, each followed by a blank unless it
        ends in "/" (where a box breaks a long path)."""
        text = ""
        for line in self.screen.display:
            bars = [i for i, ch in enumerate(line) if ch in "│║"]
            inner = line[bars[0] + 1:bars[-1]].strip() if len(bars) >= 2 else ""
            if inner:
                text += inner if text.endswith("/") or not text else " " + inner
        return text

    def in_box(self, text):
        """Whether a box on the screen shows `text`, wherever it broke its
        rows: blanks are left out of the comparison."""
        return "".join(text.split()) in "".join(self.box_text().split())

    def row(self, n):
        """Row n counted from 1, as the program numbers them."""
        return self.screen.display[n - 1]

    def wait_for(self, text, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            if self.shown(text):
                return
            if not self.alive():
                self.pump(0.2)
                if self.shown(text):
                    return
                break
            self.pump(0.05)
        raise AssertionError(f"{text!r} not on screen within {timeout} s:\n{self.text()}")

    def wait_gone(self, text, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            self.pump(0.05)
            if text not in self.text():
                return
        raise AssertionError(f"{text!r} still on screen:\n{self.text()}")


class Gtv(ManagerScreen):
    def __init__(self, home, args=(), clock="2024-06-15 10:00:00", env=None, prefix=()):
        """`prefix`: a command that runs gtv (setpriv, to take root's
        override of file permissions away)."""
        full_env = {k: v for k, v in os.environ.items() if not k.startswith("GTV_VAULT_")}
        full_env.update({"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
                         "GTV_HOME": str(home), "GTV_CLOCK": clock, "GTV_WAIT_SCALE": "0"})
        full_env.update(vault_env(home))
        for name, value in (env or {}).items():
            if value is None:
                full_env.pop(name, None)  # as unset
            else:
                full_env[name] = value
        super().__init__()
        command = list(prefix) + [os.environ["GTV"]] + list(args)
        self.child = spawn(command, env=full_env, dimensions=(25, 80), cwd=str(home))

    def pump(self, seconds=0.05):
        end = time.time() + seconds
        while True:
            try:
                data = self.child.read_nonblocking(65536, timeout=max(0.0, end - time.time()))
            except pexpect.TIMEOUT:
                return
            except pexpect.EOF:
                return
            self.feed(data)
            if time.time() >= end:
                return

    def alive(self):
        return self.child.isalive()

    def send(self, keys, settle=0.15):
        self.rows_seen.clear()
        self.child.send(keys)
        self.pump(settle)

    def escape(self):
        # A lone Escape needs a pause so that it is not read as the start
        # of a key sequence.
        self.pump(0.1)
        self.rows_seen.clear()
        self.child.send(ESC)
        self.pump(0.3)

    def blinking(self, text):
        """Whether the last drawing of `text` went out blinking (the terminal
        emulator keeps no blink, so the SGR codes before it are read)."""
        at = self.raw.rfind(text.encode("cp437"))
        assert at >= 0, f"{text!r} never drawn"
        blink = False
        for m in re.finditer(rb"\x1b\[([0-9;]*)m", self.raw[:at]):
            for p in (m.group(1) or b"0").split(b";"):
                if p in (b"", b"0", b"25"):
                    blink = False
                elif p == b"5":
                    blink = True
        return blink

    def cell(self, col, row):
        return self.screen.buffer[row - 1][col - 1]

    def wait_exit(self, timeout=10):
        self.child.expect(pexpect.EOF, timeout=timeout)
        self.feed(self.child.before or b"")
        self.child.close()
        return self.child.exitstatus

    def close(self):
        if self.child.isalive():
            self.child.terminate(force=True)


# --- Driving the manager ---------------------------------------------------

def set_first_password(gtv, password):
    gtv.wait_for("Set Access Password")
    gtv.send(password + ENTER)


def log_in(gtv, password):
    gtv.wait_for("Password:")
    gtv.send(password + ENTER)


def log_in_and_leave(home, password):
    """The manager started on `home`, the access password typed, and left
    from its main menu: it must end cleanly."""
    g = Gtv(home)
    try:
        log_in(g, password)
        at_main_menu(g)
        g.send("q")
        assert g.wait_exit() == 0
    finally:
        g.close()


def at_main_menu(gtv):
    gtv.wait_for("Grandtusk Password Bank")
    gtv.wait_gone("Opening Files")


IMPORT_RESULT = re.compile(r"(\d+) record\(s\) added\.\.\.")


def import_once(gtv, timeout=30):
    """One Append from the main menu, its result box taken away with a key.
    Returns the screen while the box was up ("N record(s) added..." or
    "Unable to open UPW.DAT...")."""
    gtv.send("a")
    end = time.time() + timeout
    while time.time() < end:
        gtv.pump(0.05)
        text = gtv.text()
        shown = IMPORT_RESULT.search(text)
        if shown or "Unable to open UPW.DAT..." in text:
            gtv.send(" ")
            gtv.wait_gone(shown.group(0) if shown else "Unable to open UPW.DAT...")
            return text
    raise AssertionError(f"no import result within {timeout} s:\n" + gtv.text())


# --- Files -------------------------------------------------------------------

def write_upw(home, deposits, tail=b""):
    """UPW.DAT holding `deposits` (deposit_record's arguments) and `tail`."""
    (home / "UPW.DAT").write_bytes(b"".join(deposit_record(*d) for d in deposits) + tail)


def deposit_record(name, voice, maiden, password, date):
    """One 96-byte UPW.DAT record as the door writes it: each personal field
    with "_" as a blank, every code moved up by the key; the date plain."""
    def field(text, size, scrambled=True):
        data = text.encode("cp437")
        if scrambled:
            data = bytes(((ord(" ") if b == ord("_") else b) + DEPOSIT_KEY) % 256 for b in data)
        return bytes([len(data)]) + data + bytes(size - len(data))
    return (field(name, 35) + field(voice, 18) + field(maiden, 15) + field(password, 15)
            + field(date, 8, scrambled=False))


def unscramble_table_record(raw):
    """A GTV.DBF record (92 bytes): flag and first NAME byte plain, the rest
    combined with the table key."""
    return raw[:2] + bytes(b ^ TABLE_KEY for b in raw[2:])


def table_records(path):
    """Plain records of GTV.DBF read from the file layout: a list of dicts."""
    data = open(path, "rb").read()
    count = struct.unpack_from("<I", data, 4)[0]
    header_len, record_len = struct.unpack_from("<HH", data, 8)
    out = []
    for r in range(count):
        raw = unscramble_table_record(data[header_len + r * record_len:header_len + (r + 1) * record_len])
        out.append({"deleted": raw[0:1] == b"*",
                    "NAME": raw[1:36].decode("cp437").rstrip(),
                    "VOICE": raw[36:54].decode("cp437").rstrip(),
                    "MAIDEN": raw[54:69].decode("cp437").rstrip(),
                    "PASSWRD": raw[69:84].decode("cp437").rstrip(),
                    "ENTRYDATE": raw[84:92].decode("cp437")})
    return out


def index_walk(path):
    """Record numbers of an index file in key order (in-order walk of the
    tree from node 1), with the keys, and the header's first and last."""
    data = open(path, "rb").read()
    key_len = data[10]
    size = key_len + 21
    first, last = struct.unpack_from("<ii", data, 2)

    def node(n):
        rec, own, right, left, parent = struct.unpack_from("<iiiii", data, n * size)
        key = data[n * size + 21:n * size + 21 + key_len]
        return rec, own, right, left, parent, key

    order = []
    stack, n = [], 1
    while stack or n:
        while n:
            stack.append(n)
            n = node(n)[3]
        n = stack.pop()
        rec, _, right, _, _, key = node(n)
        if rec:
            order.append((rec, key.decode("cp437")))
        n = right
    return order, first, last


def find_file(directory, name):
    """The file of that name in any letter case, as the programs find it."""
    for entry in os.listdir(directory):
        if entry.lower() == name.lower():
            return os.path.join(directory, entry)
    return None
