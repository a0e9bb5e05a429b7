"""Callers from other BBS programs: the real door converts their EXITINFO.BBS
for the visit and gives it back, byte for byte, on the way out. Records are
built from the published byte offsets of each layout."""
import os
import random
import re
import signal
import struct
import subprocess
import time

import pytest

from door_fixtures import door_env, gtvd, install, run_door_pipes

# Layout: (record size, environment, backup name, string fields as
# (offset, capacity) whose length bytes must be valid for a byte-exact trip).
_QUICK_STRINGS = [(241, 35), (277, 25), (303, 15), (319, 12), (332, 12), (345, 5), (351, 8),
                  (420, 5), (426, 8)] + [(455 + 9 * i, 8) for i in range(20)]
LAYOUTS = {
    "RA 1.10": (1493, {}, "EXITINFO.110",
                [(241, 35), (277, 25), (303, 15), (319, 12), (332, 12), (345, 5), (351, 8),
                 (420, 5), (426, 8), (453, 5), (459, 15), (929, 35), (965, 80), (1046, 8),
                 (1080, 8), (1089, 8), (1103, 35)] + [(478 + 9 * i, 8) for i in range(50)] +
                [(1185 + 41 * i, 40) for i in range(5)]),
    "QBBS 2.75": (644, {"QUICK": "1", "SBBS": "1"}, "EXITINFO.275", _QUICK_STRINGS),
    "QBBS 2.76": (702, {}, "EXITINFO.276", _QUICK_STRINGS + [(651, 48)]),
    "QBBS 2.80": (903, {}, "EXITINFO.280",
                  [s for s in _QUICK_STRINGS if s[0] != 303] + [(651, 48)]),
    "SuperBBS 1.17": (644, {"SBBS": "1"}, "EXITINFO.117", _QUICK_STRINGS),
}
PASSWORD = b"Sesame99"


def foreign_record(layout, seed=1):
    """Distinct bytes everywhere, valid strings, a password and a time limit."""
    size, _, _, strings = LAYOUTS[layout]
    rnd = random.Random(seed)
    rec = bytearray(rnd.randrange(256) for _ in range(size))
    for offset, capacity in strings:
        rec[offset] = rnd.randrange(capacity + 1)
    rec[241:241 + 9] = bytes([8]) + b"Joe Blow"
    if layout != "QBBS 2.80":
        rec[303:303 + 9] = bytes([8]) + PASSWORD
    if layout == "RA 1.10":
        rec[459:459 + 9] = bytes([8]) + PASSWORD
    struct.pack_into("<H", rec, 435, 60)  # minutes left today
    return bytes(rec)


def run_foreign_caller(tmp_path, layout, record, args=("/S",)):
    door, node = install(tmp_path, exit_info=record)
    env = door_env(door, node, **{"QUICK": None, "SBBS": None, **LAYOUTS[layout][1]})
    # "N" declines whatever the door may still ask before it sends him off.
    code, out, _ = run_door_pipes(node, door, args=args, keys=b"N", env=env)
    return door, node, code


def error_log(door):
    path = door / "GTVD01.ERR"
    return path.read_bytes().decode("cp437") if path.exists() else ""


def expected_back(layout, record):
    rec = bytearray(record)
    if layout in ("QBBS 2.76", "QBBS 2.80"):
        rec[700] = 0  # the hand-back clears this byte
    return bytes(rec)


@pytest.mark.parametrize("layout", LAYOUTS)
def test_foreign_caller_gets_his_file_back_and_no_backup_is_left(tmp_path, layout):
    record = foreign_record(layout)
    door, node, code = run_foreign_caller(tmp_path, layout, record)
    assert code == 21
    assert re.search(r" ! \d\d-\d\d-\d\d  \d\d:\d\d:\d\d   Need RA 2\.xx version for this Door\r\n",
                     error_log(door))
    assert sorted(os.listdir(node)) == ["DORINFO1.DEF", "EXITINFO.BBS"]
    assert (node / "EXITINFO.BBS").read_bytes() == expected_back(layout, record)


@pytest.mark.parametrize("packed", [0x1ACF5A3C, 0x32210000, 0])
def test_quickbbs_275_birth_date_comes_back_unchanged(tmp_path, packed):
    # 06-15-93 with a time part; 01-01-2005, which the two-digit year cannot
    # carry back; and no date at all.
    record = bytearray(foreign_record("QBBS 2.75"))
    struct.pack_into("<I", record, 395, packed)
    _, node, _ = run_foreign_caller(tmp_path, "QBBS 2.75", bytes(record))
    assert (node / "EXITINFO.BBS").read_bytes() == bytes(record)


