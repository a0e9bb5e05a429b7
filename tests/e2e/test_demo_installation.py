"""The demo installation of tools/make_demo.py works: its caller deposits
DEMO1234 and leaves a note in its message base."""
import os
import pathlib
import subprocess
import sys

import pexpect
import pytest

from door_fixtures import gtvd
from pty_spawn import spawn

TOOLS = pathlib.Path(__file__).resolve().parents[2] / "tools"


@pytest.mark.parametrize("depth", ["", "a-directory-deep-enough-that-the-message-base-path-passes-79-chars"])
def test_demo_caller_deposits_and_posts_a_note(tmp_path, depth):
    demo = tmp_path / depth / "demo"
    subprocess.run([sys.executable, str(TOOLS / "make_demo.py"), str(demo)], check=True,
                   capture_output=True)
    assert (demo / "node1" / "EXITINFO.BBS").stat().st_size == 2363
    assert (demo / "msgbase" / "MSGINFO.BBS").read_bytes() == bytes(406)
    env = dict(os.environ, GTV_HOME=str(demo), RA=str(demo), GTVD_WAIT_SCALE="0", TERM="xterm", LANG="C")
    child = spawn([gtvd(), "/N1"], cwd=str(demo / "node1"), env=env, dimensions=(25, 80), timeout=10)
    for prompt, answer in [(b"(Y/N) ", "y"), (b"continue", " "), (b"going", " "),
                           (b"correct? (Y/N) ", "y"), (b"Phone number? (Y/N) ", "n"),
                           (b"contact you: ", "5551234567\r"), (b"verification): ", "jones\r"),
                           (b"password: ", "demo1234\r"), (b"correct? <Y/N> ", "y"),
                           (b"Sysop? <Y/N> ", "y"), (b"01: ", "Hello sysop\r"), (b"02: ", "\r"),
                           (b"message? <Y/N> ", "y")]:
        child.expect_exact(prompt)
        child.send(answer)
    child.expect(pexpect.EOF)
    child.close()
    assert child.exitstatus == 0
    assert (demo / "UPW.DAT").stat().st_size == 96
    assert (demo / "msgbase" / "MSGHDR.BBS").stat().st_size == 187
    log = (demo / "GTVDUSE.LOG").read_text(encoding="cp437")
    assert "User made a successful Bank Deposit!" in log and "User posted message" in log
