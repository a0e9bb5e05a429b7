"""The real gtv killed (SIGKILL) at random moments of imports, edits, packs
and index rebuilds, on a plain bank and on a sealed one. After every kill the
next start opens the table and reaches the main menu (the indexes accepted
or rebuilt), a clean quit leaves indexes that match the table, and no
deposit is lost: one may at worst be in the table twice when the kill fell
inside an import, after its table was made durable and before the file of
waiting deposits was erased.

A sealed bank is also read as the kill left it: GTV.VLT opens with the
access password and holds every deposit it held, each whole, and of an
import all its deposits or none. Some of its kills are aimed at a reseal
(while GTV.VLT's temporary stands beside it)."""
import collections
import os
import random
import shutil
import subprocess
import time

import pytest

import pty_spawn

from manager_session import (CTRL_W, ENTER, TABLE_KEY, Gtv, check_value, config_bytes,
                             deposit_record, find_file, index_walk, table_records, vault_env)

PLAIN_PASSWORD = "SwordFish"
VAULT_PASSWORD = "Correct-Horse-9"
SEALED_SIZE = 204
HOME_KEY, DOWN = "\x1bOH", "\x1bOB"
BATCH = 400      # deposits written to the waiting file before each round
START = 1500     # deposits imported cleanly before the first kill
WORDS = ["ADAMS", "BAKER", "CLARK", "DAVIS", "EVANS", "FOSTER", "GRANT", "HAYES", "IRWIN", "JONES"]
SEED = None      # a number repeats the kill moments of a run that failed (its output names it)

# The operations killed, per bank: the sealed bank's rounds cost an unsealed
# copy each, so it is sampled more thinly.
MODES = {
    "plain": ["import"] * 5 + ["edit", "pack", "rebuild"] * 3,
    "sealed": ["import"] * 3 + ["edit", "pack", "rebuild"] * 2,
}


def program_env(home):
    return {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8", "GTV_HOME": str(home), "GTV_CLOCK": "2024-06-15 10:00:00",
            "HOME": str(home.parent), **vault_env(home)}


def answer_prompts(home, args, prompts, answers):
    """gtv with `args` on a terminal, each answer typed at its prompt; its
    exit code and all it wrote."""
    return pty_spawn.answer_prompts([os.environ["GTV"], *args], program_env(home), prompts, answers)


