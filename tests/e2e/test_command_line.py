"""Both programs at a shell: -h/--help, -V/--version (and the door's /?)
answer on standard output with 0 before anything else runs, touching no
file and not the terminal; any other -- option is a usage error (64, the
usage on standard error)."""
import os
import subprocess

import pexpect
import pytest

from pty_spawn import spawn

DOOR_USAGE = "Usage: gtvd [/N<node>] [/D] [/F] [/I] [/S | /H<handle>]\n"
MANAGER_USAGE = "Usage: gtv [-S]\n"

CASES = [
    # program, arguments, exit status, what stdout begins with, what stderr begins with
    ("GTVD", ["--help"], 0, DOOR_USAGE, ""),
    ("GTVD", ["-h"], 0, DOOR_USAGE, ""),
    ("GTVD", ["/?"], 0, DOOR_USAGE, ""),
    ("GTVD", ["/N3", "/S", "--help"], 0, DOOR_USAGE, ""),
    ("GTVD", ["--version"], 0, "GTVD 1.01\n", ""),
    ("GTVD", ["-V"], 0, "GTVD 1.01\n", ""),
    ("GTVD", ["/S", "--verbose"], 64, "", "gtvd: unknown option --verbose\n" + DOOR_USAGE),
    ("GTV", ["--help"], 0, MANAGER_USAGE, ""),
    ("GTV", ["-h"], 0, MANAGER_USAGE, ""),
    ("GTV", ["-S", "--help"], 0, MANAGER_USAGE, ""),
    ("GTV", ["--version"], 0, "GTV 1.01\n", ""),
    ("GTV", ["-V"], 0, "GTV 1.01\n", ""),
    ("GTV", ["--silent"], 64, "", "gtv: unknown option --silent\n" + MANAGER_USAGE),
    ("GTV", ["--import", "--check"], 64, "",
     "gtv: --import and --check go alone: --check\n" + MANAGER_USAGE),
    ("GTV", ["--import", "foo"], 64, "", "gtv: --import and --check go alone: foo\n" + MANAGER_USAGE),
    ("GTV", ["-S", "--check"], 64, "", "gtv: --import and --check go alone: -S\n" + MANAGER_USAGE),
]


@pytest.mark.parametrize("program,args,status,out,err", CASES)
def test_shell_options(tmp_path, program, args, status, out, err):
    home, cwd = tmp_path / "home", tmp_path / "cwd"
    home.mkdir()
    cwd.mkdir()
    env = dict(os.environ, GTV_HOME=str(home), RA=str(tmp_path), TERM="xterm")
    run = subprocess.run([os.environ[program], *args], cwd=cwd, env=env,
                         stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    assert run.returncode == status
    assert run.stdout.decode().startswith(out) and (out or run.stdout == b"")
    assert run.stderr.decode().startswith(err) and (err or run.stderr == b"")
    if status == 0 and "Usage" in out:
        assert run.stdout.decode().endswith("(1).\n")  # the usage names the manual page
    assert os.listdir(home) == [] and os.listdir(cwd) == []


@pytest.mark.parametrize("program,args,first_line", [
    ("GTVD", ["--help"], DOOR_USAGE), ("GTVD", ["/?"], DOOR_USAGE), ("GTV", ["--help"], MANAGER_USAGE),
    ("GTV", ["--version"], "GTV 1.01\n"), ("GTV", ["--bogus"], "gtv: unknown option --bogus\n"),
])
def test_on_a_terminal_only_the_text_appears(tmp_path, program, args, first_line):
    """No screen is started: under a pseudo-terminal the program writes the
    text and nothing else (no escape sequences, no alternate screen)."""
    env = dict(os.environ, GTV_HOME=str(tmp_path), TERM="xterm-256color")
    child = spawn([os.environ[program], *args], env=env, cwd=str(tmp_path), dimensions=(25, 80))
    child.expect(pexpect.EOF, timeout=20)
    child.close()
    seen = child.before.decode().replace("\r\n", "\n")
    assert seen.startswith(first_line)
    assert "\x1b" not in seen
    assert os.listdir(tmp_path) == []


def test_the_door_with_its_files_in_place_still_answers_help_first(tmp_path):
    """A door whose GTVD.CFG and drop files are there answers --help without
    a visit: no usage log, no error log, the drop files as they were."""
    from door_fixtures import install
    door_dir, node_dir = install(tmp_path)
    def files():
        return {p: p.read_bytes() for d in (door_dir, node_dir) for p in sorted(d.iterdir())}
    before = files()
    env = dict(os.environ, GTV_HOME=str(door_dir), RA=str(tmp_path))
    for args in (["--help"], ["/S", "--version"], ["--bogus"]):
        run = subprocess.run([os.environ["GTVD"], *args], cwd=node_dir, env=env,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        assert run.returncode in (0, 64)
    assert files() == before


def test_help_and_version_answer_whatever_the_settings(tmp_path):
    """A wrong setting stops every run but the usage and the version."""
    env = dict(os.environ, GTV_HOME=str(tmp_path), GTV_DEPOSIT_KEY="300")
    for program, args, status in (("GTVD", ["--help"], 0), ("GTVD", ["-V"], 0),
                                  ("GTVD", ["/S"], 78), ("GTV", ["--version"], 0),
                                  ("GTV", ["--import"], 78), ("GTV", ["--check"], 78)):
        run = subprocess.run([os.environ[program], *args], cwd=tmp_path, env=env,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        assert run.returncode == status, (program, args)
        if status == 78:
            assert run.stdout == b""
            assert b"GTV_DEPOSIT_KEY=300: must be a whole number from 0 to 255" in run.stderr
    assert os.listdir(tmp_path) == []
