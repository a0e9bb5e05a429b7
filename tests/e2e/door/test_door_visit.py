"""The door's visit frame, driven as the BBS runs it: in local mode under a
pseudo-terminal, and with the caller on pipes (/S)."""
import os
import re

import pytest

from door_fixtures import (dorinfo, exitinfo, install, run_door_pipes, spawn_door_pty,
                           usage_log_lines, wait_exit, door_env, OFF_FLAGS)

# Keys that take a visit to its end: "no" to the deposit question, "no" to the note.
DECLINE = b"NN"

HEADER = re.compile(r"^GTVDUSE\.LOG created: \d\d-\d\d-\d\d at \d\d:\d\d:\d\d by GTVD 1\.01$")
EVENT = re.compile(r"^         - \d\d:\d\d:\d\d -> (.*)$")
START = re.compile(r"^\d\d-\d\d-\d\d - \d\d:\d\d:\d\d -> (.*)$")


def events(lines):
    return [EVENT.match(l).group(1) for l in lines if EVENT.match(l)]


def test_local_visit_under_a_terminal_ends_with_0_and_logs_it(tmp_path):
    door, node = install(tmp_path)
    child = spawn_door_pty(node, door)
    child.expect_exact(b"would you like to store your password? (Y/N) ")
    child.send("n")
    child.expect_exact(b"Private note to the Sysop? <Y/N> ")
    child.send("n")
    code, _ = wait_exit(child)
    assert code == 0
    lines = usage_log_lines(door)
    assert HEADER.match(lines[0])
    assert lines[1:3] == ["-" * 66, ""]
    assert START.match(lines[3]).group(1) == "John Doe Entered the Bank, <Node 01>"
    assert lines[3][:8] == lines[0][21:29]  # the same date form in header and start line
    assert [EVENT.match(l).group(1) for l in lines[4:7]] == [
        "User declined making a deposit!", "Flag Reset is OFF...", "Door Exit...."]
    assert lines[7:] == [""]


def goodbye(sysop=b"J\x81rgen Tusk"):
    return (b"Thank's for your visit!\r\n" b"Bank Manager: " + sysop + b"\r\n"
            b"Returning to: Caf\x82 Bbs\r\n")


@pytest.mark.parametrize("graphics", ["0", "1"])
def test_caller_on_pipes_gets_code_page_437_bytes_with_colours_only_for_ansi(tmp_path, graphics):
    drop = dorinfo(bbs="CAF\x90 BBS", sysop_first="J\x81rgen", graphics=graphics)
    door, node = install(tmp_path, drop=drop)
    code, out, _ = run_door_pipes(node, door, keys=DECLINE)
    assert code == 0
    prompt = b"Care to leave a short Private note to the Sysop? <Y/N> "
    if graphics == "0":
        assert b"\x1b" not in out
        tail = prompt + b"N" + b"\b \b" * (len(prompt) + 1) + goodbye()
        # The termination notice clears the caller's screen last of all.
        assert out.endswith(tail + b"\f")
    else:
        colour = {10: b"\x1b[0;1;32;40m", 11: b"\x1b[0;1;36;40m", 14: b"\x1b[0;1;33;40m",
                  15: b"\x1b[0;1;37;40m", 12: b"\x1b[0;1;31;40m"}
        tail = (colour[10] + prompt + b"N" + b"\b \b" * (len(prompt) + 1) +
                colour[11] + b"Thank's for your visit!\r\n" + colour[14] + b"Bank Manager: " +
                colour[15] + b"J\x81rgen Tusk\r\n" + colour[12] + b"Returning to: " + colour[15] +
                b"Caf\x82 Bbs\r\n")
        assert out.endswith(tail + b"\x1b[2J\x1b[H")


def test_closing_the_callers_input_ends_with_carrier_lost(tmp_path):
    door, node = install(tmp_path)
    code, out, _ = run_door_pipes(node, door, keys=b"")
    assert code == 1
    lines = usage_log_lines(door) or []
    assert "Door Exit...." not in events(lines)


def test_missing_config_rings_tells_the_local_screen_and_ends_with_2(tmp_path):
    door, node = install(tmp_path, cfg=None)
    child = spawn_door_pty(node, door)
    child.expect_exact(b"\x07GTVD.CFG not found! Aborting......")
    code, _ = wait_exit(child)
    assert code == 2
    assert usage_log_lines(door) is None
    # With the caller on pipes nothing at all reaches him.
    code, out, _ = run_door_pipes(node, door, keys=DECLINE)
    assert (code, out) == (2, b"")
    assert usage_log_lines(door) is None


