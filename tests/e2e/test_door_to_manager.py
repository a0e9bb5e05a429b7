"""Deposits made by the real gtvd reach the table of the real gtv."""
from door_fixtures import dorinfo, door_env, exitinfo, install, run_door_pipes
from manager_session import (Gtv, at_main_menu, check_value, config_bytes, find_file,
                             import_once, index_walk, log_in, table_records)

PASSWORD = "SwordFish"


def visit_keys(maiden, password):
    """Y to the question, a key after the caution notice and after the
    greeting; name confirmed, a domestic phone, the maiden name, the
    password, Y to store it, no note to the sysop."""
    return b"Y  " + b"Y" + b"N" + b"5551234567\r" + maiden + b"\r" + password + b"\r" + b"Y" + b"N"


def test_two_door_visits_then_one_import(tmp_path):
    door, node = install(tmp_path)
    env = door_env(door, node, GTV_DEPOSIT_KEY=None)  # both programs on the built-in key
    code, _, _ = run_door_pipes(node, door, keys=visit_keys(b"van_dyke", b"secret"), env=env)
    assert code == 0
    (node / "DORINFO1.DEF").write_bytes(dorinfo(first="MARY", last="O'BRIEN-SMITH"))
    (node / "EXITINFO.BBS").write_bytes(exitinfo(name="MARY O'BRIEN-SMITH", password="hush1"))
    code, _, _ = run_door_pipes(node, door, keys=visit_keys(b"adams", b"hush1"), env=env)
    assert code == 0
    assert (door / "UPW.DAT").stat().st_size == 2 * 96

    (door / "GTV.CFG").write_bytes(config_bytes(check_value(PASSWORD)))
    g = Gtv(door, env={"GTV_DEPOSIT_KEY": None})
    try:
        log_in(g, PASSWORD)
        at_main_menu(g)
        g.send("a")
        g.wait_for("2 record(s) added...")
        g.send(" ")
        g.wait_gone("record(s) added...")
        g.send("q")
        assert g.wait_exit() == 0
    finally:
        g.close()

    assert find_file(door, "UPW.DAT") is None
    rows = [(r["NAME"], r["MAIDEN"], r["PASSWRD"]) for r in table_records(door / "GTV.DBF")]
    assert rows == [("John Doe", "VAN DYKE", "SECRET"), ("Mary O'brien-Smith", "ADAMS", "HUSH1")]
    assert all(r["VOICE"] == "555-123-4567" for r in table_records(door / "GTV.DBF"))
    assert [r for r, _ in index_walk(find_file(door, "pmaid.ind"))[0]] == [2, 1]


def test_a_fifteen_character_password_reaches_the_sysop_whole(tmp_path, gtv_runs):
    """The longest password a caller can have goes through every field on its
    way: the door's input, UPW.DAT, the table's PASSWRD and the record form."""
    door, node = install(tmp_path, exit_info=exitinfo(password="ELEPHANT-TUSK15"))
    env = door_env(door, node, GTV_DEPOSIT_KEY=None)
    code, _, _ = run_door_pipes(node, door, keys=visit_keys(b"adams", b"Elephant-Tusk15"), env=env)
    assert code == 0

    (door / "GTV.CFG").write_bytes(config_bytes(check_value(PASSWORD)))
    g = gtv_runs(door, env={"GTV_DEPOSIT_KEY": None})
    log_in(g, PASSWORD)
    at_main_menu(g)
    assert "1 record(s) added..." in import_once(g)
    g.send("r")
    g.wait_for("User Name   : John Doe")
    g.wait_for("Users Access Password : ELEPHANT-TUSK15")
    g.send("q")
    at_main_menu(g)
    g.send("q")
    assert g.wait_exit() == 0
    assert [r["PASSWRD"] for r in table_records(door / "GTV.DBF")] == ["ELEPHANT-TUSK15"]
