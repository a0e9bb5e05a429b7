"""Every way the manager ends that is not a crash leaves the bank as Quit
does (`gtv --check` finds nothing to mend) and no deposit on the screen: a
terminal that goes away without a hang-up signal, the signals a sysop's
terminal sends, a halt on a file error."""
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import termios
import time

import pytest

from manager_session import (ENTER, ManagerScreen, XtermScreen, check_value, config_bytes,
                             deposit_record)

class ScrollbackScreen(XtermScreen):
    """A terminal that keeps a cleared screen in its scrollback, as tmux
    (scroll-on-clear), PuTTY and VTE do: the whole screen is cleared, or
    erased from its top-left corner down."""

    def __init__(self, *args):
        super().__init__(*args)
        self.scrollback = []

    def erase_in_display(self, how=0, *args, **kwargs):
        if how in (2, 3) or (how == 0 and (self.cursor.x, self.cursor.y) == (0, 0)):
            self.scrollback.append("\n".join(self.display))
        super().erase_in_display(how, *args, **kwargs)


PASSWORD = "SwordFish"
CTRL_W = "\x17"
DEPOSITS = [
    ("amy adams", "555-2222", "BAKER", "HUSHHUSH2", "06-15-24"),
    ("zed zulu", "555-1234", "MOORE", "HUSHHUSH1", "06-15-24"),
]


def environment(home, term="xterm"):
    """The run's own environment (conftest keeps only what it needs) and gtv's
    settings: nothing of the caller's shell reaches it."""
    env = dict(os.environ)
    env.update({"TERM": term, "LANG": "C.UTF-8", "GTV_HOME": str(home),
                "GTV_CLOCK": "2024-06-15 10:00:00", "GTV_WAIT_SCALE": "0"})
    return env


def take_terminal():
    """In the child: the pseudo-terminal on its standard input becomes its
    controlling terminal, as a log-in gives it one (Ctrl-C, Ctrl-\\ signal it)."""
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


class Session(ManagerScreen):
    """gtv on a pseudo-terminal of 80 x 25, its screen read back by a
    terminal emulator. With `controlling` false it runs in a session of its
    own without a controlling terminal (as under `su -c` over ssh), so no
    hang-up signal reaches it when the terminal goes."""

    def __init__(self, home, term="xterm", prefix=(), controlling=True):
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        command = [*prefix, os.environ["GTV"]] if controlling else ["setsid", *prefix, os.environ["GTV"]]
        self.proc = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, cwd=home,
                                     env=environment(home, term),
                                     preexec_fn=take_terminal if controlling else None)
        os.close(slave)
        super().__init__(ScrollbackScreen(80, 25))

    def pump(self, seconds=0.05):
        end = time.time() + seconds
        while time.time() < end and self.master is not None:
            ready, _, _ = select.select([self.master], [], [], max(0.0, end - time.time()))
            if not ready:
                continue
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            self.feed(data)

    def alive(self):
        return self.proc.poll() is None

    def send(self, keys, settle=0.2):
        self.rows_seen.clear()
        os.write(self.master, keys.encode("utf-8"))
        self.pump(settle)

    def exit_code(self, timeout=10):
        """Waits for the end, reading what is left on the terminal."""
        end = time.time() + timeout
        while self.proc.poll() is None and time.time() < end:
            self.pump(0.1)
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError(f"gtv still running after {timeout} s")
        self.pump(0.3)
        code = self.proc.returncode
        return code if code >= 0 else 128 - code

    def hang_up(self):
        os.close(self.master)
        self.master = None

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if self.master is not None:
            os.close(self.master)


@pytest.fixture
def sessions():
    runs = []

    def start(home, **kwargs):
        s = Session(home, **kwargs)
        runs.append(s)
        return s

    yield start
    for s in runs:
        s.close()


def bank_with_deposits(home):
    (home / "GTV.CFG").write_bytes(config_bytes(check_value(PASSWORD)))
    (home / "UPW.DAT").write_bytes(b"".join(deposit_record(*d) for d in DEPOSITS))


def import_and_add(s):
    """Logs in, imports the deposits and adds one on the record screen (its
    record not yet counted in the header on disk, the indexes changed), which
    is left showing Amy Adams' deposit."""
    s.wait_for("Password:")
    s.send(PASSWORD + ENTER)
    s.wait_for("Grandtusk Password Bank")
    s.wait_gone("Opening Files")
    s.send("a")
    s.wait_for("record(s) added...")
    s.send(" ")
    s.wait_gone("record(s) added...")
    s.send("r")
    s.wait_for("User Name   :")
    s.send("a")
    s.wait_for("Record # ")
    s.send("carl cole" + CTRL_W, settle=0.5)
    s.wait_for("carl cole")
    s.send("f")
    s.wait_for("Maiden Name")
    s.send("u")
    s.wait_for("Enter User Name to find:")
    s.send("amy" + ENTER)
    s.wait_for("HUSHHUSH2")


