"""The note to the sysop, typed at the real door by a caller on pipes (/S)
and checked in the Hudson message base it lands in."""
import re

import pexpect
import pytest
from pexpect.popen_spawn import PopenSpawn

from door_fixtures import dorinfo, door_env, gtvd, install, usage_log_lines
from hudson_fixture import read_info, read_messages, snapshot, write_base

CLOCK = "2026-12-22 14:05:33"
EVENT = re.compile(r"^         - \d\d:\d\d:\d\d -> (.*)$")
NOTE_PROMPT = b"Care to leave a short Private note to the Sysop? <Y/N> "
SEND_PROMPT = b"Do you wish to send this message? <Y/N> "
HEAD = (b"\r\n" + b" " * 21 + b"Enter up to 10 lines of 70 characters" + b" " * 23 +
        b" " * 14 + b"<ENTER> on empty line exits, SPACE for blank line" + b" " * 16 +
        b"   [" + b"-" * 70 + b"]\r\n")
OLD = [(5, 3, "Ellis Tusk", "Old Caller", "Hello\r"), (7, 1, "All", "Old Caller", "x" * 300)]


def events(door):
    return [EVENT.match(l).group(1) for l in usage_log_lines(door) or [] if EVENT.match(l)]


def make_door(tmp_path, board="1", msgpath=None, graphics="0", base=True):
    """A door whose GTVD.CFG points at a base holding two old messages."""
    msg_dir = tmp_path / "msgbase"
    if base:
        write_base(msg_dir, OLD)
    if msgpath is None:
        msgpath = str(msg_dir) + "/"
    cfg = f"BOARD={board}\r\nMSGPATH={msgpath}\r\n"
    drop = dorinfo(sysop_first="eLLIS", sysop_last="tUSK", first="JOHN", last="DOE",
                   graphics=graphics)
    door, node = install(tmp_path, cfg=cfg, drop=drop)
    return door, node, msg_dir


def start_note(door, node):
    """Starts a visit and takes it to the note: "no" to a deposit, "yes" to
    the note. Returns the running door."""
    child = PopenSpawn([gtvd(), "/S"], cwd=str(node), env=door_env(door, node, GTV_CLOCK=CLOCK),
                       timeout=20)
    while child.expect_exact([b"store your password", NOTE_PROMPT]) == 0:
        child.send(b"N")
    child.send(b"Y")
    child.expect_exact([b"\x0c", b"\x1b[2J\x1b[H"])  # the screen is cleared before the editor
    return child


def visit(door, node, keys, send=b"Y"):
    """Types `keys` into the editor, answers the send question; returns the
    exit code and the caller's bytes from the editor to the end."""
    child = start_note(door, node)
    child.send(keys)
    child.expect_exact(SEND_PROMPT)
    typed = child.before
    child.send(send)
    child.expect(pexpect.EOF)
    rest = child.before
    child.wait()
    return child.exitstatus, typed + SEND_PROMPT + rest


def goodbye():
    return b"Thank's for your visit!\r\nBank Manager: "


@pytest.mark.parametrize("separator", ["/", "\\"])
def test_three_lines_and_an_empty_fourth_become_one_private_message(tmp_path, separator):
    msgpath = str(tmp_path / "msgbase").replace("/", separator) + separator
    door, node, msg_dir = make_door(tmp_path, board="3", msgpath=msgpath)
    before = read_info(msg_dir)
    code, out = visit(door, node, b"Hi Ellis,\rplease call me.\rJohn\r\r")
    assert code == 0
    assert out.startswith(HEAD + b"01: Hi Ellis,\r\n02: please call me.\r\n03: John\r\n04: \r\n" +
                          SEND_PROMPT + b"Y" + b"\b \b" * (len(SEND_PROMPT) + 1) + b"\x0c" +
                          b"Posting message, one moment.....\r\nMessage Saved.....\r\n" + goodbye())

    messages = read_messages(msg_dir)
    assert len(messages) == 3
    new = messages[2]
    assert new["text"] == b"Hi Ellis,\rplease call me.\rJohn\r\r\r"
    assert (new["number"], new["board"], new["msg_attr"], new["net_attr"]) == (8, 3, 0x48, 0)
    assert (new["to"], new["from"], new["subject"]) == ("Ellis Tusk", "John Doe",
                                                        "Message from GTVD user")
    assert (new["date"], new["time"]) == ("12-22-26", "14:05")
    assert new["idx"] == (8, 3) and new["toidx"] == "Ellis Tusk"
    assert new["start_block"] == 3 and new["num_blocks"] == 1
    assert (new["prev_reply"], new["next_reply"], new["net"]) == (0, 0, (0,) * 7)
    after = read_info(msg_dir)
    assert (after["low"], after["high"], after["total"]) == (before["low"], 8, before["total"] + 1)
    assert after["boards"][2] == before["boards"][2] + 1
    assert [b for i, b in enumerate(after["boards"]) if i != 2] == \
        [b for i, b in enumerate(before["boards"]) if i != 2]
    assert "User posted message" in events(door)
    assert events(door)[-1] == "Door Exit...."


