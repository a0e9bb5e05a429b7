"""Callers who do not play along: a hang-up at every prompt, keys the door
must ignore, floods of random bytes on standard input and on a telnet
socket, and names full of control characters. The door ends as a door
should, and nothing of theirs breaks a line of its logs."""
import random
import re
import socket
import subprocess

import pytest

from door_fixtures import dorinfo, door_env, gtvd, install, run_door_pipes, usage_log_lines
from hudson_fixture import read_messages, write_base

START = re.compile(r"^\d\d-\d\d-\d\d - \d\d:\d\d:\d\d -> (.*) Entered the Bank, <Node 01>$")
EVENT = re.compile(r"^         - \d\d:\d\d:\d\d -> (.*)$")
HEADER = re.compile(r"^GTVDUSE\.LOG created: \d\d-\d\d-\d\d at \d\d:\d\d:\d\d by GTVD 1\.01$")
EVENTS = {"User declined making a deposit!", "User entered incorrect password...",
          "User entered different Voice #", "User made changes....",
          "User made a successful Bank Deposit!", "User aborted the Deposit <Ctl-Q>",
          "Flag Reset is OFF...", "User posted message", "Error saving users message!",
          "Door Exit...."}
DEBUG_LINE = re.compile(r"^ [%*] \d\d-\d\d-\d\d  \d\d:\d\d:\d\d\.\d\d   [\x20-\x7e\x80-\xff]*$")

INTO_FORM = b"Y" + b" " + b" "
FORM = b"Y" + b"N" + b"5551234567\r" + b"smith\r"


def check_log(door):
    """Every line of GTVDUSE.LOG is one of the door's own, with a caller's
    name only of printable characters; returns the names changed to."""
    lines = usage_log_lines(door) or []
    assert lines == [] or (HEADER.match(lines[0]) and lines[1:3] == ["-" * 66, ""])
    changed = []
    for line in lines[3:]:
        assert len(line) <= 255
        assert not re.search(r"[\x00-\x1f\x7f]", line), repr(line)
        if line == "" or START.match(line):
            continue
        text = EVENT.match(line).group(1)
        if text.startswith("User changed name => "):
            changed.append(text[len("User changed name => "):])
        else:
            assert text in EVENTS, repr(line)
    return changed


def check_deposits(door):
    """The number of deposits in UPW.DAT, which holds whole records only."""
    path = door / "UPW.DAT"
    if not path.exists():
        return 0
    assert path.stat().st_size % 96 == 0
    return path.stat().st_size // 96


# Keys typed up to a prompt, then the line drops (end of input).
@pytest.mark.parametrize("keys, deposits", [
    (b"", 0),                                       # store your password?
    (b"Y", 0),                                      # the caution notice
    (b"Y ", 0),                                     # the greeting
    (b"Y  ", 0),                                    # is the name correct?
    (b"Y  NJo", 0),                                 # halfway through a new name
    (b"Y  Y", 0),                                   # international number?
    (b"Y  YN555", 0),                               # halfway through the phone
    (INTO_FORM + FORM[:-4], 0),                     # halfway through the maiden name
    (INTO_FORM + b"Y" + b"N" + b"5551234567\r\r", 0),  # "We have to have this information"
    (INTO_FORM + FORM + b"sec", 0),                 # halfway through the password
    (INTO_FORM + FORM + b"wrong\r", 0),             # "Hit any key" after a wrong password
    (INTO_FORM + FORM + b"secret\r", 0),            # is the information correct?
    (INTO_FORM + FORM + b"\x11", 0),                # Ctrl-Q: abort your deposit?
    (INTO_FORM + FORM + b"secret\rY", 1),           # a note to the sysop?
    (INTO_FORM + FORM + b"secret\rYY", 1),          # the note's first line
    (INTO_FORM + FORM + b"secret\rYYHello\r\r", 1),  # send this message?
])
def test_a_hang_up_at_any_prompt_ends_with_1(tmp_path, keys, deposits):
    msg_dir = tmp_path / "msgbase"
    write_base(msg_dir)
    door, node = install(tmp_path, cfg=f"BOARD=1\r\nMSGPATH={msg_dir}/\r\n", drop=dorinfo(graphics="0"))
    code, out, _ = run_door_pipes(node, door, keys=keys)
    assert code == 1
    assert check_deposits(door) == deposits
    check_log(door)
    lines = usage_log_lines(door)
    assert lines[-1] != "" and not lines[-1].endswith("Door Exit....")
    assert read_messages(msg_dir) == []
    assert "Carrier Lost" in (door / "GTVD01.ERR").read_bytes().decode("cp437")


