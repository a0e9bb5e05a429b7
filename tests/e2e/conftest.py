"""Set-up shared by every end-to-end test.

The tests start the real programs, so whatever the shell that runs the suite
has set must not reach them: a sysop's GTV_DEPOSIT_KEY, COUNTRY, COLUMNS and
LINES, a locale. The environment is rebuilt from a short list of names the
run itself needs; each test then gives its programs the rest.

Every temporary file of the run (pytest's tmp_path, tempfile's directories,
the programs' own TMPDIR and HOME) lives under one fresh directory made for
this run and removed after it, never in a shared one.
"""
import fcntl
import os
import shutil
import tempfile
import termios

import pytest

# What the test run itself needs: the built programs (set by CTest), the
# interpreter's path, the sanitizers' options, the caller's PATH and user.
KEPT = ("PATH", "USER", "LOGNAME", "TMPDIR",
        "GTV", "GTVD", "SETTINGS_TABLE", "GTVD_SCREEN_PROBE", "SCREEN_DEMO", "VAULT_PROBE",
        "PYTHONPATH", "PYTHONDONTWRITEBYTECODE",
        "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "GTV_SANITIZED")


def detach_from_the_terminal():
    """Run from a sysop's terminal, no program a test starts may read or
    drive that terminal: standard input is /dev/null and the run gives up its
    controlling terminal, so /dev/tty names none (each pty test gives its
    program a terminal of its own)."""
    null = os.open(os.devnull, os.O_RDONLY)
    os.dup2(null, 0)
    os.close(null)
    try:
        tty = os.open("/dev/tty", os.O_RDWR | os.O_NOCTTY)
    except OSError:
        return  # no controlling terminal: nothing to give up
    try:
        fcntl.ioctl(tty, termios.TIOCNOTTY)
    except OSError:
        pass
    finally:
        os.close(tty)


def private_copy_of_the_manager(run_dir):
    """gtv refuses to start from a file or a directory others may write, so
    a checkout made under umask 002 or 000 would have every test of it
    refused: the tests run a copy in a directory only the run's user writes.
    BUILT_GTV keeps the path of the build tree's own."""
    built = os.environ.get("GTV")
    if not built:
        return
    bin_dir = os.path.join(run_dir, "bin")
    os.mkdir(bin_dir)
    os.chmod(bin_dir, 0o755)
    copy = os.path.join(bin_dir, "gtv")
    shutil.copy2(built, copy)
    os.chmod(copy, 0o755)
    os.environ["BUILT_GTV"] = built
    os.environ["GTV"] = copy


def pytest_configure(config):
    detach_from_the_terminal()
    # The run's own umask: a sysop's 077 or 000 would change the modes of
    # every file the tests make; a test of a umask sets its own.
    os.umask(0o022)
    kept = {name: os.environ[name] for name in KEPT if name in os.environ}
    # In TMPDIR when it is set: tempfile would pass over one it cannot use
    # and take /tmp instead. mkdtemp raises when it cannot: no fall-back.
    run_dir = tempfile.mkdtemp(prefix="gtv-e2e-", dir=os.environ.get("TMPDIR") or None)
    config._gtv_run_dir = run_dir
    home = os.path.join(run_dir, "home")
    temp = os.path.join(run_dir, "tmp")
    os.mkdir(home)
    os.mkdir(temp)
    # Passable but not readable by others: tests that run a program as
    # another user give it a directory of its own in here.
    os.chmod(run_dir, 0o711)
    os.chmod(temp, 0o711)
    os.environ.clear()
    os.environ.update(kept)
    os.environ.update({"HOME": home, "TMPDIR": temp})
    tempfile.tempdir = temp
    private_copy_of_the_manager(run_dir)
    if config.option.basetemp is None:
        config.option.basetemp = os.path.join(run_dir, "pytest")


def pytest_unconfigure(config):
    run_dir = getattr(config, "_gtv_run_dir", None)
    if run_dir:
        # Tests take permissions away from their own directories; give them
        # back so that a normal user's run, too, leaves nothing behind.
        for parent, dirs, _ in os.walk(run_dir):
            for d in dirs:
                path = os.path.join(parent, d)
                if not os.path.islink(path):
                    os.chmod(path, 0o700)
        shutil.rmtree(run_dir, ignore_errors=True)


@pytest.fixture
def gtv_runs():
    """Starts the real gtv: gtv_runs(home, args=(), **Gtv's options) gives a
    running session; every session the test started is ended after it."""
    from manager_session import Gtv
    started = []

    def start(home, args=(), **kwargs):
        g = Gtv(home, args, **kwargs)
        started.append(g)
        return g

    yield start
    for g in started:
        g.close()
