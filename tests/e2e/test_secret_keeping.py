"""What keeps the sysop's secrets from others on the machine: a gtv that a
member of the BBS's group could have replaced refuses to start (and says
how to mend it), and neither program can be dumped or read through /proc
by another program of its user."""
import os
import pathlib
import pwd
import shutil
import subprocess
import tempfile

import pexpect
import pytest

from door_fixtures import dorinfo, door_env, install
from pty_spawn import spawn


def environment(home, **extra):
    """The run's own environment (conftest keeps only what it needs) and the
    programs' settings."""
    env = dict(os.environ)
    env.update({"TERM": "xterm", "LANG": "C.UTF-8", "GTV_WAIT_SCALE": "0"})
    env.update(extra)
    return env


def installed_gtv(tmp_path, chain):
    """Copies gtv into the directories of `chain` (name, mode) below tmp_path,
    the last holding gtv with mode `file_mode`; returns gtv's path."""
    where = tmp_path
    for name, mode in chain[:-1]:
        where = where / name
        where.mkdir()
        os.chmod(where, mode)
    name, file_mode = chain[-1]
    target = where / name
    shutil.copy(os.environ["GTV"], target)
    os.chmod(target, file_mode)
    return target


def everything_under(path):
    return sorted(str(p.relative_to(path)) for p in path.rglob("*"))


@pytest.mark.parametrize("chain, refused, mending", [
    # the BBS's shared directory: group-writable, setgid, no sticky bit
    ([("bbs", 0o2775), ("gtv", 0o755)], "bbs, which the group can write (mode 2775)", "chmod +t"),
    ([("bbs", 0o3775), ("gtv", 0o755)], None, None),
    ([("bin", 0o755), ("gtv", 0o775)], "can be written by the group (mode 0775)", "chmod go-w"),
    ([("bin", 0o755), ("gtv", 0o757)], "can be written by others (mode 0757)", "chmod go-w"),
    # a directory further up that others may write lets them swap the one below
    ([("shared", 0o777), ("bin", 0o755), ("gtv", 0o755)],
     "shared, which the group and others can write (mode 0777)", "chmod +t"),
    ([("shared", 0o1777), ("bin", 0o755), ("gtv", 0o755)], None, None),
])
def test_gtv_refuses_to_start_from_where_others_could_replace_it(tmp_path, chain, refused, mending):
    gtv = installed_gtv(tmp_path, chain)
    bank = tmp_path / "bank"
    bank.mkdir()
    for args in (["--check"], []):
        before = everything_under(tmp_path)
        run = subprocess.run([str(gtv), *args], capture_output=True, text=True, timeout=30,
                             env=environment(tmp_path, GTV_HOME=str(bank)))
        if refused is None:
            if args:  # it starts, and finds no bank yet
                assert run.returncode == 2 and "start gtv once" in run.stderr
            continue
        assert run.returncode == 77, run.stderr
        assert run.stderr.startswith(f"gtv: refusing to start: {gtv}")
        assert refused in run.stderr and mending in run.stderr
        assert everything_under(tmp_path) == before, "a refused start touches nothing"


@pytest.mark.skipif(os.geteuid() != 0, reason="giving a file to another user takes root")
@pytest.mark.parametrize("owned", ["gtv", "bin"])
def test_gtv_refuses_to_start_from_what_another_user_owns(tmp_path, owned):
    """The BBS's account owning gtv, or a directory above it (sticky bit or
    not: a directory's owner may rename anything in it), could put a key
    logger in its place."""
    gtv = installed_gtv(tmp_path, [("bin", 0o1755), ("gtv", 0o755)])
    other = pwd.getpwnam("nobody")
    os.chown(gtv if owned == "gtv" else gtv.parent, other.pw_uid, other.pw_gid)
    bank = tmp_path / "bank"
    bank.mkdir()
    before = everything_under(tmp_path)
    run = subprocess.run([str(gtv), "--check"], capture_output=True, text=True, timeout=30,
                         env=environment(tmp_path, GTV_HOME=str(bank)))
    assert run.returncode == 77, run.stderr
    owner_of = str(gtv) if owned == "gtv" else str(gtv.parent)
    assert f"{owner_of} belongs to nobody (uid {other.pw_uid}), not to root or to you" in run.stderr
    assert everything_under(tmp_path) == before, "a refused start touches nothing"