LINE70 = "The quick brown fox jumps over the lazy dog and keeps running on and o"
assert len(LINE70) == 70


@pytest.mark.parametrize("keys, text", [
    # Enter at once: the empty line that ended the note and one more.
    ("\r", "\r\r"),
    # A single blank is a line of its own, not the end.
    ("one\r \rtwo\r\r", "one\r \rtwo\r\r\r"),
    # Ten lines need no empty line; slot 11 follows, empty.
    ("".join(f"line {n}\r" for n in range(1, 11)), "".join(f"line {n}\r" for n in range(1, 11)) + "\r"),
    # A word passing column 70 starts the next line.
    (LINE70 + "n\r\r", LINE70[:LINE70.rfind(" ")] + "\ron\r\r\r"),
    # ... but a word that wraps out of line 10 is not posted.
    ("".join(f"line {n}\r" for n in range(1, 10)) + LINE70 + "nward",
     "".join(f"line {n}\r" for n in range(1, 10)) + LINE70[:LINE70.rfind(" ")] + "\r\r"),
    # A line left empty because its only word wrapped does not end the note.
    (" " + "w" * 69 + "x\r\r", "\r" + "w" * 69 + "x\r\r\r"),
    # Tabs stop every 8 columns.
    ("a\tb\r\r", "a       b\r\r\r"),
], ids=["enter-at-once", "blank-line", "ten-lines", "wrap", "wrap-out-of-line-10", "lone-word-wraps",
        "tab"])
def test_what_the_editor_posts(tmp_path, keys, text):
    door, node, msg_dir = make_door(tmp_path)
    code, out = visit(door, node, keys.encode("cp437"))
    assert code == 0
    assert b"Message Saved.....\r\n" in out
    messages = read_messages(msg_dir)
    assert len(messages) == 3
    assert messages[2]["text"] == text.encode("cp437")
    assert read_info(msg_dir)["total"] == 3
    # Lines 1 to 9 are numbered 01 to 09, line 10 as 10; no prompt past 10.
    typed = min(text.count("\r") - 1, 10)
    for n in range(1, typed + 1):
        assert (b"%02d: " % n) in out
    assert b"11: " not in out


def test_no_to_the_send_question_posts_and_logs_nothing(tmp_path):
    door, node, msg_dir = make_door(tmp_path)
    base = snapshot(msg_dir)
    code, out = visit(door, node, b"never mind\r\r", send=b"N")
    assert code == 0
    assert (SEND_PROMPT + b"N" + b"\b \b" * (len(SEND_PROMPT) + 1) + b"Message aborted....\r\n" +
            goodbye()) in out
    assert b"Posting" not in out
    assert snapshot(msg_dir) == base
    assert not {"User posted message", "Error saving users message!"} & set(events(door))


# Each case and the reason the usage log gives after "Error saving users message!".
NOT_SAVED = {
    "missing MSGTOIDX.BBS": "DOS error 2 (File not found), MSGPATH=../msgbase/",
    "MSGPATH without separator": "DOS error 2 (File not found), MSGPATH=../msgbase",
    "board 0": "no board in GTVD.CFG (BOARD=0)",
    "no message base": "DOS error 2 (File not found), MSGPATH=../msgbase/",
}


