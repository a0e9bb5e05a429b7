"""The door with the sealed vault on: deposits sealed to the vault's public
key into UPW.SEA, readable by no one who holds only the door's files; a
public key that someone else could have changed makes the door keep
nothing and say why."""
import os
import select
import shutil
import subprocess
import time

import pytest

from door_fixtures import (door_env, exitinfo, install, run_door_pipes, usage_log_lines,
                           vault_public_key_path)

SEALED_SIZE = 204
NAME, VOICE, MAIDEN, PASSWORD = "John Doe", "555-123-4567", "VAN_DYKE", "Gr8_Secret"


def visit_keys(maiden=MAIDEN, password=PASSWORD):
    """Y to the question, a key after the caution notice and after the
    greeting; name confirmed, a domestic phone, the maiden name, the
    password, Y to store it, no note to the sysop."""
    return (b"Y  " + b"Y" + b"N" + b"5551234567\r" + maiden.encode() + b"\r" +
            password.encode() + b"\r" + b"Y" + b"N")


def make_vault(door):
    """A vault as the sysop sets it up: the key pair (the secret one kept
    in the test's own directory), the public key where only its owner can
    write, GTV.VLT in the program directory."""
    keys = vault_public_key_path(door).parent
    keys.mkdir(mode=0o700)
    secret = door.parent / "SECRET.KEY"
    subprocess.run([os.environ["VAULT_PROBE"], "keys", str(keys / "VAULT.PUB"), str(secret)],
                   check=True)
    os.chmod(keys / "VAULT.PUB", 0o644)
    os.chmod(keys, 0o755)
    (door / "GTV.VLT").write_bytes(b"sealed table stands in")
    os.chmod(door / "GTV.VLT", 0o600)
    return keys / "VAULT.PUB", secret


def open_sealed(secret, path):
    out = subprocess.run([os.environ["VAULT_PROBE"], "open", str(secret), str(path)],
                         check=True, capture_output=True).stdout.decode("cp437")
    return [line.split("|") for line in out.splitlines()]


def forms_of(text):
    """A deposit field in every form a reader might try: as typed, in
    capitals, and under each of the 256 one-byte scrambles, added and
    xored."""
    data = text.encode("cp437")
    forms = set()
    for variant in (data, data.upper(), data.replace(b"_", b" "), data.upper().replace(b"_", b" ")):
        for key in range(256):
            forms.add(bytes((b + key) % 256 for b in variant))
            forms.add(bytes(b ^ key for b in variant))
    return forms


def files_under(*dirs):
    for top in dirs:
        for root, _, names in os.walk(top):
            for name in names:
                path = os.path.join(root, name)
                if os.path.isfile(path) and not os.path.islink(path):
                    yield path


def leaks(dirs, skip=()):
    """Every (file, field) where a field of the deposit shows in any form.
    The caller's BBS name, which the BBS's own files hold anyway, is in the
    usage log by design ("John Doe Entered the Bank"): the log is searched
    for the other fields only."""
    found = []
    fields = {"name": NAME, "phone": VOICE, "maiden": MAIDEN, "password": PASSWORD,
              "last name": "DOE"}
    for path in files_under(*dirs):
        if os.path.basename(path) in skip:
            continue
        with open(path, "rb") as f:
            data = f.read()
        for field, text in fields.items():
            if os.path.basename(path) == "GTVDUSE.LOG" and "name" in field:
                continue
            if any(form in data for form in forms_of(text)):
                found.append((path, field))
    return found


