"""The build tree installed as the README says (cmake --install into a
prefix, cpack -G DEB), the installed programs run from there, the
package's control fields and file list, and lintian's verdict on it."""
import gzip
import os
import shutil
import subprocess
import tempfile

import pytest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# The programs lie at the top of the build tree (the tests run a copy of gtv).
BUILD = os.path.dirname(os.environ.get("BUILT_GTV", os.environ["GTV"]))
INSTALL = "cmake --install build --prefix /opt/gtv"
PACKAGE = "cd build && cpack -G DEB"

INSTALLED_FILES = {
    "bin/gtvd", "bin/gtv", "share/man/man1/gtvd.1.gz", "share/man/man1/gtv.1.gz",
    "share/doc/gtv-password-bank/README.md", "share/doc/gtv-password-bank/GTVD.CFG.sample",
    "share/doc/gtv-password-bank/copyright", "share/doc/gtv-password-bank/changelog.gz",
}
# A BBS's umask (the README asks for 002) must not reach the installed modes.
SYSOP_UMASK = 0o002


def run(command, **kwargs):
    # A packager's UTF-8 locale: CPack's archiver cannot name a file whose
    # path holds a non-ASCII letter without one.
    kwargs.setdefault("env", dict(os.environ, LANG="C.UTF-8"))
    return subprocess.run(command, capture_output=True, text=True, timeout=240, **kwargs)


def files_under(root):
    return {os.path.relpath(os.path.join(d, f), root) for d, _, names in os.walk(root)
            for f in names}


def readme():
    return " ".join(open(os.path.join(SOURCE, "README.md"), encoding="utf-8").read().split())


