"""The sealed vault end to end: a plain bank sealed with gtv --seal-bank,
deposits sealed by the real door, imported by the real manager unlocked
with its access password; what the door's user, a member of the BBS's
group or a thief of a backup could do to the files, refused by name."""
import fcntl
import os
import re
import resource
import signal
import subprocess

import pexpect
import pytest

import pty_spawn

from door_fixtures import (door_env, dorinfo, exitinfo, install, run_door_pipes,
                           vault_public_key_path)
from manager_session import (ENTER, ESC, Gtv, at_main_menu, check_value, config_bytes, log_in,
                             log_in_and_leave, vault_env, write_upw)

PLAIN_PASSWORD = "SwordFish"
VAULT_PASSWORD = "Correct-Horse-9"  # 12 to 15 characters, the field's width
SEALED_SIZE = 204


def gtv_env(home, **extra):
    env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "LANG": "C.UTF-8",
           "LC_ALL": "C.UTF-8", "GTV_HOME": str(home), "GTV_CLOCK": "2024-06-15 10:00:00",
           "HOME": str(home.parent)}
    env.update(vault_env(home))
    env.update(extra)
    return env


def run_gtv(home, *args, **extra):
    proc = subprocess.run([os.environ["GTV"], *args], env=gtv_env(home, **extra),
                          capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
    return proc.returncode, proc.stdout.decode(), proc.stderr.decode()


def key_dir(home):
    return home.parent / "sysop-keys"


def plain_bank(tmp_path):
    """A door installation whose manager has been set up (password, table)."""
    door, node = install(tmp_path, exit_info=exitinfo(password="secret"))
    (door / "GTV.CFG").write_bytes(config_bytes(check_value(PLAIN_PASSWORD)))
    log_in_and_leave(door, PLAIN_PASSWORD)
    return door, node


def seal(home, answers=(PLAIN_PASSWORD, VAULT_PASSWORD, VAULT_PASSWORD), umask=None):
    """gtv --seal-bank on a terminal (under `umask` when given), typing
    `answers` at its prompts. Returns (exit code, all it wrote)."""
    command = [os.environ["GTV"], "--seal-bank"]
    if umask is not None:
        command = ["/bin/sh", "-c", f'umask {umask:03o}; exec "$0" "$@"', *command]
    return answer_prompts(home, command, ["Current access password: ", "new access password",
                                          "The same again: "], answers)


def answer_prompts(home, command, prompts, answers):
    """`command` on a terminal, each answer typed at its prompt. Returns
    (exit code, all it wrote)."""
    return pty_spawn.answer_prompts(command, gtv_env(home), prompts, answers, timeout=30)


def sealed_bank(tmp_path):
    door, node = plain_bank(tmp_path)
    code, out = seal(door)
    assert code == 0, out
    return door, node


def visit_keys(maiden, password):
    return (b"Y  " + b"Y" + b"N" + b"5551234567\r" + maiden + b"\r" + password + b"\r" + b"Y" +
            b"N")


def deposit(door, node, maiden=b"van_dyke", password=b"secret"):
    code, out, _ = run_door_pipes(node, door, keys=visit_keys(maiden, password),
                                  env=door_env(door, node))
    assert code == 0 and b"safely in our Bank Vault" in out, out


def unlock(door, password=VAULT_PASSWORD, **env):
    g = Gtv(door, env=env)
    log_in(g, password)
    at_main_menu(g)
    return g


def append(g):
    g.send("a")
    g.wait_for("record(s) added...")
    text = g.text()
    g.send(" ")
    g.wait_gone("record(s) added...")
    return text


def quit_manager(g):
    g.send("q")
    assert g.wait_exit() == 0


def ends_refusing(g, named):
    """The error box naming the refusal, a key to close it, then the same
    on standard error as the manager ends; its exit code."""
    g.wait_for("Press any key to continue.", timeout=20)
    shown = g.text()
    g.send(" ")
    code = g.wait_exit(timeout=20)
    said = " ".join(g.raw.decode(errors="replace").split())
    assert named in said, (named, shown)
    return code


def snapshot(*dirs):
    found = {}
    for top in dirs:
        for root, _, names in os.walk(top):
            for name in names:
                path = os.path.join(root, name)
                with open(path, "rb") as f:
                    found[path] = f.read()
    return found


def forms_of(text):
    data = text.encode("cp437")
    forms = set()
    for variant in {data, data.upper(), data.lower(), data.title()}:
        for key in range(256):
            forms.add(bytes((b + key) % 256 for b in variant))
            forms.add(bytes(b ^ key for b in variant))
    return forms


def leaks(dirs, fields):
    """(file, field) for every deposit field that shows in any form in any
    file the door's user can read; the usage log names callers by their BBS
    name by design, so it is searched for the other fields only, and the
    BBS's drop files (its own copy of the caller's record) not at all."""
    found = []
    for path, data in snapshot(*dirs).items():
        for field, text in fields.items():
            if os.path.basename(path) in ("DORINFO1.DEF", "EXITINFO.BBS"):
                continue  # the BBS's own drop files, which hold its user record
            if os.path.basename(path) == "GTVDUSE.LOG" and field == "name":
                continue
            if any(form in data for form in forms_of(text)):
                found.append((path, field))
    return found


def test_sealing_a_bank_keeps_its_records_and_leaves_no_plain_file(tmp_path):
    door, node = plain_bank(tmp_path)
    deposit(door, node)  # waits in UPW.DAT: imported by the sealing
    code, out = seal(door)
    assert code == 0, out
    assert "1 waiting deposit(s) imported first" in out
    assert "callers should change their BBS passwords" in out
    names = sorted(os.listdir(door))
    for plain in ("GTV.DBF", "PNAME.IND", "PMAID.IND", "GTV.CFG", "UPW.DAT"):
        assert plain not in names
    assert (door / "GTV.VLT").stat().st_mode & 0o077 == 0
    assert (key_dir(door) / "VAULT.KEY").stat().st_mode & 0o077 == 0
    assert (key_dir(door) / "VAULT.KEY").stat().st_size == 292
    pub = vault_public_key_path(door)
    assert pub.stat().st_size == 60 and pub.stat().st_mode & 0o022 == 0
    assert leaks([door, node, pub.parent], {"maiden": "VAN DYKE", "password": "SECRET",
                                            "phone": "555-123-4567", "name": "John Doe"}) == []

    g = unlock(door)
    try:
        g.send("r")
        g.wait_for("User Name   : John Doe")
        g.wait_for("VAN DYKE")
    finally:
        g.close()


def test_door_deposits_are_imported_by_the_unlocked_manager_and_leak_nowhere(tmp_path):
    door, node = sealed_bank(tmp_path)
    deposit(door, node, maiden=b"o_hara", password=b"secret")
    assert not (door / "UPW.DAT").exists()
    assert (door / "UPW.SEA").stat().st_size == SEALED_SIZE
    fields = {"maiden": "O HARA", "password": "SECRET", "phone": "555-123-4567",
              "name": "John Doe"}
    readable = [door, node, vault_public_key_path(door).parent]
    assert leaks(readable, fields) == []
    g = unlock(door)
    try:
        assert "1 record(s) added..." in append(g)
        quit_manager(g)
    finally:
        g.close()
    assert not (door / "UPW.SEA").exists()
    assert leaks(readable, fields) == [], "nor after the import"
    g = unlock(door)
    try:
        g.send("r")
        g.wait_for("O HARA")
    finally:
        g.close()


def test_a_name_the_caller_types_stays_in_his_sealed_deposit(tmp_path):
    """The usage log is the BBS's group's to read: with the vault on it says
    that the caller changed the name, not what he typed."""
    door, node = sealed_bank(tmp_path)
    keys = (b"Y  " + b"N" + b"Carol Xanthippe\r" + b"N" + b"5551234567\r" + b"smith\r" +
            b"secret\r" + b"Y" + b"N")
    code, out, _ = run_door_pipes(node, door, keys=keys, env=door_env(door, node))
    assert code == 0 and b"safely in our Bank Vault" in out, out
    assert leaks([door, node], {"typed name": "Carol Xanthippe"}) == []
    assert "User changed name" in (door / "GTVDUSE.LOG").read_text(encoding="cp437")


def test_the_public_key_stays_readable_whatever_the_sysops_umask(tmp_path):
    """The door's user must read VAULT.PUB: the sysop's umask 077 (as the
    README asks for the manager) takes nothing from it."""
    door, node = plain_bank(tmp_path)
    code, out = seal(door, umask=0o077)
    assert code == 0, out
    assert vault_public_key_path(door).stat().st_mode & 0o777 == 0o644


def other_key_record(tmp_path):
    """A deposit sealed to a key that is not the vault's."""
    keys = tmp_path / "other"
    keys.mkdir(mode=0o700)
    subprocess.run([os.environ["VAULT_PROBE"], "keys", str(keys / "VAULT.PUB"),
                    str(keys / "SECRET")], check=True)
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    door, node = install(elsewhere, exit_info=exitinfo(password="secret"))
    (door / "GTV.VLT").write_bytes(b"stand-in")
    env = door_env(door, node, GTV_VAULT_PUB=str(keys / "VAULT.PUB"))
    code, _, _ = run_door_pipes(node, door, keys=visit_keys(b"foreign", b"secret"), env=env)
    assert code == 0
    return (door / "UPW.SEA").read_bytes()


def flip(record, at):
    changed = bytearray(record)
    changed[at] ^= 0x01
    return bytes(changed)


TAMPERED = [
    ("magic", lambda r, other: flip(r, 0)),
    ("version", lambda r, other: flip(r, 4)),
    ("key id", lambda r, other: flip(r, 10)),
    ("ephemeral key", lambda r, other: flip(r, 30)),
    ("tag", lambda r, other: flip(r, 60)),
    ("sealed bytes", lambda r, other: flip(r, 120)),
    ("last byte", lambda r, other: flip(r, SEALED_SIZE - 1)),
    ("sealed to another key", lambda r, other: other),
    ("another key's box under our key id", lambda r, other: r[:24] + other[24:]),
]


@pytest.mark.parametrize("sealed,shown,not_shown", [
    (False, "Append user data from UPW.DAT to database", "UPW.SEA"),
    (True, "Append user data from UPW.SEA to database", "UPW.DAT"),
], ids=["plain", "sealed"])
def test_the_append_help_names_the_file_the_deposits_wait_in(tmp_path, sealed, shown, not_shown):
    door, node = sealed_bank(tmp_path) if sealed else plain_bank(tmp_path)
    g = unlock(door, VAULT_PASSWORD if sealed else PLAIN_PASSWORD)
    try:
        g.wait_for(shown)
        assert not_shown not in g.text()
        quit_manager(g)
    finally:
        g.close()


def test_tampered_deposits_are_refused_counted_and_kept_the_rest_imported(tmp_path):
    door, node = sealed_bank(tmp_path)
    other = other_key_record(tmp_path)
    deposit(door, node, maiden=b"first")
    deposit(door, node, maiden=b"second")
    good = (door / "UPW.SEA").read_bytes()
    first, second = good[:SEALED_SIZE], good[SEALED_SIZE:]
    bad = [make(first, other) for _, make in TAMPERED]
    # A good one, every tampered one, the other good one, a record of zeros
    # (a power cut), a torn tail.
    (door / "UPW.SEA").write_bytes(first + b"".join(bad) + second + bytes(SEALED_SIZE) +
                                   second[:100])
    g = unlock(door)
    try:
        text = append(g)
        assert "2 record(s) added..." in text
        assert "%d deposit(s) refused: altered, or sealed to another key" % len(TAMPERED) in text
        quit_manager(g)
    finally:
        g.close()
    refused = (key_dir(door) / "REFUSED.SEA").read_bytes()
    assert refused == b"".join(bad), "kept as they came, in order"
    assert not (door / "UPW.SEA").exists()


def test_cron_import_moves_the_sealed_deposits_out_of_the_shared_directory(tmp_path):
    door, node = sealed_bank(tmp_path)
    deposit(door, node, maiden=b"cron")
    sealed = (door / "UPW.SEA").read_bytes()
    code, out, err = run_gtv(door, "--import")
    assert code == 0, err
    assert "1 sealed deposit(s) moved to" in out and "PENDING.SEA" in out
    assert not (door / "UPW.SEA").exists()
    assert (key_dir(door) / "PENDING.SEA").read_bytes() == sealed
    deposit(door, node, maiden=b"later")
    g = unlock(door)
    try:
        assert "2 record(s) added..." in append(g)
        quit_manager(g)
    finally:
        g.close()
    assert not (key_dir(door) / "PENDING.SEA").exists()
    code, out, err = run_gtv(door, "--check")
    assert code == 0, err
    assert "sealed table of generation" in out and "only with the access password" in out


# The manager reads UPW.SEA and PENDING.SEA this many records at a time.
PIECE = 4096
ZEROS = bytes(SEALED_SIZE)
PLAIN_DEPOSITS = [("ANNA BERG", "555 0000", "ADAMS", "ZEBRA", "01-02-24"),
                  ("CARL DIXON", "555 1111", "EVANS", "YACHT", "01-03-24")]
PLAIN_FIELDS = {"name": "ANNA BERG", "other name": "CARL DIXON", "maiden": "ADAMS",
                "other maiden": "EVANS", "password": "ZEBRA", "other password": "YACHT"}


def find_by_name(g, typed, shown):
    g.send("r")
    g.wait_for("User Name   :")
    g.send("f")
    g.wait_for("Maiden Name")
    g.send("u")
    g.wait_for("Enter User Name to find:")
    g.send(typed + ENTER)
    g.wait_for("User Name   : " + shown)


def test_cron_import_moves_no_records_of_zeros_and_seals_plain_deposits(tmp_path):
    """A group member's flood of zeros stays out of the sysop's directory,
    read a piece at a time; a plain UPW.DAT beside the sealed bank (an old
    door, a restored backup) is sealed on the way and erased, for the
    group can read it."""
    door, node = sealed_bank(tmp_path)
    deposit(door, node, maiden=b"cron")
    sealed = (door / "UPW.SEA").read_bytes()
    # Deposits on both sides of where two pieces meet, and a torn tail.
    (door / "UPW.SEA").write_bytes(sealed + ZEROS * (PIECE - 2) + sealed * 2 + ZEROS * 50 +
                                   sealed[:100])
    write_upw(door, PLAIN_DEPOSITS, tail=b"\x01" * 40)
    code, out, err = run_gtv(door, "--import")
    assert code == 0, err
    assert "3 sealed deposit(s) moved to" in out
    assert "2 plain deposit(s) of" in out and "UPW.DAT erased" in out
    assert "UPW.SEA ended in 100 byte(s)" in err and "UPW.DAT ended in 40 byte(s)" in err
    assert not (door / "UPW.SEA").exists() and not (door / "UPW.DAT").exists()
    pending = (key_dir(door) / "PENDING.SEA").read_bytes()
    assert pending[:3 * SEALED_SIZE] == sealed * 3, "no record of zeros moved"
    assert len(pending) == 5 * SEALED_SIZE
    assert leaks([door, key_dir(door)], PLAIN_FIELDS) == []
    g = unlock(door)
    try:
        text = append(g)
        assert "5 record(s) added..." in text and "refused" not in text
        find_by_name(g, "carl", "Carl Dixon")
    finally:
        g.close()
    assert not (key_dir(door) / "PENDING.SEA").exists()
    write_upw(door, PLAIN_DEPOSITS[:1])
    code, out, err = run_gtv(door, "--check")
    assert code == 0, err
    assert "UPW.DAT holds plain deposits beside the sealed bank" in err
    assert (door / "UPW.DAT").exists(), "--check changes nothing"


def test_the_append_takes_a_plain_upw_dat_beside_the_sealed_bank_into_it(tmp_path):
    door, node = sealed_bank(tmp_path)
    deposit(door, node, maiden=b"sealed")
    sealed = (door / "UPW.SEA").read_bytes()
    (door / "UPW.SEA").write_bytes(ZEROS * (PIECE - 1) + sealed * 2)
    write_upw(door, PLAIN_DEPOSITS, tail=b"\x01" * 40)
    g = unlock(door)
    try:
        text = append(g)
        assert "4 record(s) added..." in text and "2 of them from the plain UPW.DAT" in text
        find_by_name(g, "anna", "Anna Berg")
    finally:
        g.close()
    assert not (door / "UPW.SEA").exists() and not (door / "UPW.DAT").exists()
    assert leaks([door, key_dir(door)], PLAIN_FIELDS) == []


def test_the_append_says_so_when_a_door_holds_the_plain_upw_dat(tmp_path):
    door, node = sealed_bank(tmp_path)
    deposit(door, node)
    write_upw(door, PLAIN_DEPOSITS)
    plain = (door / "UPW.DAT").read_bytes()
    with open(door / "UPW.DAT", "rb") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        g = unlock(door, GTVD_LOCK_TIMEOUT="0")
        try:
            text = append(g)
        finally:
            g.close()
    assert "1 record(s) added..." in text
    assert "UPW.DAT could not be opened (error 162): its plain deposits wait" in text
    assert (door / "UPW.DAT").read_bytes() == plain


def foreign_public_key(tmp_path, door):
    keys = tmp_path / "other"
    keys.mkdir(mode=0o700)
    subprocess.run([os.environ["VAULT_PROBE"], "keys", str(keys / "VAULT.PUB"),
                    str(keys / "SECRET")], check=True)
    vault_public_key_path(door).write_bytes((keys / "VAULT.PUB").read_bytes())


def group_writable_public_key(tmp_path, door):
    vault_public_key_path(door).chmod(0o664)


@pytest.mark.parametrize("spoil, named", [
    (foreign_public_key, "is not the key"),
    (group_writable_public_key, "writable"),
])
def test_cron_seals_plain_deposits_only_to_the_vaults_own_trusted_key(tmp_path, spoil, named):
    door, node = sealed_bank(tmp_path)
    write_upw(door, PLAIN_DEPOSITS)
    plain = (door / "UPW.DAT").read_bytes()
    spoil(tmp_path, door)
    code, out, err = run_gtv(door, "--import")
    assert code != 0, out
    assert named in err and "UPW.DAT kept" in err
    assert (door / "UPW.DAT").read_bytes() == plain
    assert not (key_dir(door) / "PENDING.SEA").exists()


def test_a_move_stopped_by_a_full_disk_leaves_both_files_as_they_were(tmp_path):
    door, node = sealed_bank(tmp_path)
    deposit(door, node, maiden=b"first")
    code, _, err = run_gtv(door, "--import")
    assert code == 0, err
    pending = (key_dir(door) / "PENDING.SEA").read_bytes()
    deposit(door, node, maiden=b"second")
    waiting = (door / "UPW.SEA").read_bytes() * 20
    (door / "UPW.SEA").write_bytes(waiting)
    room = len(pending) + SEALED_SIZE * 5 // 2  # two and a half of the twenty

    def full_disk():
        resource.setrlimit(resource.RLIMIT_FSIZE, (room, room))

    proc = subprocess.run([os.environ["GTV"], "--import"], env=gtv_env(door), capture_output=True,
                          timeout=60, stdin=subprocess.DEVNULL, preexec_fn=full_disk)
    assert proc.returncode != 0, proc.stdout
    assert b"nothing moved, UPW.SEA kept" in proc.stderr
    assert (key_dir(door) / "PENDING.SEA").read_bytes() == pending
    assert (door / "UPW.SEA").read_bytes() == waiting
    code, out, err = run_gtv(door, "--import")
    assert code == 0 and "20 sealed deposit(s) moved" in out, err
    assert (key_dir(door) / "PENDING.SEA").read_bytes() == pending + waiting


def altered_key_file(door):
    key = bytearray((key_dir(door) / "VAULT.KEY").read_bytes())
    key[100] ^= 0x01  # inside what the password's key opens
    (key_dir(door) / "VAULT.KEY").write_bytes(bytes(key))


@pytest.mark.parametrize("spoil, typed", [
    (lambda door: None, "Correct-Horse-8"),
    (altered_key_file, VAULT_PASSWORD),
], ids=["a wrong password", "the right one on an altered VAULT.KEY"])
def test_a_password_that_does_not_open_is_refused_three_times_and_nothing_is_written(
        tmp_path, spoil, typed):
    door, node = sealed_bank(tmp_path)
    spoil(door)
    before = snapshot(door, key_dir(door))
    g = Gtv(door)
    try:
        for _ in range(3):
            log_in(g, typed)
            g.pump(1.5)  # Argon2id's time, whole for a wrong password
        g.wait_for("You're outta here!", timeout=20)
        g.send(" ")
        assert g.wait_exit(timeout=20) == 0
        assert "Incorrect Password, Access Denied!" in g.text()
        # Neither can be told from the other: the sysop is told both (the
        # line wraps where the terminal's width ends it).
        note = ("VAULT.KEY opened with none of the passwords typed: each was wrong, or the file "
                "was altered (gtv --recover-vault opens the vault with the recovery key)")
        assert "".join(note.split()) in "".join(g.text().split())
    finally:
        g.close()
    assert snapshot(door, key_dir(door)) == before


def lowered_parameters(door):
    key = bytearray((key_dir(door) / "VAULT.KEY").read_bytes())
    key[16:24] = (1).to_bytes(8, "little")
    (key_dir(door) / "VAULT.KEY").write_bytes(bytes(key))


def altered_table(door):
    table = bytearray((door / "GTV.VLT").read_bytes())
    table[100] ^= 0x20
    (door / "GTV.VLT").write_bytes(bytes(table))


def foreign_table(door):
    table = bytearray((door / "GTV.VLT").read_bytes())
    table[15] ^= 0x01  # its key id
    (door / "GTV.VLT").write_bytes(bytes(table))


def later_version_table(door):
    table = bytearray((door / "GTV.VLT").read_bytes())
    table[10] = 1  # the high half of its version
    (door / "GTV.VLT").write_bytes(bytes(table))


REFUSED_FILES = [
    ("GTV.VLT of a later version", later_version_table,
     "GTV.VLT has version 65537, this program knows version 1", True),
    ("VAULT.KEY with lowered Argon2id", lowered_parameters,
     "1 pass(es) and 256 MiB, below the 3 passes and 256 MiB", False),
    ("GTV.VLT altered", altered_table, "GTV.VLT was altered or damaged", True),
    ("GTV.VLT of another vault", foreign_table, "another vault", True),
    ("VAULT.KEY missing", lambda door: (key_dir(door) / "VAULT.KEY").unlink(), "VAULT.KEY", False),
    ("GTV.VLT deleted", lambda door: (door / "GTV.VLT").unlink(),
     "GTV.VLT is missing, and", False),
    ("key directory writable by group", lambda door: os.chmod(key_dir(door), 0o770),
     "is writable by group or others", False),
]


@pytest.mark.parametrize("what,spoil,named,asks", REFUSED_FILES, ids=[r[0] for r in REFUSED_FILES])
def test_a_spoilt_vault_file_is_refused_by_name_and_never_replaced(tmp_path, what, spoil, named,
                                                                   asks):
    door, node = sealed_bank(tmp_path)
    spoil(door)
    before = snapshot(door, key_dir(door))
    g = Gtv(door)
    try:
        if asks:
            log_in(g, VAULT_PASSWORD)
        code = ends_refusing(g, named)
    finally:
        g.close()
    assert code not in (0, None)
    assert snapshot(door, key_dir(door)) == before, "nothing written, no new vault offered"
    assert "Set Access Password" not in g.text()


def test_an_older_gtv_vlt_is_named_a_rollback_before_anything_is_written(tmp_path):
    door, node = sealed_bank(tmp_path)
    old = (door / "GTV.VLT").read_bytes()
    deposit(door, node)
    g = unlock(door)
    try:
        append(g)
        quit_manager(g)
    finally:
        g.close()
    (door / "GTV.VLT").write_bytes(old)
    before = snapshot(door, key_dir(door))
    g = Gtv(door)
    try:
        log_in(g, VAULT_PASSWORD)
        g.wait_for("older than VAULT.KEY")
        g.wait_for("rolled-back")
        g.send(ENTER)  # No, the first button
        code = ends_refusing(g, "a restored or rolled-back copy; nothing was written")
    finally:
        g.close()
    assert code == 5
    assert snapshot(door, key_dir(door)) == before


def open_password_form(g):
    g.send("c")
    g.wait_for("Set your PID, Personal ID password for access")
    g.send("a")
    g.wait_for("Set Access Password")


def test_a_new_password_is_typed_twice_and_rewraps_vault_key_only(tmp_path):
    door, node = sealed_bank(tmp_path)
    table = (door / "GTV.VLT").read_bytes()
    key = (key_dir(door) / "VAULT.KEY").read_bytes()
    g = unlock(door)
    try:
        # Each of these changes nothing and says why (Escape says nothing).
        for first, again, said in [("too short", None, "Minimum 12 characters, No Update!"),
                                   ("Battery-Staple1", "Battery-Staple2",
                                    "Passwords differ, No Update!"),
                                   ("Battery-Staple1", ESC, None)]:
            open_password_form(g)
            g.send(first + ENTER)
            if again is not None:
                g.wait_for("Re-enter:")
                g.send(again if again == ESC else again + ENTER)
            if said is not None:
                g.wait_for(said)
                g.wait_gone(said)
            g.wait_gone("Set Access Password")
            assert (key_dir(door) / "VAULT.KEY").read_bytes() == key, (first, again)
        open_password_form(g)
        g.send("Battery-Staple1" + ENTER)
        g.wait_for("Re-enter:")
        g.send("Battery-Staple1" + ENTER)
        g.wait_gone("Updating Configuration File....", timeout=15)
        quit_manager(g)
    finally:
        g.close()
    assert (door / "GTV.VLT").read_bytes() == table, "the table untouched"
    assert (key_dir(door) / "VAULT.KEY").read_bytes() != key
    g = unlock(door, "Battery-Staple1")
    try:
        quit_manager(g)
    finally:
        g.close()


def unseal(home, answers=(VAULT_PASSWORD, "plainpass", "plainpass")):
    return answer_prompts(home, [os.environ["GTV"], "--unseal-bank"],
                          ["The vault's access password: ", "plain bank's access password",
                           "The same again: "], answers)


def test_unsealing_brings_the_plain_bank_back_with_every_record(tmp_path):
    door, node = sealed_bank(tmp_path)
    deposit(door, node, maiden=b"waiting")  # sealed, taken in by the unsealing
    code, out = unseal(door)
    assert code == 0, out
    assert "1 waiting sealed deposit(s) imported first" in out
    assert not (door / "GTV.VLT").exists() and not (door / "UPW.SEA").exists()
    assert not vault_public_key_path(door).exists(), "the door seals no more"
    assert not (key_dir(door) / "VAULT.KEY").exists()
    for plain in ("GTV.DBF", "PNAME.IND", "PMAID.IND", "GTV.CFG"):
        assert (door / plain).exists(), plain
    assert (door / "GTV.CFG").read_bytes()[:4] == check_value("plainpass").to_bytes(4, "little")
    deposit(door, node, maiden=b"plain")
    assert (door / "UPW.DAT").stat().st_size == 96
    g = Gtv(door)
    try:
        log_in(g, "plainpass")
        at_main_menu(g)
        assert "1 record(s) added..." in append(g)
        g.send("r")
        g.wait_for("User Name   : John Doe")
    finally:
        g.close()


def test_a_vault_backup_restored_over_a_bank_unsealed_since_removes_nothing(tmp_path):
    """The sysop restores last week's vault files over a bank he unsealed
    since: the plain table, which holds a deposit the old vault lacks, is
    not taken for what a cut sealing left behind."""
    door, node = sealed_bank(tmp_path)
    keys, public = key_dir(door), vault_public_key_path(door)
    backup = {path: path.read_bytes() for path in
              (door / "GTV.VLT", keys / "VAULT.KEY", keys / "VAULT.REC", public)}
    deposit(door, node, maiden=b"waiting")
    code, out = unseal(door)
    assert code == 0, out
    for path, data in backup.items():
        path.write_bytes(data)
    plain = {name: (door / name).read_bytes() for name in ("GTV.DBF", "PNAME.IND", "PMAID.IND")}
    g = Gtv(door)
    try:
        log_in(g, VAULT_PASSWORD)
        assert ends_refusing(g, "not the table it sealed") == 5
    finally:
        g.close()
    assert {name: (door / name).read_bytes() for name in plain} == plain, "nothing removed"


def test_unsealing_with_a_wrong_password_changes_nothing(tmp_path):
    door, node = sealed_bank(tmp_path)
    before = snapshot(door, key_dir(door), vault_public_key_path(door).parent)
    child = pexpect.spawn(os.environ["GTV"], ["--unseal-bank"], env=gtv_env(door),
                          dimensions=(25, 80), timeout=30)
    for _ in range(3):
        child.expect_exact("The vault's access password: ")
        child.sendline("Correct-Horse-8")
    child.expect(pexpect.EOF)
    child.close()
    assert child.exitstatus == 1
    assert snapshot(door, key_dir(door), vault_public_key_path(door).parent) == before


def recovery_key_of(out):
    found = re.search(r"((?:[0-9A-Z*~$=]{5} ){12}[0-9A-Z*~$=]{5})", out)
    assert found, out
    return found.group(1)


def recover(home, answers):
    child = pexpect.spawn(os.environ["GTV"], ["--recover-vault"], env=gtv_env(home),
                          dimensions=(25, 80), timeout=30)
    said = []
    for prompt, answer in answers:
        child.expect_exact(prompt)
        said.append(child.before.decode(errors="replace"))
        child.sendline(answer)
    child.expect(pexpect.EOF)
    said.append(child.before.decode(errors="replace"))
    child.close()
    return child.exitstatus, "".join(said)


RECOVERY_SYMBOLS = "0123456789ABCDEFGHJKMNPQRSTVWXYZ*~$=U"


def with_symbol(key, group, at, value, recheck=False):
    """The recovery key with symbol `at` of `group` (both from 0) set to
    `value`, and, when `recheck`, the group's check symbol made to fit."""
    groups = key.split(" ")
    symbols = list(groups[group])
    symbols[at] = RECOVERY_SYMBOLS[value]
    if recheck:
        number = 0
        for s in symbols[:4]:
            number = number * 32 + RECOVERY_SYMBOLS.index(s)
        symbols[4] = RECOVERY_SYMBOLS[number % 37]
    groups[group] = "".join(symbols)
    return " ".join(groups)


def test_the_recovery_key_sets_a_new_password_and_a_mistyped_group_is_named(tmp_path):
    door, node = plain_bank(tmp_path)
    code, out = seal(door)
    assert code == 0, out
    key = recovery_key_of(out)
    assert "shown this once and written nowhere" in out
    for path, data in snapshot(door, key_dir(door), vault_public_key_path(door).parent).items():
        assert key.encode() not in data and key.replace(" ", "").encode() not in data, path
    table = (door / "GTV.VLT").read_bytes()
    last = RECOVERY_SYMBOLS.index(key[-2])  # the last group's last data symbol
    first = RECOVERY_SYMBOLS.index(key[0])
    # Keys that differ from the one shown, each refused with its reason.
    refused = [
        ("one symbol of the seventh group changed",
         with_symbol(key, 6, 1, 1 if key[6 * 6 + 1] != "1" else 2),
         "Group 7 of the recovery key is mistyped."),
        ("the last group's spare bits set, its check made to fit",
         with_symbol(key, 12, 3, last ^ 1, recheck=True),
         "Group 13 of the recovery key is mistyped."),
        ("another key whose checks all fit",
         with_symbol(key, 0, 0, first ^ 16, recheck=True),
         "VAULT.REC is not opened by this key"),
    ]
    code, said = recover(door, [("The recovery key (13 groups): ", typed)
                                for _, typed, _ in refused])
    assert code != 0, said
    for what, _, reason in refused:
        assert reason in said, what
    assert "VAULT.KEY" not in said, "the recovery copy is VAULT.REC"
    assert "The vault was not recovered." in said
    code, said = recover(door, [("The recovery key (13 groups): ", key.lower()),
                                ("new access password", "Battery-Staple1"),
                                ("The same again: ", "Battery-Staple1")])
    assert code == 0, said
    assert (door / "GTV.VLT").read_bytes() == table, "the table untouched"
    g = unlock(door, "Battery-Staple1")
    try:
        quit_manager(g)  # no rollback asked about
    finally:
        g.close()


def test_rotation_keeps_waiting_deposits_importable_and_seals_anew(tmp_path):
    door, node = sealed_bank(tmp_path)
    old_pub = vault_public_key_path(door).read_bytes()
    deposit(door, node, maiden=b"before")  # sealed to the old key, waiting
    child = pexpect.spawn(os.environ["GTV"], ["--rotate-vault-key"], env=gtv_env(door),
                          dimensions=(25, 80), timeout=30)
    child.expect_exact("The vault's access password: ")
    child.sendline(VAULT_PASSWORD)
    child.expect(pexpect.EOF)
    out = child.before.decode(errors="replace")
    child.close()
    assert child.exitstatus == 0, out
    new_pub = vault_public_key_path(door).read_bytes()
    assert new_pub[44:60] != old_pub[44:60], "a new key id"
    assert (door / "GTV.VLT").read_bytes()[12:28] == new_pub[44:60], "the table under the new key"
    deposit(door, node, maiden=b"after")  # sealed to the new key
    sealed = (door / "UPW.SEA").read_bytes()
    assert sealed[8:24] == old_pub[44:60] and sealed[SEALED_SIZE + 8:SEALED_SIZE + 24] == \
        new_pub[44:60]
    g = unlock(door)
    try:
        assert "2 record(s) added..." in append(g)
        text = g.text()
        assert "refused" not in text
        quit_manager(g)
    finally:
        g.close()


def test_find_flag_and_clean_work_on_the_sealed_table(tmp_path):
    """The table code runs unchanged on the images in memory: Find by name,
    a flag and a Clean (pack) each reach GTV.VLT, sealed anew, and no plain
    table ever appears beside it."""
    door, node = sealed_bank(tmp_path)
    (node / "DORINFO1.DEF").write_bytes(dorinfo(first="MARY", last="ADAMS"))
    (node / "EXITINFO.BBS").write_bytes(exitinfo(name="MARY ADAMS", password="hush1"))
    deposit(door, node, maiden=b"baker", password=b"hush1")
    (node / "DORINFO1.DEF").write_bytes(dorinfo(first="BOB", last="BROWN"))
    (node / "EXITINFO.BBS").write_bytes(exitinfo(name="BOB BROWN", password="hush2"))
    deposit(door, node, maiden=b"adler", password=b"hush2")
    g = unlock(door)
    try:
        assert "2 record(s) added..." in append(g)
        sealed = (door / "GTV.VLT").read_bytes()
        find_by_name(g, "bob", "Bob Brown")
        g.send("d")
        g.wait_for("DELETED")
        g.send("c")
        g.wait_for("Remove all records marked as deleted?")
        g.send("y")
        g.wait_gone("Remove all records marked as deleted?")
        g.wait_for("/  1")
        assert (door / "GTV.VLT").read_bytes() != sealed, "sealed anew"
        for plain in ("GTV.DBF", "PNAME.IND", "PMAID.IND", "GTV.$DB", "PNAME.$IX"):
            assert not (door / plain).exists(), plain
    finally:
        g.close()
    g = unlock(door)
    try:
        g.send("r")
        g.wait_for("User Name   : Mary Adams")
        assert "Bob Brown" not in g.text()
    finally:
        g.close()


def test_a_caught_signal_seals_what_was_changed(tmp_path):
    """SIGTERM ends the manager in order: its table is closed, and so the
    flag set just before reaches GTV.VLT."""
    door, node = sealed_bank(tmp_path)
    deposit(door, node)
    g = unlock(door)
    try:
        append(g)
        g.send("r")
        g.wait_for("User Name   : John Doe")
        g.send("d")
        g.wait_for("DELETED")
        g.child.kill(signal.SIGTERM)
        assert g.wait_exit(timeout=20) == 128 + signal.SIGTERM
    finally:
        g.close()
    g = unlock(door)
    try:
        g.send("r")
        g.wait_for("DELETED")
    finally:
        g.close()


def test_a_second_manager_on_a_sealed_bank_is_told_the_table_is_in_use(tmp_path):
    door, node = sealed_bank(tmp_path)
    g = unlock(door)
    try:
        for command in ("--import", "--check"):
            rc, out, err = run_gtv(door, command)
            assert (rc, out) == (214, "")
            assert "GTV.VLT is already in use. (error 214)" in err, err
        quit_manager(g)
    finally:
        g.close()
