"""Start-up of the real gtv: GTV.CFG, the first password, the prompt."""
import os
import struct

import pytest

from manager_session import (ENTER, ESC, at_main_menu, check_value, config_bytes,
                             find_file, log_in, set_first_password)

RESERVED = bytes(range(1, 50))  # reserved bytes a sysop's file may hold


def test_first_start_in_an_empty_directory(tmp_path, gtv_runs):
    g = gtv_runs(tmp_path)
    g.wait_for("Set Access Password")
    # The form comes before anything else: GTV.CFG exists, the table not yet.
    cfg = open(tmp_path / "GTV.CFG", "rb").read()
    assert cfg == b"\xff\xff\xff\xff" + bytes(49)
    assert os.stat(tmp_path / "GTV.CFG").st_mode & 0o007 == 0
    assert find_file(tmp_path, "GTV.DBF") is None
    assert "Security" in g.row(2)

    g.send("abcd" + ENTER)
    g.wait_for("Minimum 5 characters, No Update!")
    at_main_menu(g)
    created = "Creating " + str(tmp_path) + "/GTV.DBF..."
    assert any(row.rstrip() == created[:80].rstrip() for row in g.rows_seen), \
        "written from row 1, going on at the screen edge"
    assert open(tmp_path / "GTV.CFG", "rb").read() == cfg, "a refused password changes nothing"
    assert os.path.getsize(tmp_path / "GTV.DBF") == 194
    for name in ("pname.ind", "pmaid.ind"):
        path = find_file(tmp_path, name)
        assert path is not None
        key_len = 40 if name == "pname.ind" else 20
        assert os.path.getsize(path) == 2 * (key_len + 21), "built empty"

    # Quit refuses while no password is set; OWN blinks; the program goes on.
    g.send("q")
    g.wait_for("Access Password!")
    screen = g.text()
    assert "ERROR" in screen and "Please choose Configuration and do so..." in screen
    assert g.blinking("OWN") and not g.blinking(" Access Password!")
    g.send(" ")
    g.wait_gone("Access Password!")
    assert g.child.isalive()

    # Configure, Access Password: a five-character password is taken.
    g.send("c")
    g.wait_for("Set your PID, Personal ID password for access")
    g.send("a")
    set_first_password(g, "Sec r")
    g.wait_gone("Updating Configuration File....")
    cfg = open(tmp_path / "GTV.CFG", "rb").read()
    assert struct.unpack_from("<I", cfg)[0] == check_value("Sec r")
    assert cfg[4:] == bytes(49)
    g.send("q")
    assert g.wait_exit() == 0
    assert "The Elephant Never Forgets!" in g.text()


@pytest.mark.parametrize("typed", ["SWORDFISH", "swordfish", "SwordFish   "])
def test_password_accepted_in_any_letter_case(tmp_path, gtv_runs, typed):
    (tmp_path / "GTV.CFG").write_bytes(config_bytes(check_value("SwordFish"), RESERVED))
    g = gtv_runs(tmp_path)
    log_in(g, typed)
    at_main_menu(g)
    g.send("q")
    assert g.wait_exit() == 0
    assert open(tmp_path / "GTV.CFG", "rb").read()[4:] == RESERVED


# Both password fields take 15 characters: the form sets all 15 (a 16th is
# refused), and the prompt of the next start takes all 15 to match them.
@pytest.mark.parametrize("typed", ["Elephant-Tusk15", "Elephant-Tusk15x"],
                         ids=["15 typed", "16 typed"])
def test_a_fifteen_character_access_password_is_taken_whole(tmp_path, gtv_runs, typed):
    g = gtv_runs(tmp_path)
    g.wait_for("Set Access Password")
    g.send(typed)
    g.wait_for("Password: " + "\u25a0" * 15 + " ")
    g.send(ENTER)
    g.wait_gone("Updating Configuration File....")
    at_main_menu(g)
    cfg = open(tmp_path / "GTV.CFG", "rb").read()
    assert struct.unpack_from("<I", cfg)[0] == check_value("Elephant-Tusk15")
    g.send("q")
    assert g.wait_exit() == 0

    g = gtv_runs(tmp_path)
    g.wait_for("Password:")
    g.send(typed.lower())
    g.wait_for("Password:  " + "\u25a0" * 15 + " ")
    g.send(ENTER)
    at_main_menu(g)
    g.send("q")
    assert g.wait_exit() == 0