@pytest.mark.parametrize("case", list(NOT_SAVED))
def test_a_note_that_cannot_be_saved_is_reported_and_the_visit_ends_normally(tmp_path, case):
    # Relative to the node's directory, so that the reason fits the log's line
    # whatever the temporary directory's path.
    msgpath = "../msgbase" + ("" if case == "MSGPATH without separator" else "/")
    door, node, msg_dir = make_door(tmp_path, board="0" if case == "board 0" else "1", msgpath=msgpath,
                                base=case != "no message base")
    if case == "missing MSGTOIDX.BBS":
        (msg_dir / "MSGTOIDX.BBS").unlink()
    base = snapshot(msg_dir) if msg_dir.exists() else None
    code, out = visit(door, node, b"Hello\r\r")
    assert code == 0
    assert b"Posting message, one moment.....\r\n\x07Error saving message....\r\n" + goodbye() in out
    assert b"Message Saved" not in out
    assert (snapshot(msg_dir) if msg_dir.exists() else None) == base
    at = events(door).index("Error saving users message!")
    assert events(door)[at + 1] == "Not posted: " + NOT_SAVED[case]
    assert events(door)[-1] == "Door Exit...."
    # Nothing was created beside the base ("msgbaseMSGINFO.BBS").
    assert not [p for p in tmp_path.iterdir() if p.name.upper().startswith("MSGBASEMSG")]


def test_ansi_caller_sees_grey_bars_green_ruler_and_a_blinking_line_10(tmp_path):
    door, node, msg_dir = make_door(tmp_path, graphics="1")
    code, out = visit(door, node, "".join(f"{n}\r" for n in range(1, 11)).encode())
    assert code == 0
    grey_bar = b"\x1b[0;30;47m" + b" " * 21 + b"Enter up to 10 lines"
    assert grey_bar in out
    assert b"\x1b[0;32;40m   [" + b"-" * 70 + b"]\r\n" in out
    assert b"01: " in out and b"\x1b[0;1;5;31;40m10: " in out
    assert b"\x1b[0;1;32;40m" + SEND_PROMPT in out
    assert b"\x1b[0;1;37;40mPosting message, one moment....." in out
    assert b"\x1b[0;1;33;40mMessage Saved....." in out


def test_two_doors_posting_at_the_same_moment_both_arrive_whole(tmp_path):
    msg_dir = tmp_path / "msgbase"
    write_base(msg_dir, OLD)
    doors = []
    for n in (1, 2):
        (tmp_path / f"n{n}").mkdir()
        door, node, _ = make_door(tmp_path / f"n{n}", msgpath=str(msg_dir) + "/", base=False)
        child = start_note(door, node)
        child.send(f"Note {n}\r".encode() + (b"x" * 60 + b"\r") * 8 + b"\r")
        child.expect_exact(SEND_PROMPT)
        doors.append((door, child))
    for _, child in doors:
        child.send(b"Y")
    for door, child in doors:
        child.expect(pexpect.EOF)
        child.wait()
        assert child.exitstatus == 0
        assert "User posted message" in events(door)
    messages = read_messages(msg_dir)
    assert [m["number"] for m in messages] == [5, 7, 8, 9]
    texts = sorted(m["text"] for m in messages[2:])
    for n, text in zip((1, 2), texts):
        assert text == f"Note {n}\r".encode() + (b"x" * 60 + b"\r") * 8 + b"\r\r"
    assert messages[3]["start_block"] == messages[2]["start_block"] + messages[2]["num_blocks"]
    assert read_info(msg_dir)["total"] == 4


def test_a_message_path_longer_than_79_characters_is_taken_whole(tmp_path):
    # Relative to the node's directory, where the BBS starts the door, so that
    # its length is the test's own whatever the temporary directory's.
    msgpath = "/".join(["a-long-linux-directory-name"] * 3 + ["msgbase", ""])
    assert len(msgpath) > 79
    door, node, _ = make_door(tmp_path, msgpath=msgpath, base=False)
    msg_dir = node / msgpath
    write_base(msg_dir, OLD)
    code, _ = visit(door, node, b"Hi\r\r")
    assert code == 0
    assert "User posted message" in events(door)
    assert len(read_messages(msg_dir)) == 3