def test_install_into_a_prefix_gives_programs_that_run_there(tmp_path):
    assert INSTALL in readme()
    prefix = tmp_path / "opt"
    done = run(["cmake", "--install", BUILD, "--prefix", str(prefix)], umask=SYSOP_UMASK)
    assert done.returncode == 0, done.stderr
    assert files_under(prefix) == INSTALLED_FILES
    for directory in ("", "bin", "share/man/man1", "share/doc/gtv-password-bank"):
        assert oct(os.stat(prefix / directory).st_mode & 0o7777) == "0o755", directory
    for program, version in (("gtvd", "GTVD 1.01\n"), ("gtv", "GTV 1.01\n")):
        assert run([str(prefix / "bin" / program), "--version"]).stdout == version
        assert os.access(prefix / "bin" / program, os.X_OK)
    # Without GTV_HOME the installed manager keeps its bank beside itself.
    env = {k: v for k, v in os.environ.items() if k != "GTV_HOME"}
    checked = run([str(prefix / "bin" / "gtv"), "--check"], env=env, stdin=subprocess.DEVNULL)
    assert checked.returncode == 2
    assert str(prefix / "bin" / "GTV.DBF") + " not found" in checked.stderr
    for page in ("gtvd.1.gz", "gtv.1.gz"):
        shown = run(["man", "-l", str(prefix / "share/man/man1" / page)],
                    env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat"))
        assert shown.returncode == 0 and page[:-5].upper() + "(1)" in shown.stdout
    sample = (prefix / "share/doc/gtv-password-bank/GTVD.CFG.sample").read_text()
    assert "MSGPATH=" in sample and "BOARD=" in sample


def test_a_stripped_install_gives_the_same_files_and_programs_that_run(tmp_path):
    assert INSTALL + " --strip" in readme()
    prefix = tmp_path / "opt"
    done = run(["cmake", "--install", BUILD, "--prefix", str(prefix), "--strip"])
    assert done.returncode == 0, done.stderr
    assert files_under(prefix) == INSTALLED_FILES
    for program, version in (("gtvd", "GTVD 1.01\n"), ("gtv", "GTV 1.01\n")):
        assert run([str(prefix / "bin" / program), "--version"]).stdout == version
        assert os.path.getsize(prefix / "bin" / program) <= os.path.getsize(
            os.path.join(BUILD, program))


@pytest.mark.skipif(shutil.which("cpack") is None or shutil.which("dpkg-deb") is None,
                    reason="cpack or dpkg-deb is not installed")
def test_the_debian_package(tmp_path):
    assert PACKAGE in readme()
    made = run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                "-B", str(tmp_path)], umask=SYSOP_UMASK)
    assert made.returncode == 0, made.stdout + made.stderr
    deb = tmp_path / "gtv-password-bank_1.01_amd64.deb"
    assert deb.exists(), os.listdir(tmp_path)
    assert "gtv-password-bank_1.01_amd64.deb" in readme()

    def field(name):
        return run(["dpkg-deb", "-f", str(deb), name]).stdout.strip()
    assert field("Package") == "gtv-password-bank"
    assert field("Version") == "1.01"
    assert field("Architecture") == "amd64"
    assert field("Section") == "net"
    assert "<" in field("Maintainer") and "@" in field("Maintainer")
    assert "password bank" in field("Description")
    depends = [d.split()[0] for d in field("Depends").split(", ")]
    assert "libncursesw6" in depends and "libtinfo6" in depends and "libc6" in depends

    listing = run(["dpkg-deb", "-c", str(deb)]).stdout.splitlines()
    files = {line.split()[-1][len("./usr/"):] for line in listing if not line.startswith("d")}
    assert files == INSTALLED_FILES
    modes = {line.split()[-1]: line.split()[0] for line in listing}
    assert modes["./usr/bin/gtv"] == "-rwxr-xr-x" and modes["./usr/bin/gtvd"] == "-rwxr-xr-x"
    assert {m for name, m in modes.items() if name.endswith("/")} == {"drwxr-xr-x"}

    unpacked = tmp_path / "root"
    assert run(["dpkg-deb", "-x", str(deb), str(unpacked)]).returncode == 0
    assert run([str(unpacked / "usr/bin/gtv"), "-V"]).stdout == "GTV 1.01\n"
    assert run([str(unpacked / "usr/bin/gtvd"), "-V"]).stdout == "GTVD 1.01\n"

    docs = unpacked / "usr/share/doc/gtv-password-bank"
    with gzip.open(docs / "changelog.gz", "rt", encoding="utf-8") as changelog:
        assert changelog.readline().startswith("gtv-password-bank (1.01) ")
    copyright = (docs / "copyright").read_text()
    assert copyright.startswith(
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")


@pytest.mark.skipif(shutil.which("cpack") is None or shutil.which("lintian") is None,
                    reason="cpack or lintian is not installed")
def test_lintian_finds_no_error_and_no_warning_in_the_package(tmp_path):
    """Its notes (I:) stay: spelling notes on the programs' own screen
    texts, kept as they were, and hardening notes."""
    made = run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                "-B", str(tmp_path)], umask=SYSOP_UMASK)
    assert made.returncode == 0, made.stdout + made.stderr
    home = tmp_path / "home"
    home.mkdir()
    # lintian unpacks into TMPDIR and cannot open its own files there when
    # that path is not ASCII (it decodes the name twice): in such a run it
    # gets a fresh directory of its own under /tmp, removed after.
    work = str(tmp_path) if str(tmp_path).isascii() else tempfile.mkdtemp(prefix="gtv-lintian-",
                                                                          dir="/tmp")
    env = {"PATH": os.environ["PATH"], "HOME": str(home), "LC_ALL": "C.UTF-8", "TMPDIR": work}
    try:
        checked = subprocess.run(["lintian", "--display-info", "--no-cfg", "--fail-on",
                                  "error,warning",
                                  str(tmp_path / "gtv-password-bank_1.01_amd64.deb")],
                                 capture_output=True, text=True, timeout=600, env=env)
    finally:
        if work != str(tmp_path):
            shutil.rmtree(work)
    tags = checked.stdout.splitlines()
    faults = [t for t in tags if not t.startswith(("I: ", "N: ", "P: "))]
    assert faults == [], checked.stdout + checked.stderr
    assert checked.returncode == 0, checked.stderr