@pytest.mark.parametrize("keys", [
    ["wrong1" + ENTER, "wrong2" + ENTER, " swordfish" + ENTER],  # a leading blank counts
    [ESC],
])
def test_refused_password_ends_the_program(tmp_path, gtv_runs, keys):
    cfg = config_bytes(check_value("SwordFish"), RESERVED)
    (tmp_path / "GTV.CFG").write_bytes(cfg)
    g = gtv_runs(tmp_path, ["-s"])
    for k in keys:
        g.wait_for("Password:")
        if k == ESC:
            g.escape()
        else:
            g.send(k, settle=0.4)
    g.wait_for("Invalid Password!")
    assert "You're outta here!" in g.text()
    g.send(" ")
    assert g.wait_exit() == 0
    assert "Incorrect Password, Access Denied!" in g.text()
    assert b"\x07Incorrect Password, Access Denied!" in g.raw
    assert open(tmp_path / "GTV.CFG", "rb").read() == cfg
    assert find_file(tmp_path, "GTV.DBF") is None, "nothing opened without the password"


def test_new_password_keeps_the_reserved_bytes(tmp_path, gtv_runs):
    (tmp_path / "GTV.CFG").write_bytes(config_bytes(check_value("SwordFish"), RESERVED) + b"tail")
    g = gtv_runs(tmp_path)
    log_in(g, "swordfish")
    at_main_menu(g)
    g.send("c")
    g.wait_for("Set your PID, Personal ID password for access")
    g.send("a")
    set_first_password(g, "NewPass")
    g.wait_gone("Updating Configuration File....")
    g.send("q")
    assert g.wait_exit() == 0
    cfg = open(tmp_path / "GTV.CFG", "rb").read()
    assert cfg == config_bytes(check_value("newpass"), RESERVED) + b"tail"

    g = gtv_runs(tmp_path)
    log_in(g, "NEWPASS")
    at_main_menu(g)
    g.send("q")
    assert g.wait_exit() == 0


def test_short_config_file_ends_with_read_error(tmp_path, gtv_runs):
    (tmp_path / "GTV.CFG").write_bytes(bytes(20))
    g = gtv_runs(tmp_path)
    g.wait_for("Error # 100")  # the error handler's box names the file
    assert g.in_box(str(tmp_path) + "/GTV.CFG is shorter than its 53-byte record")
    g.send(" ")
    assert g.wait_exit() == 100
    assert os.path.getsize(tmp_path / "GTV.CFG") == 20
    assert b"gtv: Disk read error: File: " + str(tmp_path).encode() + b"/GTV.CFG" in g.raw


@pytest.mark.parametrize("args, box_beeps", [((), 1), (("-S",), 0), (("-s",), 0)])
def test_silent_mode_is_read_after_the_password(tmp_path, gtv_runs, args, box_beeps):
    (tmp_path / "GTV.CFG").write_bytes(config_bytes(check_value("SwordFish")))
    g = gtv_runs(tmp_path, args)
    g.wait_for("Password:")
    g.send("wrong1" + ENTER, settle=0.4)
    assert g.raw.count(b"\x07") == 1, "a wrong password beeps, silent or not"
    g.send("swordfish" + ENTER)
    at_main_menu(g)
    before = g.raw.count(b"\x07")
    g.send("a")  # no UPW.DAT: an error box
    g.wait_for("Unable to open UPW.DAT...")
    assert g.raw.count(b"\x07") - before == box_beeps
    g.send(" ")
    g.send("q")
    assert g.wait_exit() == 0
