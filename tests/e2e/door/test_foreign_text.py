"""Names the door did not write itself (the caller's BBS user name, the
sysop's and the BBS's names from DORINFO1.DEF) never drive a terminal: the
caller gets their control bytes as "?", the sysop's view shows them as the
code page 437 glyphs the manager shows (ESC as an arrow), on every way the
door reaches a caller."""
import os
import select
import socket
import subprocess
import time

import pexpect
import pytest

from door_fixtures import dorinfo, door_env, gtvd, install
from pty_spawn import spawn

# What a hostile user name carries, as the name reaches both screens.
SEQUENCES = {
    "osc0 retitle": b"\x1b]0;pwned\x07",
    "osc52 clipboard": b"\x1b]52;c;chduzwq=\x07",
    "dsr report": b"\x1b[6n",
    "ris reset": b"\x1bc",
}
GLYPHS = {0x1B: "\u2190", 0x07: "\u2022"}  # ESC and BEL as code page 437 draws them


def for_caller(seq):
    return bytes(b"?"[0] if b < 0x20 else b for b in seq)


def for_sysop(seq):
    return "".join(GLYPHS.get(b, chr(b)) for b in seq).encode("utf-8")


def drop_with(seq, port):
    # DORINFO1.DEF holds the names as the BBS wrote them; the door proper-cases
    # the first name ("Joe" and the rest in small letters).
    return dorinfo(first="JOE" + seq.decode("latin-1"), sysop_last="Tusk" + seq.decode("latin-1"),
                   bbs="EVIL" + seq.decode("latin-1") + "BBS", graphics="0", port=port)


def drain(fds, proc, timeout=20):
    """Reads every descriptor until the door has ended and each is at its end."""
    data = {fd: b"" for fd in fds}
    open_fds = set(fds)
    deadline = time.time() + timeout
    while open_fds and time.time() < deadline:
        ready, _, _ = select.select(list(open_fds), [], [], 0.2)
        for fd in ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                chunk = b""
            if chunk:
                data[fd] += chunk
            else:
                open_fds.discard(fd)
        if not ready and proc.poll() is not None:
            break
    assert proc.wait(timeout=5) == 0, "the visit did not end normally"
    return [data[fd] for fd in fds]


def visit_on_pipes(tmp_path, seq):
    door, node = install(tmp_path, drop=drop_with(seq, "COM1"))
    view_master, view_slave = os.openpty()
    proc = subprocess.Popen([gtvd(), "/S"], cwd=node, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=view_slave, env=door_env(door, node))
    os.close(view_slave)
    proc.stdin.write(b"NN")
    proc.stdin.close()
    caller, view = drain([proc.stdout.fileno(), view_master], proc)
    os.close(view_master)
    return caller, view


def visit_on_socket(tmp_path, seq):
    door, node = install(tmp_path, drop=drop_with(seq, "COM1"))
    ours, theirs = socket.socketpair()
    view_master, view_slave = os.openpty()
    proc = subprocess.Popen([gtvd(), f"/H{theirs.fileno()}"], cwd=node, pass_fds=[theirs.fileno()],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=view_slave,
                            env=door_env(door, node))
    theirs.close()
    os.close(view_slave)
    ours.sendall(b"NN")
    caller, view = drain([ours.fileno(), view_master], proc)
    ours.close()
    os.close(view_master)
    return caller, view


def visit_on_serial(tmp_path, seq):
    line_master, line_slave = os.openpty()
    door, node = install(tmp_path, drop=drop_with(seq, "COM2"))
    view_master, view_slave = os.openpty()
    proc = subprocess.Popen([gtvd()], cwd=node, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=view_slave,
                            env=door_env(door, node, GTVD_COM2=os.ttyname(line_slave)))
    os.close(view_slave)
    os.write(line_master, b"NN")
    caller, view = drain([line_master, view_master], proc)
    os.close(line_master)
    os.close(line_slave)
    os.close(view_master)
    return caller, view


def visit_local(tmp_path, seq):
    door, node = install(tmp_path, drop=drop_with(seq, "COM0"))
    child = spawn([gtvd()], cwd=str(node), env=door_env(door, node), dimensions=(25, 80))
    child.expect_exact(b"/N) ", timeout=10)
    seen = child.before + child.after
    child.send(b"nn")
    child.expect(pexpect.EOF, timeout=20)
    seen += child.before
    child.close()
    assert child.exitstatus == 0
    return None, seen  # the caller is the sysop's own terminal


@pytest.mark.parametrize("what", sorted(SEQUENCES))
@pytest.mark.parametrize("visit", [visit_on_pipes, visit_on_socket, visit_on_serial, visit_local],
                         ids=["pipe", "socket", "serial", "local"])
def test_names_from_the_drop_file_reach_no_terminal_as_control_bytes(tmp_path, visit, what):
    seq = SEQUENCES[what]
    caller, view = visit(tmp_path, seq)
    if caller is not None:
        # A plain caller gets no escape byte at all, and the names with "?".
        assert b"\x1b" not in caller and b"\x07Joe" not in caller
        assert b"     Joe" + for_caller(seq) + b", would you like" in caller
        assert b"Bank Manager: Ellis Tusk" + for_caller(seq) + b"\r\n" in caller
        assert b"Returning to: Evil" + for_caller(seq).lower() + b"bbs\r\n" in caller
    # The sysop's view: the door's own colours, the names' bytes as glyphs.
    assert seq not in view
    for piece in (b"\x1b]", b"\x1b[6n", b"\x1bc"):
        assert piece not in view
    assert b"Joe" + for_sysop(seq) + b", would you like" in view
    assert b"Ellis Tusk" + for_sysop(seq) in view


def test_the_name_lines_of_a_deposit_show_the_names_safely(tmp_path):
    # Y to the question, keys after the notice and the greeting, the name
    # from the drop file kept, a domestic phone, the maiden name, the
    # password, Y to confirm, no note.
    seq = SEQUENCES["osc52 clipboard"]
    door, node = install(tmp_path, drop=drop_with(seq, "COM1"))
    view_master, view_slave = os.openpty()
    proc = subprocess.Popen([gtvd(), "/S"], cwd=node, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=view_slave, env=door_env(door, node))
    os.close(view_slave)
    proc.stdin.write(b"Y  " + b"YN5551234567\rsmith\r" + b"secret\r" + b"Y" + b"N")
    proc.stdin.close()
    caller, view = drain([proc.stdout.fileno(), view_master], proc)
    os.close(view_master)
    full = b"Joe" + for_caller(seq) + b" Doe"
    assert b"\x1b" not in caller
    for line in (b"Hi Joe" + for_caller(seq) + b",\r\n", b"Name in Record: " + full + b"\r\n",
                 b"Name Entered is different! -> " + full + b"\r\n"):
        assert line in caller, line
    assert seq not in view and b"\x1b]" not in view
    assert b"Name in Record: " in view and b"Joe" + for_sysop(seq) + b" Doe" in view
