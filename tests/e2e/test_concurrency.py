"""Several real doors taking deposits and notes on different nodes at once,
over standard input and output, while the real manager imports UPW.DAT again
and again under a pseudo-terminal. In the end every deposit is in GTV.DBF
exactly once, every line of GTVDUSE.LOG is whole and every note arrived whole
in the message base."""
import fcntl
import os
import random
import re
import subprocess
import threading
import time

import dbfread

from door_fixtures import dorinfo, door_env, exitinfo, gtvd, install
from hudson_fixture import read_info, read_messages, write_base
from manager_session import (IMPORT_RESULT, TABLE_KEY, Gtv, at_main_menu, check_value, config_bytes,
                             import_once, log_in)

NODES = 6
VISITS = 12  # per node
SYSOP_PASSWORD = "SwordFish"

LOG_LINE = re.compile(
    r"^(GTVDUSE\.LOG created: \d\d-\d\d-\d\d at \d\d:\d\d:\d\d by GTVD 1\.01"
    r"|-{66}"
    r"|"
    r"|\d\d-\d\d-\d\d - \d\d:\d\d:\d\d -> Node\d Visit\d+ Entered the Bank, <Node 0\d>"
    r"|\*NOTE\* Import \d+ checked| "
    r"|         - \d\d:\d\d:\d\d -> (User made a successful Bank Deposit!|User posted message"
    r"|Flag Reset is OFF\.\.\.|Door Exit\.\.\.\.))$")


def caller(node, visit):
    """What one caller is and types: his name, password, maiden name, phone
    digits and, for some, the lines of a note."""
    name = f"Node{node} Visit{visit}"
    password = f"PW{node}X{visit}"
    maiden = f"MAIDEN{node}X{visit}"
    phone = f"555{node:03d}{visit:04d}"
    note = [f"Note from node {node} visit {visit}", "y" * 60, "z" * 70] if (node + visit) % 3 == 0 else []
    return name, password, maiden, phone, note


def keys_of(node, visit):
    _, password, maiden, phone, note = caller(node, visit)
    keys = b"Y" + b" " + b" "             # store? the notice, the greeting
    keys += b"Y" + b"N" + phone.encode() + b"\r"  # name as recorded, domestic phone
    keys += maiden.encode() + b"\r" + password.encode() + b"\r" + b"Y"
    if note:
        keys += b"Y" + b"".join(l.encode() + b"\r" for l in note) + b"\r" + b"Y"
    else:
        keys += b"N"
    return keys


def run_node(tmp_path, door, msg_dir, node, results):
    node_dir = tmp_path / f"n{node}"
    node_dir.mkdir()
    rnd = random.Random(node)
    for visit in range(1, VISITS + 1):
        name, password, _, phone, _ = caller(node, visit)
        first, last = name.upper().split()
        (node_dir / "DORINFO1.DEF").write_bytes(dorinfo(first=first, last=last, graphics="0"))
        (node_dir / "EXITINFO.BBS").write_bytes(exitinfo(name=name, password=password,
                                                              voice=f"{phone[:3]}-{phone[3:6]}-{phone[6:]}"))
        proc = subprocess.run([gtvd(), "/S", f"/N{node}"], cwd=node_dir, input=keys_of(node, visit),
                              capture_output=True, timeout=60,
                              env=door_env(door, node_dir, GTVD_WAIT_SCALE="0.02"))
        results.append((node, visit, proc.returncode))
        time.sleep(rnd.uniform(0, 0.3))


def imported(g):
    """One Append from the main menu; the number it reports (0 when there
    was no UPW.DAT)."""
    shown = IMPORT_RESULT.search(import_once(g))
    return int(shown.group(1)) if shown else 0


def comment(g, n):
    """The sysop's one-line comment in the usage log, between two imports."""
    g.send("u")
    g.wait_for("Rebuilds all index files")
    g.send("l")
    g.wait_for("Comment? : ")
    g.send(f"Import {n} checked\r")
    g.wait_gone("Comment? : ")


def table_rows(path):
    """Live records of GTV.DBF as a dBASE reader sees them, with the record
    scramble undone: every byte after a record's first NAME byte is combined
    with the table key."""
    rows = []
    for rec in dbfread.DBF(str(path), raw=True, encoding="cp437"):
        plain = {}
        for field, raw in rec.items():
            if field == "NAME":
                raw = raw[:1] + bytes(b ^ TABLE_KEY for b in raw[1:])
            else:
                raw = bytes(b ^ TABLE_KEY for b in raw)
            plain[field] = raw.decode("cp437").rstrip()
        rows.append(plain)
    return rows