@pytest.mark.parametrize("link_dir_mode, refused", [(0o2775, True), (0o3775, False)])
def test_gtv_started_through_a_link_others_could_replace_refuses(tmp_path, link_dir_mode, refused):
    gtv = installed_gtv(tmp_path, [("bin", 0o755), ("gtv", 0o755)])
    shared = tmp_path / "bbs"
    shared.mkdir()
    os.chmod(shared, link_dir_mode)
    (shared / "gtv").symlink_to(gtv)
    bank = tmp_path / "bank"
    bank.mkdir()
    # by its path, and found through PATH as the sysop's shell finds it
    for command, path in ([str(shared / "gtv")], "/usr/bin:/bin"), (["gtv"], f"{shared}:/usr/bin"):
        env = environment(tmp_path, GTV_HOME=str(bank))
        env["PATH"] = path
        run = subprocess.run([*command, "--check"], capture_output=True, text=True, timeout=30,
                             env=env)
        if refused:
            assert run.returncode == 77, run.stderr
            assert f"gtv, started as {shared}/gtv, lies in {shared}" in run.stderr
        else:
            assert run.returncode == 2, run.stderr
        assert everything_under(bank) == []


def run_as_nobody():
    if os.geteuid() != 0 or shutil.which("setpriv") is None:
        pytest.skip("needs root (and setpriv) to run a program as another user")
    user = pwd.getpwnam("nobody")
    return user, ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups"]


def owned_by_root_and_no_core(pid):
    for name in ("environ", "mem", "maps"):
        assert os.stat(f"/proc/{pid}/{name}").st_uid == 0, name
    with open(f"/proc/{pid}/limits") as limits:
        core = next(line for line in limits if line.startswith("Max core file size"))
    assert core.split()[4:6] == ["0", "0"], core


@pytest.fixture
def shared():
    """A fresh directory of the test's own that another user can reach, in
    the run's passable temporary directory (tmp_path is for root alone)."""
    with tempfile.TemporaryDirectory(prefix="gtv-other-user-") as name:
        path = pathlib.Path(name)
        os.chmod(path, 0o755)
        yield path


def test_neither_program_can_be_read_through_proc_by_its_own_user(shared):
    user, as_nobody = run_as_nobody()
    door, node = install(shared, drop=dorinfo(graphics="0"))
    for path in [door, node, *door.iterdir(), *node.iterdir()]:
        os.chown(path, user.pw_uid, user.pw_gid)

    door_child = spawn(as_nobody + [os.environ["GTVD"]], cwd=str(node), env=door_env(door, node),
                       dimensions=(25, 80), timeout=10)
    door_child.expect_exact(b"/N) ")
    owned_by_root_and_no_core(door_child.pid)
    door_child.send(b"nn")
    door_child.expect(pexpect.EOF, timeout=20)
    door_child.close()
    assert door_child.exitstatus == 0

    bank = shared / "bank"
    bank.mkdir()
    os.chown(bank, user.pw_uid, user.pw_gid)
    manager = spawn(as_nobody + [os.environ["GTV"]], cwd=str(bank),
                    env=environment(bank, GTV_HOME=str(bank)), dimensions=(25, 80), timeout=10)
    manager.expect_exact(b"Set Access Password")
    owned_by_root_and_no_core(manager.pid)
    manager.kill(15)
    manager.expect(pexpect.EOF, timeout=10)
    manager.close()
    assert manager.signalstatus is None and manager.exitstatus == 143


def test_a_gtv_among_the_systems_programs_asks_for_gtv_home(tmp_path):
    # gtv copied into a directory of the test that stands, in a mount
    # namespace of its own, at /usr/games: nothing of the machine changes.
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        pytest.skip("needs root (and unshare) to stand a directory at /usr/games")
    if not os.path.isdir("/usr/games"):
        pytest.skip("no /usr/games to stand in for")
    gtv = installed_gtv(tmp_path, [("games", 0o755), ("gtv", 0o755)])
    bank = tmp_path / "bank"
    bank.mkdir()
    script = 'mount --bind "$1" /usr/games && exec /usr/games/gtv --check'
    for env, code, said in ((environment(tmp_path), 78, "GTV_HOME: must name the bank's directory"),
                            (environment(tmp_path, GTV_HOME=str(bank)), 2, "start gtv once")):
        run = subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", str(gtv.parent)],
                             capture_output=True, text=True, timeout=30, env=env)
        if "mount" in run.stderr and run.returncode not in (2, 78):
            pytest.skip("no mount namespace here: " + run.stderr.strip())
        assert run.returncode == code and said in run.stderr, run.stderr
    assert everything_under(tmp_path / "games") == ["gtv"], "no bank made among the programs"