class Bank:
    """The deposits the test made, the program directory and what it
    expects of both."""

    def __init__(self, home, sealed):
        self.home = home
        self.sealed = sealed
        self.password = VAULT_PASSWORD if sealed else PLAIN_PASSWORD
        self.next = 0
        self.rnd = random.Random(13)
        self.exposures = collections.Counter()  # import kills each deposit lived through
        self.import_kills_before_erase = 0
        self.made = {}                           # password: name of each real deposit

    def deposit(self, count, junk=False):
        fields = []
        for _ in range(count):
            self.next += 1
            n = self.next
            word = self.rnd.choice(WORDS)
            if junk:
                name, password = f"AAA JUNK {n}", f"JUNK{n}"
            else:
                name, password = f"{word.lower()} {self.rnd.choice(WORDS).lower()} {n}", f"P{n}"
                self.made[password] = name
            fields.append((name, f"555-{n:04d}", word, password, "06-15-24"))
        if self.sealed:
            lines = "".join("|".join(f) + "\n" for f in fields)
            subprocess.run([os.environ["VAULT_PROBE"], "seal", vault_env(self.home)["GTV_VAULT_PUB"],
                            str(self.home / "UPW.SEA")], input=lines.encode(), check=True,
                           timeout=60)
        else:
            with open(self.home / "UPW.DAT", "ab") as f:
                f.write(b"".join(deposit_record(*f) for f in fields))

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

    def sealed_waiting(self):
        """Sealed deposits still waiting (UPW.SEA and the cron import's
        PENDING.SEA), counted: only the vault's key opens them."""
        keys = vault_env(self.home)["GTV_VAULT_DIR"]
        paths = [self.home / "UPW.SEA", os.path.join(keys, "PENDING.SEA")]
        return sum(os.path.getsize(p) // SEALED_SIZE for p in paths if os.path.exists(p))

    def plain_tables(self):
        """A directory holding the bank's table and indexes in the plain:
        the program directory itself, or for a sealed bank a copy of it and
        of its key directories unsealed with the access password (the
        waiting deposits left out, so that the table is the one GTV.VLT
        holds)."""
        if not self.sealed:
            return self.home
        check = self.home.parent / "unsealed"
        shutil.rmtree(check, ignore_errors=True)
        copy = check / self.home.name
        shutil.copytree(self.home, copy, symlinks=True)
        for name in ("vault-keys", "sysop-keys"):  # where vault_env keeps them
            shutil.copytree(self.home.parent / name, check / name, symlinks=True)
        for waiting in (copy / "UPW.SEA",
                        os.path.join(vault_env(copy)["GTV_VAULT_DIR"], "PENDING.SEA")):
            if os.path.exists(waiting):
                os.remove(waiting)
        code, out = answer_prompts(copy, ["--unseal-bank"],
                                   ["The vault's access password: ", "plain bank's access password",
                                    "The same again: "],
                                   [VAULT_PASSWORD, "plainpass", "plainpass"])
        assert code == 0, "GTV.VLT as the kill left it did not open:\n" + out
        return copy


def start(bank, runs):
    # Generous waits: a rebuild of both indexes on a busy machine takes time.
    g = Gtv(bank.home)
    runs.append(g)
    g.wait_for("Password:", timeout=60)
    g.send(bank.password + ENTER)
    g.wait_for("Grandtusk Password Bank", timeout=60)
    g.wait_gone("Opening Files", timeout=60)
    assert "Error #" not in g.text()
    return g


def import_all(g):
    g.send("a")
    g.wait_for("record(s) added...", timeout=60)
    g.send(" ")
    g.wait_gone("record(s) added...")


def seal(bank, runs):
    """A plain bank made by the manager's first start, then sealed."""
    (bank.home / "GTV.CFG").write_bytes(config_bytes(check_value(PLAIN_PASSWORD)))
    bank.password = PLAIN_PASSWORD
    g = start(bank, runs)
    g.send("q")
    assert g.wait_exit() == 0
    code, out = answer_prompts(bank.home, ["--seal-bank"],
                               ["Current access password: ", "new access password",
                                "The same again: "],
                               [PLAIN_PASSWORD, VAULT_PASSWORD, VAULT_PASSWORD])
    assert code == 0, out
    bank.password = VAULT_PASSWORD


def check_files(bank, after, before_import=None, waiting=0):
    """After a clean quit: every deposit in the table or still waiting, each
    record whole, in the table at most once more than the import kills it
    lived through, and both indexes hold exactly the table's records in key
    order. On a sealed bank an import is all or none: of the deposits that
    `before_import` names (those not in the table before it), either all are
    in the table or none, and then all are among the `waiting` ones. Returns
    how many times each password is in the table."""
    tables = bank.plain_tables()
    records = table_records(find_file(tables, "GTV.DBF"))
    in_table = collections.Counter(r["PASSWRD"] for r in records)
    assert [r for r in records
            if r["PASSWRD"] in bank.made and r["NAME"].upper() != bank.made[r["PASSWRD"]].upper()] == [], \
        "a record torn after a kill during " + after
    if bank.sealed:
        missing = [p for p in bank.made if in_table[p] == 0]
        assert len(missing) <= waiting, "deposits lost after a kill during " + after
        if before_import:
            taken = [p for p in before_import if in_table[p] > 0]
            assert len(taken) in (0, len(before_import)), \
                f"{len(taken)} of {len(before_import)} deposits of an import in the table"
    else:
        waiting_passwords = set(bank.upw_passwords())
        assert [p for p in bank.made if in_table[p] == 0 and p not in waiting_passwords] == [], \
            "deposits lost after a kill during " + after
    assert [p for p in bank.made if in_table[p] > 1 + bank.exposures[p]] == []

    for index, key in (("pname.ind", lambda r: r["NAME"].upper().ljust(35)),
                       ("pmaid.ind", lambda r: r["MAIDEN"].ljust(15))):
        walk, first, last = index_walk(find_file(tables, index))
        expected = sorted((key(r) + f"{i:5d}", i) for i, r in enumerate(records, 1))
        assert [(k, r) for r, k in walk] == expected, index
        if expected:
            assert (first, last) == (expected[0][1], expected[-1][1])
    return in_table


def index_files(home):
    """A rebuilt index is a new file, written anew."""
    return [(os.stat(p).st_ino, os.stat(p).st_mtime_ns) if p else None
            for p in (find_file(home, "pname.ind"), find_file(home, "pmaid.ind"))]


def kill_during(g, op, rnd, bank, at_reseal):
    """Starts one operation and kills the program somewhere inside it, or
    (`at_reseal`) as soon as GTV.VLT's temporary appears. Returns whether
    the kill fell inside a reseal."""
    if op == "import":
        # The tests shorten the box's pause: the import runs at once, and
        # takes some milliseconds.
        g.child.send("a")
        delay = rnd.uniform(0, 0.02)
    elif op == "edit":
        g.send("r")
        g.wait_for("User Name   :")
        edits = "".join("e" + DOWN + DOWN + rnd.choice(WORDS) + CTRL_W + DOWN for _ in range(40))
        g.child.send(edits)
        delay = rnd.uniform(0, 0.3)
    elif op == "pack":
        g.send("r")
        g.wait_for("User Name   :")
        g.send(HOME_KEY)  # the first in name order: a junk deposit, flagged
        g.child.send("dc")
        g.wait_for("Remove all records marked as deleted?")
        g.child.send("y")
        delay = rnd.uniform(0, 0.35)
    else:  # index rebuild
        g.send("u")
        g.wait_for("Rebuilds all index files")
        g.child.send("r")
        delay = rnd.uniform(0, 0.5)
    temporary = bank.home / "GTV.$VL"
    if at_reseal:
        end = time.time() + 5
        while not temporary.exists() and time.time() < end:
            pass
    else:
        time.sleep(delay)
    g.child.kill(9)
    g.child.wait()
    return temporary.exists()


@pytest.mark.parametrize("mode", MODES)
def test_killed_at_random_moments_the_manager_loses_no_deposit(tmp_path, capsys, mode):
    seed = SEED if SEED is not None else random.SystemRandom().randrange(1 << 32)
    print(f"seed {seed}")  # shown when the test fails
    home = tmp_path / "door"
    home.mkdir()
    bank = Bank(home, sealed=mode == "sealed")
    rnd = random.Random(seed)
    ops = list(MODES[mode])
    rnd.shuffle(ops)
    runs = []
    try:
        if bank.sealed:
            seal(bank, runs)
        else:
            (home / "GTV.CFG").write_bytes(config_bytes(check_value(PLAIN_PASSWORD)))
        bank.deposit(len(ops), junk=True)
        bank.deposit(START)
        g = start(bank, runs)
        import_all(g)
        g.send("q")
        assert g.wait_exit() == 0
        in_table = check_files(bank, "the first import")

        rebuilt, in_reseal = 0, 0
        for op in ops:
            bank.deposit(BATCH)
            not_in_table = [p for p in bank.made if in_table[p] == 0]
            at_reseal = bank.sealed and rnd.random() < 0.5
            in_reseal += kill_during(start(bank, runs), op, rnd, bank, at_reseal)
            waiting = bank.sealed_waiting() if bank.sealed else len(bank.upw_passwords())
            if op == "import" and not bank.sealed:
                for p in bank.upw_passwords():
                    bank.exposures[p] += 1
            before = index_files(home)
            g = start(bank, runs)  # the table opens, the indexes pass or are rebuilt
            g.send("q")
            assert g.wait_exit() == 0
            rebuilt += index_files(home) != before
            in_table = check_files(bank, op, not_in_table if op == "import" else None, waiting)
            if op == "import" and bank.sealed and waiting and in_table[not_in_table[0]]:
                for p in not_in_table:  # imported, and still waiting: taken again next time
                    bank.exposures[p] += 1
            if op == "import":
                bank.import_kills_before_erase += bool(waiting)

        bank.deposit(10)  # the last import has deposits to take in whatever came before
        g = start(bank, runs)
        import_all(g)
        g.send("q")
        assert g.wait_exit() == 0
        in_table = check_files(bank, "the last import")
        assert [p for p in bank.made if in_table[p] == 0] == []
        assert bank.upw_passwords() == [] and bank.sealed_waiting() == 0
    finally:
        for g in runs:
            g.close()
    extra = sum(n - 1 for p, n in in_table.items() if p in bank.made and n > 1)
    with capsys.disabled():
        print(f"\n{mode}, seed {seed}: {len(ops)} kills ({', '.join(ops)}), {in_reseal} inside a "
              f"reseal, {len(bank.made)} deposits, {bank.import_kills_before_erase} import kills "
              f"before the erase, {extra} imported twice" +
              ("" if bank.sealed else f", indexes rebuilt at {rebuilt} of the next starts"))
