"""The door kit as a caller and a sysop meet it: each transport, the
watchdogs that end a visit while input waits, the opening files with the
unlock animation, and the local screen."""
import os
import select
import shlex
import signal
import socket
import subprocess
import time

import pexpect
import pytest

from door_fixtures import (dorinfo, exitinfo, install, run_door_pipes, spawn_door_pty, wait_exit,
                           door_env, gtvd, usage_log_lines)

DECLINE = b"NN"
NOTE_PROMPT = b"Care to leave a short Private note to the Sysop? <Y/N> "
# The first question of a visit: the deposit question (or the note, when
# there is no interview); the door then waits for a key.
FIRST_QUESTION = b"/N) "
GOODBYE = b"Returning to: Grandtusk Bbs\r\n"


def start_on_pipes(node, door, args=("/S",), env=None):
    return subprocess.Popen([gtvd(), *args], cwd=node, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env or door_env(door, node))


def read_until(fd, marker, timeout=10, data=b""):
    """Reads from a descriptor until `marker` arrived; fails after `timeout`."""
    fd = fd if isinstance(fd, int) else fd.fileno()
    deadline = time.time() + timeout
    while marker not in data:
        left = deadline - time.time()
        assert left > 0, data
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            continue
        chunk = os.read(fd, 4096)
        if not chunk:
            break
        data += chunk
    return data


# --- Watchdogs: each ends the door with the kit's code while input waits ---

def test_no_minutes_left_ends_with_2(tmp_path):
    door, node = install(tmp_path, drop=dorinfo(minutes="0"))
    code, _, _ = run_door_pipes(node, door, keys=b"")
    assert code == 2


def test_a_silent_caller_ends_with_3(tmp_path):
    door, node = install(tmp_path)
    proc = start_on_pipes(node, door, env=door_env(door, node, GTVD_IDLE_TIMEOUT=1))
    assert proc.wait(timeout=20) == 3


@pytest.mark.parametrize("where", ["node", "ra"])
def test_raxit_semaphore_ends_with_8(tmp_path, where):
    door, node = install(tmp_path)
    ra = tmp_path / "ra"
    ra.mkdir()
    (node if where == "node" else ra).joinpath("raxit.001").write_bytes(b"")
    proc = start_on_pipes(node, door, env=door_env(door, node, RA=ra))
    assert proc.wait(timeout=20) == 8


def test_raxit_of_another_node_is_ignored(tmp_path):
    door, node = install(tmp_path)
    (node / "RAXIT.002").write_bytes(b"")
    code, _, _ = run_door_pipes(node, door, keys=DECLINE)
    assert code == 0


@pytest.mark.parametrize("sig", [signal.SIGHUP, signal.SIGTERM])
def test_hang_up_ends_with_1(tmp_path, sig):
    door, node = install(tmp_path)
    proc = start_on_pipes(node, door)
    read_until(proc.stdout, FIRST_QUESTION)
    proc.send_signal(sig)
    assert proc.wait(timeout=20) == 1


def test_output_blocked_ends_with_7(tmp_path):
    big = b"\x1b[0;1;33;40m" + b"\xdb" * 300_000
    door, node = install(tmp_path, files={"GTVOPEN.ANS": big})
    proc = start_on_pipes(node, door, env=door_env(door, node, GTVD_SEND_TIMEOUT=1))
    # The caller never reads: the pipe fills and stays full.
    assert proc.wait(timeout=30) == 7


def test_ctrl_break_on_the_local_keyboard_ends_with_255(tmp_path):
    door, node = install(tmp_path)
    child = spawn_door_pty(node, door)
    child.expect_exact(FIRST_QUESTION)
    child.sendcontrol("c")
    code, _ = wait_exit(child)
    assert code == 255


# --- Transports ---

def test_socket_handle_is_telnet_aware(tmp_path):
    # A sysop name with code page 437 byte 255 goes out doubled.
    door, node = install(tmp_path, drop=dorinfo(graphics="0", sysop_last="T\xffsk", port="COM1"))
    ours, theirs = socket.socketpair()
    proc = subprocess.Popen([gtvd(), f"/H{theirs.fileno()}"], cwd=node, pass_fds=[theirs.fileno()],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=door_env(door, node))
    theirs.close()
    iac = bytes([255])
    # Telnet negotiation and a subnegotiation around the keys; IAC IAC is data (ignored here).
    ours.sendall(iac + bytes([253, 1]) + b"N" + iac + bytes([250, 24, 0]) + b"xterm" + iac + bytes([240])
                 + iac + iac + b"N")
    received = b""
    while True:
        chunk = ours.recv(65536)
        if not chunk:
            break
        received += chunk
    assert proc.wait(timeout=20) == 0
    assert b"Bank Manager: Ellis T\xff\xffsk\r\n" in received
    assert received.count(NOTE_PROMPT) == 1
    assert proc.stdout.read() == b""  # the local screen is not a terminal: nothing shown