@pytest.mark.parametrize("switch, node_text", [("/n5", "05"), ("/N123456", "123"), ("/N7", "07"),
                                               ("/n42", "42")])
def test_node_switch(tmp_path, switch, node_text):
    door, node = install(tmp_path)
    code, _, _ = run_door_pipes(node, door, args=("/S", switch, "/d"), keys=DECLINE)
    assert code == 0
    # The kit's debug log is named after the node; its lines are dated to the hundredth.
    debug = (door / f"DEBUG{node_text}.JPD").read_bytes().decode("cp437").split("\r\n")
    assert debug[-1] == "" and len(debug) > 1
    for line in debug[:-1]:
        assert re.match(r"^ % \d\d-\d\d-\d\d  \d\d:\d\d:\d\d\.\d\d   \S", line), line
    starts = [l for l in usage_log_lines(door) if START.match(l)]
    assert len(starts) == 1 and starts[0].endswith(f" Entered the Bank, <Node {node_text}>")


# A log line holds at most 255 characters: a longer one is cut there and
# still ends in CR LF, and the lines after it are whole.
LONG_NAME = ("JOHNNY" * 25, "DOE-" * 40)  # 150 and 160 characters in DORINFO1.DEF


@pytest.mark.parametrize("case", ["a long caller name", "a long MSGPATH"])
def test_a_long_usage_log_line_is_cut_at_255_characters(tmp_path, case):
    if case == "a long caller name":
        first, last = LONG_NAME
        door, node = install(tmp_path, drop=dorinfo(first=first, last=last, graphics="0"))
        keys = DECLINE
        full = (first.capitalize() + " " + "-".join(w.capitalize() for w in last.split("-")) +
                " Entered the Bank, <Node 01>").encode()
        line_start = START
    else:
        msgpath = os.fsencode(tmp_path / ("m" * 120) / ("b" * 120)) + b"/"  # no message base there
        door, node = install(tmp_path, cfg=b"BOARD=1\r\nMSGPATH=" + msgpath + b"\r\n",
                             drop=dorinfo(graphics="0"))
        keys = b"N" + b"Y" + b"Hello\r\r" + b"Y"
        full = b"Not posted: DOS error 2 (File not found), MSGPATH=" + msgpath
        line_start = EVENT
    assert len(full) > 255 - 23
    code, _, _ = run_door_pipes(node, door, keys=keys)
    assert code == 0
    lines = usage_log_lines(door)
    assert all(len(line) <= 255 for line in lines), [len(line) for line in lines]
    cut = [line for line in lines if len(line) == 255]
    assert len(cut) == 1, lines
    assert line_start.match(cut[0]) and cut[0].encode("cp437")[23:] == full[:255 - 23]
    assert events(lines)[-1] == "Door Exit...." and lines[-1] == ""


def flags_byte(node, index):
    return (node / "EXITINFO.BBS").read_bytes()[OFF_FLAGS + index]


def test_flag_switch_f_keeps_the_flags(tmp_path):
    door, node = install(tmp_path, cfg="FLIPFLAG\r\nSETFLAG=C3\r\n")
    before = (node / "EXITINFO.BBS").read_bytes()
    code, out, _ = run_door_pipes(node, door, args=("/S", "/F"), keys=DECLINE)
    assert code == 0
    assert (node / "EXITINFO.BBS").read_bytes() == before
    assert b"Changing Flag" not in out
    assert "Flag Reset is OFF..." in events(usage_log_lines(door))


def test_flipflag_inverts_the_configured_flag_and_back_on_the_next_visit(tmp_path):
    door, node = install(tmp_path, cfg="FLIPFLAG\r\nSETFLAG=C3\r\n", drop=dorinfo(graphics="0"),
                         exit_info=exitinfo(flags=(0xFF, 0x00, 0xA0, 0x00)))
    before = (node / "EXITINFO.BBS").read_bytes()
    code, out, _ = run_door_pipes(node, door, keys=DECLINE)
    assert code == 0
    after = (node / "EXITINFO.BBS").read_bytes()
    assert after[OFF_FLAGS + 2] == 0xA0 ^ 0x04  # flag C3: bit 2 of the third Flags byte (679)
    assert after[:679] == before[:679] and after[680:] == before[680:]
    assert b"Changing Flag.... \"so you won't be bothered again\"\r\n" in out
    assert "User flag reset" in events(usage_log_lines(door))
    code, _, _ = run_door_pipes(node, door, keys=DECLINE)
    assert code == 0
    assert (node / "EXITINFO.BBS").read_bytes() == before