def test_doors_on_six_nodes_and_repeated_imports(tmp_path, capsys):
    msg_dir = tmp_path / "msgbase"
    write_base(msg_dir)
    door, _ = install(tmp_path, cfg=f"BOARD=1\r\nMSGPATH={msg_dir}/\r\n", drop=False, exit_info=False)
    (door / "GTV.CFG").write_bytes(config_bytes(check_value(SYSOP_PASSWORD)))

    g = Gtv(door)
    try:
        log_in(g, SYSOP_PASSWORD)
        at_main_menu(g)
        results = []
        threads = [threading.Thread(target=run_node, args=(tmp_path, door, msg_dir, n, results))
                   for n in range(1, NODES + 1)]
        for t in threads:
            t.start()
        counts = []
        while any(t.is_alive() for t in threads):
            counts.append(imported(g))
            if len(counts) % 2 == 0:
                comment(g, len(counts))
        for t in threads:
            t.join()
        counts.append(imported(g))  # what the last doors left
        g.send("q")
        assert g.wait_exit() == 0
    finally:
        g.close()

    assert sorted(results) == [(n, v, 0) for n in range(1, NODES + 1) for v in range(1, VISITS + 1)]
    expected = sorted(caller(n, v)[:4] for n in range(1, NODES + 1) for v in range(1, VISITS + 1))
    rows = table_rows(door / "GTV.DBF")
    got = sorted((r["NAME"], r["PASSWRD"], r["MAIDEN"], r["VOICE"].replace("-", "")) for r in rows)
    assert got == expected, "every deposit exactly once"
    assert sum(counts) == len(expected)

    log = (door / "GTVDUSE.LOG").read_bytes()
    assert log.endswith(b"\r\n")
    lines = log.decode("cp437").split("\r\n")[:-1]
    broken = [l for l in lines if not LOG_LINE.match(l)]
    assert broken == []
    assert lines[:3] == [lines[0], "-" * 66, ""] and lines.count("-" * 66) == 1
    assert sum("Entered the Bank" in l for l in lines) == len(expected)
    assert [l for l in lines if l.startswith("*NOTE*")] == [
        f"*NOTE* Import {n} checked" for n in range(2, len(counts), 2)]
    assert sum(l.endswith("User made a successful Bank Deposit!") for l in lines) == len(expected)
    assert sum(l.endswith("Door Exit....") for l in lines) == len(expected)

    notes = {(n, v): caller(n, v)[4] for n in range(1, NODES + 1) for v in range(1, VISITS + 1)
             if caller(n, v)[4]}
    messages = read_messages(msg_dir)
    assert sorted(m["number"] for m in messages) == list(range(1, len(notes) + 1))
    by_author = {m["from"]: m["text"] for m in messages}
    assert len(by_author) == len(notes)
    for (n, v), lines_typed in notes.items():
        assert by_author[f"Node{n} Visit{v}"] == "".join(l + "\r" for l in lines_typed).encode() + b"\r\r"
    assert read_info(msg_dir)["total"] == len(notes)

    with capsys.disabled():
        print(f"\n{NODES} doors, {len(expected)} deposits, {len(notes)} notes, "
              f"{len(counts)} imports adding {counts}")


def test_a_second_manager_on_the_same_directory_is_turned_away(tmp_path):
    """Each would append after the record count it read at its start and
    overwrite the other's deposits."""
    (tmp_path / "GTV.CFG").write_bytes(config_bytes(check_value(SYSOP_PASSWORD)))
    first = Gtv(tmp_path)
    second = None
    try:
        log_in(first, SYSOP_PASSWORD)
        at_main_menu(first)
        second = Gtv(tmp_path)
        second.wait_for("Error # 214")
        assert "File already in use" in second.text() and "Password:" not in second.text()
        second.send(" ")
        assert second.wait_exit() == 214
        first.send("q")
        assert first.wait_exit() == 0
        third = second = Gtv(tmp_path)  # the directory is free again
        log_in(third, SYSOP_PASSWORD)
        at_main_menu(third)
        third.send("q")
        assert third.wait_exit() == 0
    finally:
        first.close()
        if second:
            second.close()


def test_a_door_waits_for_the_import_lock_a_bounded_time(tmp_path):
    """An import holds UPW.DAT locked; one that never lets go (a manager
    stopped halfway) costs the caller his deposit, not his node."""
    door, node = install(tmp_path, drop=dorinfo(graphics="0"))
    (door / "UPW.DAT").write_bytes(b"\x01" * 96)  # a deposit waiting for the import
    keys = b"Y" + b" " + b" " + b"Y" + b"N" + b"5551234567\r" + b"smith\r" + b"secret\r" + b"Y" + b"N"

    def visit(release_after):
        fd = os.open(door / "UPW.DAT", os.O_RDWR)
        fcntl.flock(fd, fcntl.LOCK_EX)
        timer = threading.Timer(release_after, os.close, (fd,))
        timer.start()
        try:
            proc = subprocess.run([gtvd(), "/S"], cwd=node, input=keys, capture_output=True, timeout=30,
                                  env=door_env(door, node, GTVD_LOCK_TIMEOUT="1"))
        finally:
            timer.join()
        return proc.returncode, proc.stdout

    code, out = visit(release_after=0.3)
    assert code == 0 and b"Your information is safely in our Bank Vault! " in out
    assert (door / "UPW.DAT").stat().st_size == 2 * 96

    code, out = visit(release_after=3)
    assert code == 0
    assert b"Error Opening  Data File!\r\n" in out and b"\x07 Error accessing Data File! " in out
    assert (door / "UPW.DAT").stat().st_size == 2 * 96
    log = (door / "GTVDUSE.LOG").read_bytes().decode("cp437")
    assert log.count("ERROR! Unable to access UPW.DAT") == 1
