"""Thirty-two real doors started at the same moment into one program
directory, each a caller making a deposit on a node of its own, while the
manager's scripted import (gtv --import) runs among them; a few such bursts
in a row. Every deposit ends in GTV.DBF once, every visit is logged once
and every line of GTVDUSE.LOG is whole. (The benchmark's door group repeats
the burst as often as asked: gtv_bench --only doors --runs 20.)"""
import os
import re
import subprocess

from door_fixtures import dorinfo, door_env, exitinfo, gtvd
from manager_session import at_main_menu, check_value, config_bytes, log_in, table_records

DOORS = 32
BURSTS = 5
SYSOP_PASSWORD = "SwordFish"
KEYS = b"Y  YN5551234567\rSMITH\rSECRET\rYN"  # a deposit, no note

LOG_LINE = re.compile(
    r"^(GTVDUSE\.LOG created: \d\d-\d\d-\d\d at \d\d:\d\d:\d\d by GTVD 1\.01"
    r"|-{66}"
    r"|"
    r"|\d\d-\d\d-\d\d - \d\d:\d\d:\d\d -> (?P<name>Burst\d Door\d+) Entered the Bank, <Node \d\d>"
    r"|         - \d\d:\d\d:\d\d -> (User made a successful Bank Deposit!"
    r"|Flag Reset is OFF\.\.\.|Door Exit\.\.\.\.))$")


def name_of(burst, door):
    return f"Burst{burst} Door{door}"


def new_bank(gtv_runs, home):
    """GTV.CFG and the empty table the real manager makes at its first start."""
    (home / "GTV.CFG").write_bytes(config_bytes(check_value(SYSOP_PASSWORD)))
    g = gtv_runs(home)
    log_in(g, SYSOP_PASSWORD)
    at_main_menu(g)
    g.send("q")
    assert g.wait_exit() == 0


def scripted_import(home):
    env = {"PATH": "/usr/bin:/bin", "GTV_HOME": str(home), "LANG": "C", "TERM": "dumb"}
    return subprocess.Popen([os.environ["GTV"], "--import"], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def added(run):
    out, err = run.communicate(timeout=60)
    assert run.returncode == 0, err
    # The import among the doors may come before the first deposit (no
    # UPW.DAT yet: slow doors, as under the sanitizers), or find the file
    # held past its wait (it says so on its error output).
    match = re.fullmatch(rb"(\d+) record\(s\) added\.\.\.( \(no UPW\.DAT waiting\))?\n", out)
    if match:
        return int(match.group(1))
    assert out == b"" and b"UPW.DAT" in err, (out, err)
    return 0


def test_doors_at_the_same_moment_keep_every_deposit_once(tmp_path, gtv_runs):
    home = tmp_path / "bank"
    home.mkdir()
    (home / "GTVD.CFG").write_bytes(b"BOARD=1\r\n")
    new_bank(gtv_runs, home)
    total = 0
    for burst in range(1, BURSTS + 1):
        doors = []
        for n in range(1, DOORS + 1):
            node = tmp_path / f"b{burst}n{n}"
            node.mkdir()
            first, last = name_of(burst, n).upper().split()
            (node / "DORINFO1.DEF").write_bytes(dorinfo(first=first, last=last, graphics="0"))
            (node / "EXITINFO.BBS").write_bytes(exitinfo(name=name_of(burst, n), password="SECRET"))
            (node / "KEYS").write_bytes(KEYS)
        for n in range(1, DOORS + 1):
            node = tmp_path / f"b{burst}n{n}"
            with open(node / "KEYS", "rb") as keys:
                doors.append(subprocess.Popen([gtvd(), "/S", f"/N{n}"], cwd=node, stdin=keys,
                                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                              env=door_env(home, node)))
            if n == DOORS // 2:
                among = scripted_import(home)
        codes = [(d.wait(timeout=60), d.stderr.read()) for d in doors]
        for d in doors:
            d.stderr.close()
        assert codes == [(0, b"")] * DOORS
        total += added(among) + added(scripted_import(home))

    expected = sorted(name_of(b, n) for b in range(1, BURSTS + 1) for n in range(1, DOORS + 1))
    names = sorted(r["NAME"] for r in table_records(home / "GTV.DBF"))
    assert names == expected, "every deposit exactly once"
    assert total == len(expected)
    assert not (home / "UPW.DAT").exists()

    lines = (home / "GTVDUSE.LOG").read_bytes().decode("cp437").split("\r\n")
    assert lines.pop() == ""
    assert [l for l in lines if not LOG_LINE.match(l)] == []
    visits = sorted(m.group("name") for m in map(LOG_LINE.match, lines) if m.group("name"))
    assert visits == expected, "every visit logged once"
    assert sum(l.endswith("User made a successful Bank Deposit!") for l in lines) == len(expected)
    assert sum(l.endswith("Door Exit....") for l in lines) == len(expected)