def test_serial_port_with_a_pty_standing_in_for_the_line(tmp_path):
    master, slave = os.openpty()
    device = os.ttyname(slave)
    # The sysop's view: standard error, a terminal; standard output stays the BBS's.
    view_master, view_slave = os.openpty()
    door, node = install(tmp_path, drop=dorinfo(graphics="0", port="COM2", settings="19200 BAUD-R,N,8,1"))
    proc = subprocess.Popen([gtvd()], cwd=node, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=view_slave, env=door_env(door, node, GTVD_COM2=device))
    os.close(view_slave)
    received = read_until(master, FIRST_QUESTION)
    read_until(view_master, FIRST_QUESTION)
    os.write(master, DECLINE)
    received = read_until(master, GOODBYE, data=received)
    assert proc.wait(timeout=20) == 0
    assert proc.stdout.read() == b""
    os.close(master)
    os.close(slave)
    os.close(view_master)


def test_serial_line_dropping_ends_with_1(tmp_path):
    master, slave = os.openpty()
    device = os.ttyname(slave)
    door, node = install(tmp_path, drop=dorinfo(graphics="0", port="COM1"))
    proc = subprocess.Popen([gtvd()], cwd=node, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=door_env(door, node, GTVD_COM1=device))
    read_until(master, FIRST_QUESTION)
    os.close(master)  # the line drops
    assert proc.wait(timeout=20) == 1
    os.close(slave)


def test_no_serial_port_tells_the_local_screen_and_ends_with_0(tmp_path):
    door, node = install(tmp_path, drop=dorinfo(port="COM3"))
    child = spawn_door_pty(node, door, env=door_env(door, node, GTVD_COM3=tmp_path / "no-such-tty"))
    child.expect_exact(b"\x07Fossil not detected... Terminating!")
    code, _ = wait_exit(child)
    assert code == 0
    assert usage_log_lines(door) is None


@pytest.mark.parametrize("lang", ["C.UTF-8", "C"])
def test_local_screen_of_a_terminal_shows_code_page_437_as_utf8_whatever_the_locale(tmp_path, lang):
    door, node = install(tmp_path, drop=dorinfo(sysop_first="J\x81rgen", graphics="0"))
    child = spawn_door_pty(node, door, env=door_env(door, node, LANG=lang))
    child.expect_exact(FIRST_QUESTION)
    child.send("nn")
    child.expect_exact("Bank Manager: ".encode())
    child.expect_exact("Jürgen Tusk".encode("utf-8"))
    code, _ = wait_exit(child)
    assert code == 0


def test_local_screen_beside_a_stdio_caller_is_standard_error_when_a_terminal(tmp_path):
    # Caller on pipes, sysop's view on the terminal: same text, in colour, for the sysop only.
    door, node = install(tmp_path, drop=dorinfo(graphics="0"))
    master, slave = os.openpty()
    proc = subprocess.Popen([gtvd(), "/S"], cwd=node, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=slave, env=door_env(door, node))
    os.close(slave)
    out, _ = proc.communicate(DECLINE, timeout=20)
    local = b""
    try:
        while True:
            chunk = os.read(master, 4096)
            if not chunk:
                break
            local += chunk
    except OSError:
        pass
    os.close(master)
    assert proc.returncode == 0
    assert b"\x1b" not in out
    assert b"\x1b[0;1;33;40mBank Manager: " in local


# --- The sysop's opening files and the unlock animation ---

SPINNER = bytes([221, 254, 222]) * 10 + b"!"
UNLOCK = b"               Unlocking Bank Door, one moment......"
UNLOCKED = b"          Bank Door is now UnLocked, Press any key to enter...."


@pytest.mark.parametrize("rip, ansi, files, shown", [
    (True, True, ["GTVOPEN.RIP", "GTVOPEN.ANS"], "GTVOPEN.RIP"),
    (True, True, ["GTVOPEN.ANS"], "GTVOPEN.ANS"),
    (True, False, ["GTVOPEN.ANS"], None),
    (False, True, ["GTVOPEN.ANS", "GTVOPEN.RIP"], "GTVOPEN.ANS"),
    (False, False, ["GTVOPEN.ANS", "GTVOPEN.RIP"], None),
])
def test_opening_file_follows_the_callers_terminal(tmp_path, rip, ansi, files, shown):
    contents = {name: b"<" + name.encode() + b">" for name in files}
    door, node = install(tmp_path, drop=dorinfo(graphics="1" if ansi else "0"),
                         exit_info=exitinfo(rip=rip), files=contents)
    code, out, _ = run_door_pipes(node, door, keys=b"K" + DECLINE)
    assert code == 0
    for name in files:
        assert (b"<" + name.encode() + b">" in out) == (name == shown)
    assert (UNLOCK in out) == (shown is not None)