def check_finds_nothing_to_mend(home):
    run = subprocess.run([os.environ["GTV"], "--check"], capture_output=True, text=True,
                         env=environment(home), timeout=30)
    assert run.returncode == 0, run.stdout + run.stderr
    assert "GTV.DBF: 3 record(s); PNAME.IND and PMAID.IND agree with it." in run.stdout


def without_override():
    """A prefix under which root, too, is refused a file its mode refuses."""
    if os.geteuid() != 0:
        return []
    if shutil.which("setpriv") is None:
        pytest.skip("running as root without setpriv")
    caps = "-dac_override,-dac_read_search"
    return ["setpriv", "--inh-caps=" + caps, "--bounding-set=" + caps]


def test_a_terminal_that_goes_away_ends_the_manager_as_a_hang_up(tmp_path, sessions):
    bank_with_deposits(tmp_path)
    s = sessions(tmp_path, controlling=False)
    import_and_add(s)
    s.hang_up()  # no SIGHUP reaches it: it has no controlling terminal
    assert s.exit_code(timeout=5) == 129
    check_finds_nothing_to_mend(tmp_path)


# Terminals without an alternate screen (the Linux console, a vt100) keep
# what was drawn last; xterm's is left.
@pytest.mark.parametrize("how, code, term", [
    ("ctrl-c", 130, "linux"), ("ctrl-c", 130, "vt100"), ("ctrl-backslash", 131, "linux"),
    ("hang-up signal", 129, "vt100"), ("kill", 143, "xterm"),
    # what else ends a program by default: a CPU limit, a stray timer or user signal
    (signal.SIGXCPU, 128 + signal.SIGXCPU, "linux"), (signal.SIGUSR1, 128 + signal.SIGUSR1, "vt100"),
    (signal.SIGALRM, 128 + signal.SIGALRM, "linux"), (signal.SIGPIPE, 128 + signal.SIGPIPE, "vt100")])
def test_a_caught_signal_ends_the_manager_in_order_with_no_deposit_left_on_screen(
        tmp_path, sessions, how, code, term):
    bank_with_deposits(tmp_path)
    s = sessions(tmp_path, term=term)
    import_and_add(s)
    if how == "ctrl-c":
        s.send("\x03", settle=0)
    elif how == "ctrl-backslash":
        s.send("\x1c", settle=0)
    elif how in ("hang-up signal", "kill"):
        s.proc.send_signal(signal.SIGHUP if how == "hang-up signal" else signal.SIGTERM)
    else:
        s.proc.send_signal(how)
    assert s.exit_code() == code
    assert "HUSHHUSH" not in s.text() and "Amy Adams" not in s.text(), s.text()
    for kept in s.screen.scrollback:
        assert "HUSHHUSH" not in kept, "the deposit went to the terminal's scrollback:\n" + kept
    assert s.text().strip() == "", "a cleared screen, no terminfo padding shown"
    check_finds_nothing_to_mend(tmp_path)


def test_a_halt_on_a_file_error_after_an_added_record_leaves_nothing_to_mend(tmp_path, sessions):
    bank_with_deposits(tmp_path)
    (tmp_path / "GTVDUSE.LOG").write_bytes(b"a line\r\n")
    os.chmod(tmp_path / "GTVDUSE.LOG", 0o444)
    s = sessions(tmp_path, prefix=without_override())
    import_and_add(s)
    s.send("q")
    s.wait_for("Grandtusk Password Bank")
    s.send("u")
    s.send("l")
    s.wait_for("Comment? :")
    s.send("checked the bank" + ENTER)
    s.wait_for("Program halted.")
    s.send(" ")
    assert s.exit_code() == 5
    assert "HUSHHUSH" not in s.text()
    check_finds_nothing_to_mend(tmp_path)


@pytest.mark.parametrize("term", ["linux", "vt100"])
def test_ctrl_z_does_not_hand_the_shell_a_screen_with_a_deposit(tmp_path, sessions, term):
    """A stopped manager would leave the record on the screen under the
    shell's prompt: Ctrl-Z is not taken, and the manager goes on."""
    bank_with_deposits(tmp_path)
    s = sessions(tmp_path, term=term)
    import_and_add(s)
    s.send("\x1a", settle=0.5)
    status = open(f"/proc/{s.proc.pid}/stat").read().rsplit(")", 1)[1].split()[0]
    assert status != "T", "the manager stopped"
    assert "HUSHHUSH2" in s.text(), "the record screen is still the manager's"
    s.proc.send_signal(signal.SIGTERM)
    assert s.exit_code() == 128 + signal.SIGTERM
    assert "HUSHHUSH" not in s.text()
    check_finds_nothing_to_mend(tmp_path)