# Flag 8 is the top bit of its set's byte, right before bit 0 of the next
# set's: an off-by-one there flips another set's flag, or a byte past the four.
@pytest.mark.parametrize("flags", [(0x11, 0x22, 0x33, 0x44), (0x91, 0xA2, 0xB3, 0xC4)],
                         ids=["top bits clear", "top bits set"])
@pytest.mark.parametrize("flag_set", "ABCD")
def test_flag_8_flips_the_top_bit_of_its_own_set_and_nothing_else(tmp_path, flag_set, flags):
    door, node = install(tmp_path, cfg=f"FLIPFLAG\r\nSETFLAG={flag_set}8\r\n",
                         drop=dorinfo(graphics="0"), exit_info=exitinfo(flags=flags))
    before = bytearray((node / "EXITINFO.BBS").read_bytes())
    code, _, _ = run_door_pipes(node, door, keys=DECLINE)
    assert code == 0
    expected = before.copy()
    expected[OFF_FLAGS + "ABCD".index(flag_set)] ^= 0x80
    after = (node / "EXITINFO.BBS").read_bytes()
    assert after[OFF_FLAGS:OFF_FLAGS + 4].hex() == expected[OFF_FLAGS:OFF_FLAGS + 4].hex()
    assert after == bytes(expected)


@pytest.mark.parametrize("setflag", ["SETFLAG = A1", "SETFLAG=E1", "SETFLAG=A9", "SETFLAG=A"])
def test_an_invalid_flag_still_says_so_but_changes_nothing(tmp_path, setflag):
    door, node = install(tmp_path, cfg=f"FLIPFLAG\r\n{setflag}\r\n")
    before = (node / "EXITINFO.BBS").read_bytes()
    code, out, _ = run_door_pipes(node, door, keys=DECLINE)
    assert code == 0
    assert b"Changing Flag...." in out
    assert "User flag reset" in events(usage_log_lines(door))
    assert (node / "EXITINFO.BBS").read_bytes() == before


@pytest.mark.parametrize("case, expected", [
    ("no DORINFO1.DEF", 4),
    ("no EXITINFO.BBS", 5),
    ("DORINFO1.DEF of three lines", 4),
    ("DORINFO1.DEF of binary garbage", 4),
    ("DORINFO1.DEF without a COM port", 4),
    ("EXITINFO.BBS of 100 bytes", 5),
    ("empty EXITINFO.BBS", 5),
])
def test_missing_or_damaged_drop_files_end_cleanly(tmp_path, case, expected):
    drop, exit_info = None, None
    if case == "no DORINFO1.DEF":
        drop = False
    elif case == "no EXITINFO.BBS":
        exit_info = False
    elif case == "DORINFO1.DEF of three lines":
        drop = dorinfo(lines=3)
    elif case == "DORINFO1.DEF of binary garbage":
        drop = bytes(range(256)) * 4
    elif case == "DORINFO1.DEF without a COM port":
        drop = dorinfo(port="MODEM")
    elif case == "EXITINFO.BBS of 100 bytes":
        exit_info = exitinfo(size=100)
    elif case == "empty EXITINFO.BBS":
        exit_info = b""
    door, node = install(tmp_path, drop=drop, exit_info=exit_info)
    code, out, _ = run_door_pipes(node, door, keys=DECLINE)
    assert code == expected
    assert usage_log_lines(door) is None


def test_drop_file_names_and_lines_are_read_leniently(tmp_path):
    # Lower-case file names, LF line ends, blanks around numbers, no trailing lines.
    drop = dorinfo(graphics=" 1 ", lines=10).replace(b"\r\n", b"\n")
    door, node = install(tmp_path, drop=False, exit_info=False)
    (node / "dorinfo1.def").write_bytes(drop)
    (node / "ExitInfo.Bbs").write_bytes(exitinfo())
    code, out, _ = run_door_pipes(node, door, keys=DECLINE)
    assert code == 0
    assert b"\x1b[" in out  # graphics " 1 " means ANSI