def test_a_deposit_is_sealed_into_upw_sea_and_shows_in_no_form_anywhere(tmp_path):
    door, node = install(tmp_path, exit_info=exitinfo(password=PASSWORD))
    pub, secret = make_vault(door)
    code, out, _ = run_door_pipes(node, door, keys=visit_keys())
    assert code == 0
    assert b"Your information is safely in our Bank Vault!" in out
    assert not (door / "UPW.DAT").exists(), "nothing scrambled beside the vault"
    sealed = (door / "UPW.SEA").read_bytes()
    assert len(sealed) == SEALED_SIZE
    assert sealed[0:4] == b"GTVS" and sealed[4] == 1 and sealed[5:8] == bytes(3)
    assert sealed[8:24] == pub.read_bytes()[44:60], "named by the vault's key id"
    assert (door / "UPW.SEA").stat().st_mode & 0o007 == 0, "no access for others"
    # The door's user reads everything it can reach: the program directory,
    # the node directory, the public key's directory.
    assert leaks([door, node, pub.parent], skip=("DORINFO1.DEF", "EXITINFO.BBS")) == []
    # Name and BBS name come from the drop files, which are the BBS's; the
    # sysop's secret key opens the deposit whole.
    [[state, name, voice, maiden, password, date, bbs_name]] = open_sealed(secret, door / "UPW.SEA")
    assert (state, name, voice, maiden, password) == ("opened", NAME, VOICE, "VAN DYKE", PASSWORD.upper())
    assert len(date) == 8 and date[2] == "-" and bbs_name == NAME
    assert any("successful Bank Deposit" in line for line in usage_log_lines(door))


@pytest.mark.parametrize("tail", [0, 1, SEALED_SIZE - 1])
def test_deposits_are_appended_after_the_last_whole_record(tmp_path, tail):
    door, node = install(tmp_path, exit_info=exitinfo(password=PASSWORD))
    _, secret = make_vault(door)
    assert run_door_pipes(node, door, keys=visit_keys())[0] == 0
    first = (door / "UPW.SEA").read_bytes()
    # A torn piece of a record a power cut left: the next one starts over it.
    (door / "UPW.SEA").write_bytes(first + b"\xAA" * tail)
    assert run_door_pipes(node, door, keys=visit_keys(maiden="ADAMS"))[0] == 0
    data = (door / "UPW.SEA").read_bytes()
    assert len(data) == 2 * SEALED_SIZE and data[:SEALED_SIZE] == first
    assert [r[0] + r[3] for r in open_sealed(secret, door / "UPW.SEA")] == [
        "openedVAN DYKE", "openedADAMS"]


def refused_vault(setup):
    def prepare(door):
        pub, _ = make_vault(door)
        setup(door, pub)
    return prepare


REFUSALS = [
    ("public key writable by group",
     lambda door, pub: os.chmod(pub, 0o664), "writable by group or others"),
    ("public key writable by others",
     lambda door, pub: os.chmod(pub, 0o646), "writable by group or others"),
    ("its directory writable by group",
     lambda door, pub: os.chmod(pub.parent, 0o775), "writable by group or others"),
    ("a link in its place",
     lambda door, pub: (os.rename(pub, pub.parent / "REAL.PUB"), os.symlink("REAL.PUB", pub)),
     "is a link"),
    ("missing", lambda door, pub: os.unlink(pub), "No such file"),
    ("damaged", lambda door, pub: pub.write_bytes(pub.read_bytes()[:-1]), "59 bytes"),
    ("not a vault key", lambda door, pub: pub.write_bytes(bytes(60)), "no vault key"),
]


