"""A wrong setting ends either program at once: one line on standard error
naming the setting and what it must be, exit code 78, and no file made or
changed in the program directory or the node directory."""
import os
import subprocess

import pytest

from door_fixtures import door_env, gtvd, install

WRONG_SETTING_EXIT = 78

KEY = "a whole number from 0 to 255"
TIMEOUT = "a whole number from 0 to 86400"
CLOCK = "a date and time YYYY-MM-DD HH:MM:SS from 1980 to 2107"

# (program, setting, value, what the line says it must be)
CASES = [
    ("gtvd", "GTV_DEPOSIT_KEY", "300", KEY),
    ("gtvd", "GTV_DEPOSIT_KEY", "0x10", KEY),
    ("gtvd", "GTV_DEPOSIT_KEY", "", KEY),
    ("gtvd", "GTVD_IDLE_TIMEOUT", "5abc", TIMEOUT),
    ("gtvd", "GTVD_SEND_TIMEOUT", "-1", TIMEOUT),
    ("gtvd", "GTVD_LOCK_TIMEOUT", "1e3", "a decimal number from 0 to 3600"),
    ("gtvd", "GTVD_WAIT_SCALE", " 0", "a decimal number from 0 to 1000"),
    ("gtvd", "GTV_CLOCK", "1994-06-15", CLOCK),
    ("gtvd", "GTVD_FAULT", "segfault",
     "one of segv, fpe, stack, alloc, throw, io101, or exit:N with N from 0 to 255"),
    ("gtv", "GTV_DEPOSIT_KEY", "256", KEY),
    ("gtv", "GTV_TABLE_KEY", "0", "a whole number from 1 to 255"),
    ("gtv", "GTV_TABLE_KEY", "010x", "a whole number from 1 to 255"),
    ("gtv", "GTV_VIEWER_MEMORY", "512M",
     "a whole number from 0 to 18446744073709551615"),
    ("gtv", "GTV_CLOCK", "2024-02-30 10:00:00", CLOCK),
]


def snapshot(*dirs):
    """Every file under the directories with its size and modification time."""
    seen = {}
    for d in dirs:
        for root, _, files in os.walk(d):
            for name in files:
                st = os.stat(os.path.join(root, name))
                seen[os.path.join(root, name)] = (st.st_size, st.st_mtime_ns)
    return seen


@pytest.mark.parametrize("program,name,value,allowed", CASES)
def test_a_wrong_setting_ends_the_program_at_start(tmp_path, program, name, value, allowed):
    door, node = install(tmp_path)
    env = door_env(door, node, **{name: value})
    before = snapshot(door, node)
    binary = gtvd() if program == "gtvd" else os.environ["GTV"]
    proc = subprocess.run([binary, "/S"] if program == "gtvd" else [binary], cwd=node,
                          input=b"", capture_output=True, env=env, timeout=20)
    assert proc.returncode == WRONG_SETTING_EXIT
    assert proc.stderr.decode() == f"{program}: {name}={value}: must be {allowed}\n"
    assert proc.stdout == b""
    assert snapshot(door, node) == before


def test_free_texts_left_empty_are_as_unset(tmp_path):
    # The free texts: empty is as unset, as ever (RA empty: not RemoteAccess).
    door, node = install(tmp_path)
    env = door_env(door, node, RA="", GTVD_COM1="", QUICK="", SBBS="")
    proc = subprocess.run([gtvd(), "/S"], cwd=node, input=b"", capture_output=True, env=env,
                          timeout=20)
    assert proc.returncode == 21