def test_missing_exitinfo_ends_with_5_before_anything_is_written(tmp_path):
    door, node = install(tmp_path, exit_info=False)
    code, _, _ = run_door_pipes(node, door, keys=b"N")
    assert code == 5
    assert os.listdir(node) == ["DORINFO1.DEF"]
    log = (door / "GTVD01.ERR").read_bytes().decode("cp437")
    assert re.search(r" ! \d\d-\d\d-\d\d  \d\d:\d\d:\d\d   Cannot Find ExitInfo\.Bbs\r\n", log)


TRACE = re.compile(r"^ \* \d\d-\d\d-\d\d  \d\d:\d\d:\d\d\.\d\d   (.*)$")


def test_debug_log_traces_the_quickbbs_276_hand_back_without_passwords(tmp_path):
    record = foreign_record("QBBS 2.76")
    door, node, _ = run_foreign_caller(tmp_path, "QBBS 2.76", record, args=("/S", "/D"))
    data = (door / "DEBUG01.JPD").read_bytes()
    assert PASSWORD not in data and b"Sesame" not in data
    lines = data.decode("cp437").split("\r\n")
    traces = [TRACE.match(l).group(1) for l in lines if TRACE.match(l)]
    # The forward conversion ran before /D took effect: only the hand-back shows.
    assert traces == [
        "ExitInfo.BBS Conversion Routines",
        "Opening QBBS 2.76 ExitInfo.276",
        "Reading...",
        "Opening EXITINFO.BBS",
        "Reading",
        "Deleting EXITINFO.BBS",
        "Transfering RA 2.00 Data back to QBBS 2.76 Format",
        "Creating EXITINFO.BBS",
        "Writing",
        "Deleting Exitinfo.276",
        "Finished",
        "RA200 is NOT true... hmmm",
    ]
    assert (node / "EXITINFO.BBS").read_bytes() == expected_back("QBBS 2.76", record)


def test_a_door_killed_at_any_moment_leaves_the_bbs_file_or_its_backup(tmp_path):
    """Kill the door at staggered moments of its start-up and of its way out:
    each time the node directory holds EXITINFO.BBS, either as the BBS left
    it (or as handed back) or converted with the untouched original beside
    it as its backup. A sysop's opening file holds the door at its "press any
    key" prompt with the file converted, until the test sends a key."""
    record = foreign_record("QBBS 2.76")
    handed_back = expected_back("QBBS 2.76", record)
    door, node = install(tmp_path, exit_info=record, files={"GTVOPEN.ANS": b"Welcome\r\n"})
    env = door_env(door, node)
    exitinfo_path = node / "EXITINFO.BBS"
    backup = node / "EXITINFO.276"

    def state():
        current = exitinfo_path.read_bytes()
        if backup.exists():
            assert backup.read_bytes() == record
        if current in (record, handed_back):
            return "foreign"
        assert len(current) == 2363 and backup.exists()
        return "converted"

    def start():
        exitinfo_path.write_bytes(record)
        for leftover in ("EXITINFO.276", "EXITINFO.BBS.TMP", "EXITINFO.276.TMP"):
            if (node / leftover).exists():
                (node / leftover).unlink()
        return subprocess.Popen([gtvd(), "/S"], cwd=node, env=env, stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def kill(proc, delay):
        time.sleep(delay)
        proc.send_signal(signal.SIGKILL)
        proc.wait()

    for attempt in range(30):  # during the forward conversion
        kill(start(), attempt * 0.0003)
        state()

    seen = set()
    for attempt in range(30):  # during the hand-back
        proc = start()
        deadline = time.time() + 10
        while exitinfo_path.stat().st_size != 2363 and time.time() < deadline:
            time.sleep(0.002)
        assert state() == "converted"
        proc.stdin.write(b"x")
        proc.stdin.flush()
        kill(proc, attempt * 0.002)
        seen.add(state())
    # Which states the kills met depends on the machine's load; what matters
    # is that none of them left neither file (state() checks each one).
    assert seen <= {"foreign", "converted"}


# Every way out passes the exit handler, which hands the file back first
# (GTVD_FAULT makes the door end in other ways than the interview's refusal).
@pytest.mark.parametrize("fault,keys,code,log_text", [
    (None, b"", 21, "Need RA 2.xx version for this Door"),
    ("exit:1", b"", 1, "Carrier Lost"),
    ("io101", b"N", 101, None),
    ("segv", b"N", 216, None),
])
def test_every_way_out_hands_the_file_back(tmp_path, fault, keys, code, log_text):
    record = foreign_record("RA 1.10")
    door, node = install(tmp_path, exit_info=record)
    env = door_env(door, node, GTVD_FAULT=fault)
    got, _, _ = run_door_pipes(node, door, keys=keys, env=env)
    assert got == code
    assert sorted(os.listdir(node)) == ["DORINFO1.DEF", "EXITINFO.BBS"]
    assert (node / "EXITINFO.BBS").read_bytes() == record
    if log_text:
        assert re.search(r" ! \d\d-\d\d-\d\d  \d\d:\d\d:\d\d   " + log_text + r"\r\n",
                         error_log(door))