@pytest.mark.parametrize("what,setup,reason", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_a_public_key_that_cannot_be_trusted_seals_nothing_and_says_why(tmp_path, what, setup,
                                                                        reason):
    door, node = install(tmp_path, exit_info=exitinfo(password=PASSWORD))
    pub, _ = make_vault(door)
    setup(door, pub)
    code, out, _ = run_door_pipes(node, door, keys=visit_keys())
    assert code == 0
    assert b"Error accessing Data File!" in out
    assert b"safely in our Bank Vault" not in out
    assert not (door / "UPW.SEA").exists() and not (door / "UPW.DAT").exists()
    log = (door / "GTVD01.LOG").read_bytes().decode("cp437")
    assert "Vault: " in log and reason in log and "the deposit was not kept" in log
    assert PASSWORD.upper() not in log.upper()
    assert any("ERROR! Unable to access UPW.SEA" in line for line in usage_log_lines(door))


@pytest.mark.parametrize("owner", ["root", "the sysop"])
def test_removing_gtv_vlt_does_not_turn_the_door_back_to_scrambling(tmp_path, owner):
    """A member of the BBS's group may delete GTV.VLT from the shared
    directory; the public key, kept where he cannot write, still says the
    vault is on. The door goes on sealing to root's key; a key of anyone
    else it cannot tell from the sysop's without GTV.VLT, and refuses.
    Never a plain deposit."""
    door, node = install(tmp_path, exit_info=exitinfo(password=PASSWORD))
    pub, secret = make_vault(door)
    if owner == "root" and os.geteuid() != 0:
        pytest.skip("a public key owned by root takes root to make")
    if owner == "the sysop" and os.geteuid() == 0:
        os.chown(pub, 65534, -1)  # not root: who else owns it, the door cannot check
    (door / "GTV.VLT").unlink()
    code, out, _ = run_door_pipes(node, door, keys=visit_keys())
    assert code == 0
    assert not (door / "UPW.DAT").exists()
    if owner == "root":
        assert b"Your information is safely in our Bank Vault!" in out
        [[state, *_]] = open_sealed(secret, door / "UPW.SEA")
        assert state == "opened"
    else:
        assert b"Error accessing Data File!" in out
        assert not (door / "UPW.SEA").exists()
        log = (door / "GTVD01.LOG").read_bytes().decode("cp437")
        assert "GTV.VLT, whose owner is the sysop, is missing" in log, log


def test_without_the_vault_the_door_writes_upw_dat_as_ever(tmp_path):
    door, node = install(tmp_path, exit_info=exitinfo(password=PASSWORD))
    env = door_env(door, node)
    assert not vault_public_key_path(door).exists()
    assert run_door_pipes(node, door, keys=visit_keys(), env=env)[0] == 0
    assert (door / "UPW.DAT").stat().st_size == 96
    assert not (door / "UPW.SEA").exists()


def typed_in_writes(keys, together):
    """The visit's keys as the line delivers them: one a write, or from the
    password on `together` of them in one write (a pasted line, a client
    that sends line by line, keys typed ahead on a slow line)."""
    at = keys.index(PASSWORD.encode())
    return ([bytes([k]) for k in keys[:at]] + [keys[at:at + together]] +
            [bytes([k]) for k in keys[at + together:]])


# How many keys from the password on arrive in one read.
DELIVERIES = [("key by key", 1), ("the password and Enter in one read", len(PASSWORD) + 1),
              ("the password and the answer after it in one read", len(PASSWORD) + 2)]


@pytest.mark.parametrize("together", [d[1] for d in DELIVERIES], ids=[d[0] for d in DELIVERIES])
def test_a_core_of_the_door_after_sealing_holds_no_copy_of_the_password(tmp_path, together):
    """Root takes a core of the door while it pauses after telling the
    caller his deposit is safe: the password he typed, however the line
    delivered it, is in it in no form."""
    gcore = shutil.which("gcore")
    if os.geteuid() != 0 or gcore is None:
        pytest.skip("needs root and gdb's gcore to take a core of the door, which is not dumpable")
    if os.environ.get("GTV_SANITIZED") == "1":
        pytest.skip("the sanitizers' shadow memory makes a core too big to read")
    door, node = install(tmp_path, exit_info=exitinfo(password=PASSWORD))
    make_vault(door)
    env = door_env(door, node, GTVD_WAIT_SCALE="1")  # the pause after the deposit, as a caller has it
    door_process = subprocess.Popen([os.environ["GTVD"], "/S"], cwd=node, env=env,
                                    stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    said = b""

    def read_for(seconds):
        nonlocal said
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            ready, _, _ = select.select([door_process.stdout], [], [], 0.02)
            if ready:
                said += os.read(door_process.stdout.fileno(), 65536)

    try:
        for piece in typed_in_writes(visit_keys()[:-1], together):  # all but the note's answer
            door_process.stdin.write(piece)
            door_process.stdin.flush()
            read_for(0.1)
        deadline = time.monotonic() + 20
        while b"safely in our Bank Vault" not in said and time.monotonic() < deadline:
            read_for(0.1)
        assert b"safely in our Bank Vault" in said, "the door said the deposit was kept"
        core = tmp_path / "core"
        taken = subprocess.run([gcore, "-o", str(core), str(door_process.pid)],
                               capture_output=True, timeout=60)
        assert taken.returncode == 0, taken.stderr
    finally:
        door_process.kill()
        door_process.wait()
    [dump] = list(tmp_path.glob("core*"))
    data = dump.read_bytes()
    found = [form for form in forms_of(PASSWORD) if len(form) == len(PASSWORD) and form in data]
    assert found == [], "the password is in the core"
