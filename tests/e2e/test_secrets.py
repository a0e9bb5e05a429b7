"""Where the passwords go: a caller deposits his (after one wrong try) with
the kit's debug log on, the sysop sets his access password on a first
start, imports, packs, rebuilds and changes the password, everything run
under umask 000. The files holding secrets give others no access, and no
password, typed or stored, plain or scrambled, is in any other file the
programs wrote."""
import os
import stat
import subprocess

import pytest

from door_fixtures import dorinfo, door_env, exitinfo, gtvd, install
from hudson_fixture import write_base
from manager_session import (DEPOSIT_KEY, ENTER, TABLE_KEY, Gtv, at_main_menu, find_file,
                             set_first_password)

CALLER_PASSWORD = "Qx7Zebra"
WRONG_PASSWORD = "Wv9Yak"
ACCESS_PASSWORD = "Kp4Walrus"
NEW_ACCESS_PASSWORD = "Jm2Heron"
MANAGER_FILES = ("GTV.DBF", "PNAME.IND", "PMAID.IND", "GTV.CFG")


@pytest.fixture
def no_umask():
    old = os.umask(0)
    yield
    os.umask(old)


def forms(password):
    """The password as typed and as the programs may store it: in any case,
    scrambled for UPW.DAT and for the table."""
    out = set()
    for text in {password, password.upper(), password.lower()}:
        data = text.encode("cp437")
        out.add(data)
        out.add(bytes((b + DEPOSIT_KEY) % 256 for b in data))
        out.add(bytes(b ^ TABLE_KEY for b in data))
        out.add(data[:1] + bytes(b ^ TABLE_KEY for b in data[1:]))
    return out


def deposit_with_debug_log(tmp_path):
    msg_dir = tmp_path / "msgbase"
    write_base(msg_dir)
    door, node = install(tmp_path, cfg=f"BOARD=1\r\nMSGPATH={msg_dir}/\r\n",
                         drop=dorinfo(graphics="1"), exit_info=exitinfo(password=CALLER_PASSWORD))
    form = b"Y" + b"N" + b"5551234567\r" + b"smith\r"
    keys = (b"Y" + b" " + b" " + form + WRONG_PASSWORD.encode() + b"\r" + b" " + form
            + CALLER_PASSWORD.encode() + b"\r" + b"Y" + b"Y" + b"my password is safe?\r\r" + b"Y")
    proc = subprocess.run([gtvd(), "/S", "/D"], cwd=node, input=keys, capture_output=True, timeout=30,
                          env=door_env(door, node))
    assert proc.returncode == 0
    assert (door / "UPW.DAT").stat().st_size == 96
    return door, node, msg_dir


def sysop_session(home):
    g = Gtv(home)
    try:
        set_first_password(g, ACCESS_PASSWORD)
        at_main_menu(g)
        g.send("a")
        g.wait_for("1 record(s) added...")
        g.send(" ")
        g.wait_gone("record(s) added...")
        g.send("r")  # flag the deposit, pack it away: the table is written anew
        g.wait_for("User Name   :")
        g.send("d")
        g.wait_for("DELETED")
        g.send("c")
        g.wait_for("Remove all records marked as deleted?")
        g.send("y")
        g.wait_for("/  0")
        g.send("q")
        g.wait_for("Grandtusk Password Bank")
        g.send("u")
        g.wait_for("Rebuilds all index files")
        g.send("r")
        g.wait_for("Rebuilding Index Files, One moment....")
        g.wait_gone("Rebuilding Index Files")
        g.send("c")
        g.wait_for("Set your PID, Personal ID password for access")
        g.send("a")
        set_first_password(g, NEW_ACCESS_PASSWORD)
        g.wait_gone("Updating Configuration File....")
        g.send("q")
        assert g.wait_exit() == 0
    finally:
        g.close()


def test_secret_files_are_private_and_no_password_is_written_elsewhere(tmp_path, no_umask):
    door, node, msg_dir = deposit_with_debug_log(tmp_path)
    # UPW.DAT, and the debug log, which holds the maiden name as typed.
    for name in ("UPW.DAT", "DEBUG01.JPD"):
        assert stat.S_IMODE((door / name).stat().st_mode) & 0o007 == 0, name
    assert b"SMITH" in (door / "DEBUG01.JPD").read_bytes()
    upw = (door / "UPW.DAT").read_bytes()
    assert bytes((b + DEPOSIT_KEY) % 256 for b in CALLER_PASSWORD.upper().encode()) in upw

    sysop_session(door)
    for name in MANAGER_FILES:
        path = find_file(door, name)
        assert path is not None, name
        assert stat.S_IMODE(os.stat(path).st_mode) & 0o007 == 0, f"{name} is open to others"

    secrets = forms(CALLER_PASSWORD) | forms(WRONG_PASSWORD) | forms(ACCESS_PASSWORD) | \
        forms(NEW_ACCESS_PASSWORD)
    written = [os.path.join(d, f) for where in (door, node, msg_dir)
               for d, _, files in os.walk(where) for f in files]
    assert any(p.endswith("DEBUG01.JPD") for p in written) and any(p.endswith("GTVDUSE.LOG") for p in written)
    for path in written:
        if os.path.basename(path).upper() in ("UPW.DAT", "GTV.DBF", "EXITINFO.BBS"):
            continue  # the deposit's own stores (empty after the pack), the BBS's file
        data = open(path, "rb").read()
        found = [s for s in secrets if s in data]
        assert found == [], f"{path} holds {found}"
    table = open(find_file(door, "GTV.DBF"), "rb").read()
    assert not any(s in table for s in forms(CALLER_PASSWORD)), "packed away"


def test_secret_files_left_open_to_others_are_closed_by_the_next_run(tmp_path, no_umask):
    """Files copied in or made by hand with access for everyone."""
    door, node, _ = deposit_with_debug_log(tmp_path)
    sysop_session(door)
    (door / "UPW.DAT").write_bytes(b"")
    for name in MANAGER_FILES + ("UPW.DAT",):
        os.chmod(find_file(door, name), 0o666)
    keys = b"Y" + b" " + b" " + b"YN5551234567\rsmith\r" + CALLER_PASSWORD.encode() + b"\r" + b"Y" + b"N"
    assert subprocess.run([gtvd(), "/S"], cwd=node, input=keys, capture_output=True, timeout=30,
                          env=door_env(door, node)).returncode == 0
    assert stat.S_IMODE((door / "UPW.DAT").stat().st_mode) == 0o660
    os.chmod(door / "UPW.DAT", 0o644)

    g = Gtv(door)
    try:
        g.wait_for("Password:")
        g.send(NEW_ACCESS_PASSWORD + ENTER)
        at_main_menu(g)
        g.send("q")
        assert g.wait_exit() == 0
    finally:
        g.close()
    modes = {name: stat.S_IMODE(os.stat(find_file(door, name)).st_mode)
             for name in MANAGER_FILES + ("UPW.DAT",)}
    assert modes == {"GTV.DBF": 0o660, "PNAME.IND": 0o660, "PMAID.IND": 0o660, "GTV.CFG": 0o660,
                     "UPW.DAT": 0o640}