def test_keys_a_question_does_not_take_are_ignored(tmp_path):
    """Codes above 127 (some a Y or an N with the high bit set) and control
    keys change nothing at the questions and in the fields. (Enter, that is
    CR or LF, Backspace, Ctrl-C and the hot key Ctrl-Q are keys.)"""
    ignored = bytes(range(0x80, 0x100)) + bytes(c for c in range(1, 32) if c not in (3, 8, 10, 13, 17))
    keys = (ignored + b"Y" + b" " + b" " + ignored + b"N" + b"J\xe9o" + ignored + b"e\r" + ignored + b"N"
            + b"555" + ignored + b"1234567\r" + b"sm" + ignored + b"ith\r" + b"sec" + ignored + b"ret\r"
            + ignored + b"Y" + ignored + b"N")
    door, node = install(tmp_path, drop=dorinfo(graphics="0"))
    code, out, _ = run_door_pipes(node, door, keys=keys)
    assert code == 0
    assert check_log(door) == ["Joe"]
    assert out.count(b"store your password? (Y/N) ") == 1
    assert out.count(b"Is the information correct? <Y/N> ") == 1
    assert check_deposits(door) == 1


def field_flood(seed, size=20_000):
    """Random bytes that neither end a field nor call the hot key."""
    rnd = random.Random(seed)
    return bytes(b for b in (rnd.randrange(256) for _ in range(size)) if b not in (3, 8, 10, 13, 17, 127))


def test_a_flood_inside_every_field_keeps_to_the_field_lengths(tmp_path):
    msg_dir = tmp_path / "msgbase"
    write_base(msg_dir)
    door, node = install(tmp_path, cfg=f"BOARD=1\r\nMSGPATH={msg_dir}/\r\n", drop=dorinfo(graphics="0"))
    keys = (INTO_FORM + b"N" + field_flood(1) + b"\r" + b"N" + field_flood(2) + b"\r"
            + field_flood(3) + b"\r" + field_flood(4) + b"\r")
    # The password cannot match: the form comes again, this time typed right.
    keys += b" " + FORM + b"secret\r" + b"Y" + b"Y" + field_flood(5)[:300] + b"\r" + b"\r" + b"Y"
    code, out, _ = run_door_pipes(node, door, keys=keys, timeout=60)
    assert code == 0
    changed = check_log(door)
    assert len(changed) == 1 and len(changed[0]) == 35
    assert all(32 <= ord(c) <= 126 for c in changed[0])
    events = [EVENT.match(l).group(1) for l in usage_log_lines(door) if EVENT.match(l)]
    assert events[:3] == ["User changed name => " + changed[0], "User entered incorrect password...",
                          "User made a successful Bank Deposit!"]
    assert check_deposits(door) == 1
    rec = (door / "UPW.DAT").read_bytes()
    assert [rec[0], rec[36], rec[55], rec[71]] == [8, 12, 5, 6]  # John Doe, 555-123-4567, SMITH, SECRET
    text = read_messages(msg_dir)[0]["text"]
    lines = text.split(b"\r")
    assert all(len(l) <= 70 for l in lines) and 2 <= len(lines) <= 13
    assert not any(b < 32 for b in text if b != 13)