def test_unlock_animation_bytes(tmp_path):
    sauce = b"\x1aSAUCE00 not for the caller"
    door, node = install(tmp_path, drop=dorinfo(graphics="1"),
                         files={"GTVOPEN.ANS": b"\x1b[2J<bank>\r\n" + sauce})
    code, out, _ = run_door_pipes(node, door, keys=b"K" + DECLINE)
    assert code == 0
    yellow, light_cyan = b"\x1b[0;1;33;40m", b"\x1b[0;1;36;40m"
    spin = b"".join((light_cyan if i == 0 else b"") + bytes([c]) + b"\b \b" for i, c in enumerate(SPINNER))
    expected = (b"\x1b[2J<bank>\r\n" + yellow + UNLOCK + spin + b"\b \b" * 52 + UNLOCKED +
                b"\b \b" * len(UNLOCKED))
    assert expected in out
    assert b"SAUCE" not in out


def test_sysop_keyboard_beside_a_socket_caller(tmp_path):
    # The sysop answers the first question on the console, the caller the second.
    door, node = install(tmp_path, drop=dorinfo(graphics="0", port="COM1"))
    ours, theirs = socket.socketpair()
    master, slave = os.openpty()
    proc = subprocess.Popen([gtvd(), f"/H{theirs.fileno()}"], cwd=node, pass_fds=[theirs.fileno()],
                            stdin=slave, stdout=subprocess.DEVNULL, stderr=slave, env=door_env(door, node))
    theirs.close()
    os.close(slave)
    read_until(master, FIRST_QUESTION)  # the sysop's view: standard error
    os.write(master, b"n")
    data = b""
    while NOTE_PROMPT not in data:
        data += ours.recv(65536)
    ours.sendall(b"n")
    assert proc.wait(timeout=20) == 0
    assert "User declined making a deposit!" in " ".join(usage_log_lines(door))
    os.close(master)


def recv_until(sock, marker, timeout=10):
    """Reads the caller's side of the socket until `marker` arrives in what
    comes from now on; returns that."""
    data = b""
    deadline = time.time() + timeout
    while marker not in data:
        left = deadline - time.time()
        assert left > 0, (marker, data[-200:])
        ready, _, _ = select.select([sock], [], [], left)
        if ready:
            chunk = sock.recv(65536)
            assert chunk, (marker, data[-200:])
            data += chunk
    return data


def test_a_character_the_sysop_types_in_two_reads_is_one_key(tmp_path):
    """The sysop's terminal sends UTF-8; a character whose bytes arrive in
    two reads is still one key, not two "?" typed into the field (which
    takes plain ASCII only, so the caller sees nothing of the one key)."""
    door, node = install(tmp_path, drop=dorinfo(graphics="0", port="COM1"))
    ours, theirs = socket.socketpair()
    master, slave = os.openpty()
    proc = subprocess.Popen([gtvd(), f"/H{theirs.fileno()}"], cwd=node, pass_fds=[theirs.fileno()],
                            stdin=slave, stdout=subprocess.DEVNULL, stderr=slave,
                            env=door_env(door, node))
    theirs.close()
    os.close(slave)
    try:
        recv_until(ours, FIRST_QUESTION)
        for keys, prompt in [(b"y", b"any key"), (b" ", b"going"), (b" ", b"correct? (Y/N) "),
                             (b"y", b"number? (Y/N) "), (b"n", b"to contact you: "),
                             (b"5551234567\r", b"(for verification): ")]:
            os.write(master, keys)
            recv_until(ours, prompt)
        os.write(master, "\u00e4".encode()[:1])  # a-umlaut, its first byte
        time.sleep(0.5)
        os.write(master, "\u00e4".encode()[1:])
        os.write(master, b"x")
        echo = recv_until(ours, b"X")
        assert echo == b"X", echo
    finally:
        proc.kill()
        proc.wait(timeout=10)
        os.close(master)
        ours.close()


def test_the_terminal_is_left_blocking_after_a_local_visit(tmp_path):
    """The shell or BBS that reads its terminal after the door must not get
    'Resource temporarily unavailable': the door puts the terminal's file
    flags back, though standard input and output share them."""
    import sys
    door, node = install(tmp_path)
    check = ("import fcntl, os; "
             "print('NONBLOCK' if fcntl.fcntl(0, fcntl.F_GETFL) & os.O_NONBLOCK else 'BLOCKING')")
    probe = f"{shlex.quote(gtvd())}; {shlex.quote(sys.executable)} -c {shlex.quote(check)}"
    child = pexpect.spawn("/bin/sh", ["-c", probe], cwd=str(node), env=door_env(door, node),
                          dimensions=(25, 80), timeout=10)
    child.expect_exact(FIRST_QUESTION)
    child.send(DECLINE)
    child.expect(["BLOCKING", "NONBLOCK"])
    assert child.after == b"BLOCKING"
    child.expect(pexpect.EOF)
