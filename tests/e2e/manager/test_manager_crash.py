"""The real gtv killed (SIGKILL) at random moments of imports, edits, packs
and index rebuilds. After every kill the next start opens the table and
reaches the main menu (the indexes accepted or rebuilt), a clean quit leaves
indexes that match the table, and no deposit is lost: one may at worst be in
the table twice when the kill fell inside an import, after its first append
and before UPW.DAT was erased."""
import collections
import os
import random
import time

import dbfread

from manager_session import (CTRL_W, ENTER, TABLE_KEY, Gtv, check_value, config_bytes,
                             deposit_record, find_file, index_walk, table_records)

PASSWORD = "SwordFish"
HOME_KEY, DOWN = "\x1bOH", "\x1bOB"
BATCH = 400      # deposits written to UPW.DAT before each round
START = 1500     # deposits imported cleanly before the first kill
WORDS = ["ADAMS", "BAKER", "CLARK", "DAVIS", "EVANS", "FOSTER", "GRANT", "HAYES", "IRWIN", "JONES"]


class Bank:
    """The deposits the test made, the program directory and what it
    expects of both."""

    def __init__(self, home):
        self.home = home
        self.next = 0
        self.rnd = random.Random(13)
        self.exposures = collections.Counter()  # import kills each deposit lived through
        self.import_kills_before_erase = 0
        self.made = []                           # passwords of the real deposits

    def deposit(self, count, junk=False):
        records = []
        for _ in range(count):
            self.next += 1
            n = self.next
            word = self.rnd.choice(WORDS)
            if junk:
                name, password = f"AAA JUNK {n}", f"JUNK{n}"
            else:
                name, password = f"{word.lower()} {self.rnd.choice(WORDS).lower()} {n}", f"P{n}"
                self.made.append(password)
            records.append(deposit_record(name, f"555-{n:04d}", word, password, "06-15-24"))
        with open(self.home / "UPW.DAT", "ab") as f:
            f.write(b"".join(records))

    def upw_passwords(self):
        path = find_file(self.home, "UPW.DAT")
        if path is None:
            return []
        data = open(path, "rb").read()
        out = []
        for r in range(len(data) // 96):
            rec = data[r * 96:(r + 1) * 96]
            out.append(bytes((b - 0x5A) % 256 for b in rec[72:72 + rec[71]]).decode("cp437"))
        return out


def start(home, runs):
    # Generous waits: a rebuild of both indexes on a busy machine takes time.
    g = Gtv(home)
    runs.append(g)
    g.wait_for("Password:", timeout=60)
    g.send(PASSWORD + ENTER)
    g.wait_for("Grandtusk Password Bank", timeout=60)
    g.wait_gone("Opening Files", timeout=60)
    assert "Error #" not in g.text()
    return g


def import_all(g):
    g.send("a")
    g.wait_for("record(s) added...", timeout=60)
    g.send(" ")
    g.wait_gone("record(s) added...")


def check_files(bank, after):
    """After a clean quit: every deposit in the table or still in UPW.DAT,
    in the table at most once more than the import kills it lived through,
    and both indexes hold exactly the table's records in key order. Returns
    the number of extra copies."""
    passwords = [bytes(b ^ TABLE_KEY for b in rec["PASSWRD"]).decode("cp437").rstrip()
                 for rec in dbfread.DBF(str(bank.home / "GTV.DBF"), raw=True)]
    in_table = collections.Counter(passwords)
    waiting = set(bank.upw_passwords())
    assert [p for p in bank.made if in_table[p] == 0 and p not in waiting] == [], "deposits lost after a kill during " + after
    assert [p for p in bank.made if in_table[p] > 1 + bank.exposures[p]] == []

    records = table_records(bank.home / "GTV.DBF")
    for index, key in (("pname.ind", lambda r: r["NAME"].upper().ljust(35)),
                       ("pmaid.ind", lambda r: r["MAIDEN"].ljust(15))):
        walk, first, last = index_walk(find_file(bank.home, index))
        expected = sorted((key(r) + f"{i:5d}", i) for i, r in enumerate(records, 1))
        assert [(k, r) for r, k in walk] == expected, index
        if expected:
            assert (first, last) == (expected[0][1], expected[-1][1])
    return sum(in_table[p] - 1 for p in bank.made if in_table[p] > 1)


def index_files(home):
    """A rebuilt index is a new file, written anew."""
    return [(os.stat(p).st_ino, os.stat(p).st_mtime_ns) if p else None
            for p in (find_file(home, "pname.ind"), find_file(home, "pmaid.ind"))]


def kill_during(g, op, rnd, bank):
    """Starts one operation and kills the program somewhere inside it."""
    if op == "import":
        g.send("a")
        g.wait_for("Appending Data....")
        time.sleep(rnd.uniform(0.8, 1.05))  # the box stands for a second first
    elif op == "edit":
        g.send("r")
        g.wait_for("User Name   :")
        edits = "".join("e" + DOWN + DOWN + rnd.choice(WORDS) + CTRL_W + DOWN for _ in range(40))
        g.child.send(edits)
        time.sleep(rnd.uniform(0, 0.3))
    elif op == "pack":
        g.send("r")
        g.wait_for("User Name   :")
        g.send(HOME_KEY)  # the first in name order: a junk deposit, flagged
        g.child.send("dc")
        g.wait_for("Remove all records marked as deleted?")
        g.child.send("y")
        time.sleep(rnd.uniform(0, 0.35))
    else:  # index rebuild
        g.send("u")
        g.wait_for("Rebuilds all index files")
        g.child.send("r")
        time.sleep(rnd.uniform(0, 0.5))
    g.child.kill(9)
    g.child.wait()
    if op == "import":
        waiting = bank.upw_passwords()
        for p in waiting:
            bank.exposures[p] += 1
        bank.import_kills_before_erase += bool(waiting)


def test_killed_at_random_moments_the_manager_loses_no_deposit(tmp_path, capsys):
    (tmp_path / "GTV.CFG").write_bytes(config_bytes(check_value(PASSWORD)))
    bank = Bank(tmp_path)
    rnd = random.Random(5)
    ops = ["import"] * 5 + ["edit", "pack", "rebuild"] * 3
    rnd.shuffle(ops)
    runs = []
    try:
        bank.deposit(len(ops), junk=True)
        bank.deposit(START)
        g = start(tmp_path, runs)
        import_all(g)
        g.send("q")
        assert g.wait_exit() == 0

        extra, rebuilt = 0, 0
        for op in ops:
            bank.deposit(BATCH)
            kill_during(start(tmp_path, runs), op, rnd, bank)
            before = index_files(tmp_path)
            g = start(tmp_path, runs)  # the table opens, the indexes pass or are rebuilt
            g.send("q")
            assert g.wait_exit() == 0
            rebuilt += index_files(tmp_path) != before
            extra = check_files(bank, op)

        g = start(tmp_path, runs)
        import_all(g)
        g.send("q")
        assert g.wait_exit() == 0
        extra = check_files(bank, "the last import")
        assert bank.upw_passwords() == []
    finally:
        for g in runs:
            g.close()
    with capsys.disabled():
        print(f"\n{len(ops)} kills ({', '.join(ops)}), {len(bank.made)} deposits, "
              f"{bank.import_kills_before_erase} import kills before the erase, {extra} imported twice, "
              f"indexes rebuilt at {rebuilt} of the next starts")