def flood(seed, size, telnet=False):
    rnd = random.Random(seed)
    data = bytearray(rnd.randrange(256) for _ in range(size))
    if telnet:  # negotiations, subnegotiations and stray IACs among the keys
        for _ in range(size // 50):
            at = rnd.randrange(len(data))
            data[at:at] = rnd.choice([b"\xff\xfb\x01", b"\xff\xfd\x18", b"\xff\xfa\x18\x00xterm\xff\xf0",
                                      b"\xff\xff", b"\xff", b"\xff\xfa", b"\xff\xf0", b"\xff\xf4"])
    return bytes(data)


def check_flooded_visit(door, msg_dir, code):
    assert code in (0, 1)
    for name in check_log(door):
        assert len(name) <= 35 and all(32 <= ord(c) <= 126 for c in name)
    check_deposits(door)
    assert not (door / "GTVD01.LOG").exists(), "no crash"
    for m in read_messages(msg_dir):
        assert m["from"] == "John Doe" and m["num_blocks"] >= 1


@pytest.mark.parametrize("seed", range(4))
def test_a_flood_of_random_bytes_on_standard_input(tmp_path, seed):
    msg_dir = tmp_path / "msgbase"
    write_base(msg_dir)
    door, node = install(tmp_path, cfg=f"BOARD=1\r\nMSGPATH={msg_dir}/\r\n", drop=dorinfo(graphics="1"))
    code, out, _ = run_door_pipes(node, door, keys=flood(seed, 200_000), timeout=60)
    check_flooded_visit(door, msg_dir, code)


@pytest.mark.parametrize("seed", range(3))
def test_a_flood_with_telnet_garbage_on_a_socket(tmp_path, seed):
    msg_dir = tmp_path / "msgbase"
    write_base(msg_dir)
    door, node = install(tmp_path, cfg=f"BOARD=1\r\nMSGPATH={msg_dir}/\r\n",
                         drop=dorinfo(graphics="1", port="COM1"))
    ours, theirs = socket.socketpair()
    proc = subprocess.Popen([gtvd(), f"/H{theirs.fileno()}"], cwd=node, pass_fds=[theirs.fileno()],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, env=door_env(door, node))
    theirs.close()
    data = flood(100 + seed, 100_000, telnet=True)
    received = bytearray()
    ours.setblocking(False)
    sent = 0
    while True:  # send and read at once, so neither side blocks the other
        try:
            chunk = ours.recv(65536)
            if not chunk:
                break
            received += chunk
        except BlockingIOError:
            pass
        except ConnectionResetError:  # the door ended with keys unread
            break
        if sent < len(data):
            try:
                sent += ours.send(data[sent:sent + 4096])
            except (BlockingIOError, BrokenPipeError, ConnectionResetError):
                pass
            if sent >= len(data):
                ours.shutdown(socket.SHUT_WR)  # the caller hangs up
        elif proc.poll() is not None:
            break
    code = proc.wait(timeout=60)
    ours.close()
    check_flooded_visit(door, msg_dir, code)


@pytest.mark.parametrize("first, last, logged", [
    ("EV\x1aIL", "\x1b[2JDOE", "Ev^Zil ^[[2jdoe"),
    ("NUL\x00L", "BELL\x07", "Nul^@l Bell^G"),
    ("BACK\x08\x7f", "FORM\x0cFEED", "Back^H^? Form^Lfeed"),
])
def test_control_characters_in_the_drop_file_name_stay_inside_the_log_lines(tmp_path, first, last,
                                                                            logged):
    door, node = install(tmp_path, drop=dorinfo(first=first, last=last, graphics="0"))
    code, _, _ = run_door_pipes(node, door, args=("/S", "/D"), keys=b"N" + b"N")
    assert code == 0
    check_log(door)
    assert START.match(usage_log_lines(door)[3]).group(1) == logged
    for line in (door / "DEBUG01.JPD").read_bytes().decode("latin-1").split("\r\n")[:-1]:
        assert DEBUG_LINE.match(line), repr(line)
