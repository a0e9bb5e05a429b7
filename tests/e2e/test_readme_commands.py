"""The commands the README shows, run (or, for the long ones, checked
against what they name) so that the README cannot drift from the system:
its build line, its install section followed by a sysop, its crontab
lines, its addr2line line on a real fault log, its fuzz example's
harnesses, every path of the repository it names, its example of the
password check value and what it says a dBASE reader sees of GTV.DBF."""
import os
import pathlib
import re
import shlex
import shutil
import struct
import subprocess
import tempfile
import zlib

import dbfread
import pexpect
import pytest
from pexpect.popen_spawn import PopenSpawn

from door_fixtures import door_env, dorinfo, exitinfo, install, run_door_pipes
from hudson_fixture import read_messages
from manager_session import (ENTER, Gtv, at_main_menu, check_value, config_bytes,
                             deposit_record, log_in, log_in_and_leave)

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TEXT = open(os.path.join(SOURCE, "README.md"), encoding="utf-8").read()
FLAT = " ".join(TEXT.split())  # lines joined: commands in backticks may wrap
# The build tree: the programs lie at its top (the tests run a copy of gtv).
BUILD = os.path.dirname(os.environ.get("BUILT_GTV", os.environ["GTV"]))


def code_spans():
    return re.findall(r"`([^`]+)`", FLAT)


def test_the_build_line_configures_the_programs_without_the_tests(tmp_path):
    line = "cmake -S . -B build -G Ninja -DGTV_BUILD_TESTS=OFF && cmake --build build"
    assert line in FLAT
    configure = line.split(" && ")[0].split()
    configure[configure.index("-B") + 1] = str(tmp_path / "build")
    done = subprocess.run(configure, cwd=SOURCE, capture_output=True, text=True, timeout=240)
    assert done.returncode == 0, done.stderr
    ninja = (tmp_path / "build" / "build.ninja").read_text()
    assert "build gtv:" in ninja and "build gtvd:" in ninja
    assert "unit_tests" not in ninja


def test_without_googletest_the_tests_are_left_out(tmp_path):
    """As on a machine without libgtest-dev: the option defaults to off."""
    done = subprocess.run(["cmake", "-S", SOURCE, "-B", str(tmp_path), "-G", "Ninja",
                           "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"],
                          capture_output=True, text=True, timeout=240)
    assert done.returncode == 0, done.stderr
    assert "GTV_BUILD_TESTS:BOOL=OFF" in (tmp_path / "CMakeCache.txt").read_text()
    assert "unit_tests" not in (tmp_path / "build.ninja").read_text()


def test_tools_test_sh_asks_for_the_tests():
    script = open(os.path.join(SOURCE, "tools", "test.sh")).read()
    configures = [line for line in script.splitlines() if line.startswith("cmake -S")]
    assert len(configures) == 2 and all("-DGTV_BUILD_TESTS=ON" in c for c in configures)
    assert "-DGTV_BUILD_TESTS=ON" in open(os.path.join(SOURCE, "tools", "fuzz.sh")).read()


def test_the_crontab_lines_import_and_check(tmp_path):
    home = tmp_path / "opt"
    home.mkdir()
    (home / "GTV.CFG").write_bytes(config_bytes(check_value("SwordFish")))
    log_in_and_leave(home, "SwordFish")
    (home / "UPW.DAT").write_bytes(
        deposit_record("ANNA BERG", "555 0000", "ADAMS", "ZEBRA", "01-02-24"))
    cron = re.findall(r"^ +((?:\S+ ){5})(umask 077; GTV_HOME=\S+ \S+ --\w+)$", TEXT, re.M)
    assert [c.split()[-1] for _, c in cron] == ["--import", "--check"]
    outputs = []
    for _, command in cron:
        command = command.replace("/opt/gtv/bin/gtv", shlex.quote(os.environ["GTV"]))
        command = command.replace("/srv/gtv", shlex.quote(str(home)))
        done = subprocess.run(["sh", "-c", command], stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=60)
        assert (done.returncode, done.stderr) == (0, "")
        outputs.append(done.stdout)
    assert outputs[0] == "1 record(s) added...\n"
    assert "agree with it" in outputs[1]


def test_addr2line_names_the_function_of_a_fault_log_line(tmp_path):
    if shutil.which("addr2line") is None:
        pytest.skip("addr2line (binutils) is not installed")
    [command] = [c for c in code_spans() if c.startswith("addr2line")]
    assert re.fullmatch(r"addr2line -C -f -e gtvd 0x[0-9a-f]+", command)
    example = re.search(r"`Error : 216 \((\w{4}):(\w{4})\)`", FLAT)
    assert int(example.group(1) + example.group(2), 16) == int(command.split()[-1], 16)

    door, node = install(tmp_path)
    code, _, _ = run_door_pipes(node, door, env=door_env(door, node, GTVD_FAULT="segv"))
    assert code == 216
    log = (door / "GTVD01.LOG").read_bytes().decode("cp437")
    segment, offset = re.search(r"Error : 216 \((\w{4}):(\w{4})\)", log).groups()
    words = command.split()
    words[words.index("gtvd")] = os.environ["GTVD"]
    words[-1] = hex(int(segment + offset, 16))
    done = subprocess.run(words, capture_output=True, text=True, timeout=60)
    function = done.stdout.splitlines()[0]
    if function == "??":
        pytest.skip("the door was built without symbols")
    assert function == "RaiseTestFault()"


def test_the_fuzz_example_names_harnesses_that_exist():
    cmake = open(os.path.join(SOURCE, "tests", "CMakeLists.txt")).read()
    harnesses = re.search(r"set\(fuzz_targets ([^)]*)\)", cmake).group(1).split()
    named = re.findall(r'FUZZ_TARGETS="([^"]*)"', FLAT)
    assert named
    for targets in named:
        assert set(targets.split()) <= set(harnesses), targets
    table = re.findall(r"^\| `(\w+)` \| ", TEXT[TEXT.index("| Harness |"):], re.M)
    assert sorted(table) == sorted(harnesses)


def test_every_path_of_the_repository_it_names_exists():
    roots = ("tools/", "tests/", "doc/", "platform/", "manager/", "door/", "shared/", "bench/")
    paths = [c for c in code_spans() if c.startswith(roots) and " " not in c and "<" not in c]
    assert len(paths) > 10
    missing = [p for p in paths if not os.path.exists(os.path.join(SOURCE, p))]
    assert missing == []


# The install section, followed by a sysop. Each command the section shows,
# and who runs it: "root" (its sudo), "sysop" (his shell, after his
# ~/.profile lines), "bbs" (the BBS starting the door), "cron" (the sysop's
# crontab), "profile" (the lines themselves).
INSTALL_COMMANDS = {
    "cmake -S . -B build -G Ninja -DGTV_BUILD_TESTS=OFF && cmake --build build": "build",
    "sudo usermod -a -G bbs sysop": "root",
    "sudo cmake --install build --prefix /opt/gtv --strip": "root",
    "cd build && cpack -G DEB && sudo apt install ./gtv-password-bank_1.01_amd64.deb": "package",
    "sudo install -d -m 3770 -o sysop -g bbs /srv/gtv": "root",
    "umask 077": "profile",
    'export GTV_HOME=/srv/gtv PATH="/opt/gtv/bin:$PATH"': "profile",
    "install -m 640 /opt/gtv/share/doc/gtv-password-bank/GTVD.CFG.sample /srv/gtv/GTVD.CFG":
    "sysop",
    "cd /srv/gtv && truncate -s 406 MSGINFO.BBS && touch MSGIDX.BBS MSGTOIDX.BBS MSGHDR.BBS "
    "MSGTXT.BBS && chmod 660 MSG*.BBS": "sysop",
    "sed -i 's|^BOARD=.*|BOARD=1|; s|^MSGPATH=.*|MSGPATH=/srv/gtv/|' /srv/gtv/GTVD.CFG": "sysop",
    "gtv": "sysop at a terminal",
    "cd /bbs/node1 && umask 002 && RA=/bbs/ra GTV_HOME=/srv/gtv /opt/gtv/bin/gtvd /S /N1": "bbs",
    "0 3 * * * umask 077; GTV_HOME=/srv/gtv /opt/gtv/bin/gtv --import": "cron",
    "30 3 * * 0 umask 077; GTV_HOME=/srv/gtv /opt/gtv/bin/gtv --check": "cron",
}
# Run as root, the test gives the sysop and the BBS user ids of their own
# (numbers no account has: nothing in /etc is touched) and runs each side
# under setpriv; as another user, both sides are that user.
SYSOP_ID, BBS_ID = 64001, 64002
# The PATH that sudo gives root's commands (Debian's secure_path).
SUDO_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"


def install_section():
    return TEXT[TEXT.index("## Installing for a BBS\n"):TEXT.index("File names are found")]


def test_every_command_of_the_install_section_is_followed_below():
    shown = re.findall(r"^    (\S.*)$", install_section(), re.M)
    assert sorted(shown) == sorted(INSTALL_COMMANDS)


class Machine:
    """A sysop's machine in a private directory: /opt, /srv and /bbs of the
    README are directories in it, and the commands are run with those
    paths put in, from the directory the README says."""

    def __init__(self, root):
        self.root = root
        self.as_root = os.geteuid() == 0
        self.sysop = SYSOP_ID if self.as_root else os.getuid()
        self.bbs = BBS_ID if self.as_root else os.getgid()
        self.source = root / "src"  # the source directory, its build tree the suite's
        self.source.mkdir()
        os.symlink(BUILD, self.source / "build")
        for name in ("srv", "bbs/node1", "bbs/ra", "home"):
            (root / name).mkdir(parents=True)
        self.home = root / "home"

    def put_in(self, command):
        """The command with the machine's paths for the README's, each
        quoted as the shell reads it where it stands (bare, in "...", in
        '...'), so that a test directory with a blank or an ö works too."""
        command = command.replace("-o sysop -g bbs", "-o %d -g %d" % (self.sysop, self.bbs))
        out, quote, i = "", None, 0
        while i < len(command):
            path = next((p for p in ("/opt/gtv", "/srv/gtv", "/bbs") if command.startswith(p, i)),
                        None)
            if path is not None:
                mine = str(self.root) + path
                if quote is None:
                    out += shlex.quote(mine)
                elif quote == '"':
                    out += re.sub(r'(["$`\\])', r"\\\1", mine)
                else:
                    assert not set(mine) & set("'|&\\"), "a path sed or '...' cannot hold"
                    out += mine
                i += len(path)
                continue
            c = command[i]
            if quote is None and c in "'\"":
                quote = c
            elif c == quote:
                quote = None
            out += c
            i += 1
        return out

    def who(self, side):
        """setpriv's words for running as the sysop (in the BBS's group) or as
        the BBS's user; nothing for root, or when the test is not root."""
        if not self.as_root or side == "root":
            return []
        if side in ("sysop", "cron"):
            return ["setpriv", "--reuid=%d" % SYSOP_ID, "--regid=%d" % SYSOP_ID,
                    "--groups=%d" % BBS_ID]
        return ["setpriv", "--reuid=%d" % BBS_ID, "--regid=%d" % BBS_ID, "--clear-groups"]

    def env(self, side=None, **extra):
        env = {"PATH": os.environ["PATH"], "HOME": str(self.home), "LANG": "C", "SHELL": "/bin/sh"}
        if side == "root":
            env["PATH"] = SUDO_PATH + ":" + env["PATH"]
        env.update(extra)
        return env

    def profile(self):
        return "\n".join(self.put_in(c) for c, side in INSTALL_COMMANDS.items()
                         if side == "profile")

    def run(self, command, side, cwd=None, env=None, umask=0o022):
        """`side` runs `command` with sh from `cwd` (the source directory
        unless given); the sysop's shell reads his profile lines first.
        Every side starts from Debian's umask 022: only what the README
        says changes it."""
        script = self.put_in(command)
        if side == "sysop":
            script = self.profile() + "\n" + script
        words = self.who(side) + ["sh", "-c", script]
        done = subprocess.run(words, cwd=cwd or self.source, env=env or self.env(side),
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=240, umask=umask)
        assert done.returncode == 0, (command, done.stdout, done.stderr)
        return done.stdout


def visit_with_a_deposit_and_a_note(machine, command, password):
    words = machine.who("bbs") + ["sh", "-c", machine.put_in(command)]
    door = PopenSpawn(words, cwd=str(machine.root), env=machine.env(GTVD_WAIT_SCALE="0"),
                      timeout=20)
    script = [(b"would you like to store your password? (Y/N) ", b"y"),
              (b"Please press any key to continue", b" "),
              (b"we will get you going", b" "),
              (b"Is the name displayed correct? (Y/N) ", b"y"),
              (b"International Phone number? (Y/N) ", b"n"),
              (b"VOICE Phone number to contact you: ", b"5551234567\r"),
              (b"maiden name (for verification): ", b"Smith\r"),
              (b"And your system password: ", password.encode() + b"\r"),
              (b"Is the information correct? <Y/N> ", b"y"),
              (b"Private note to the Sysop? <Y/N> ", b"y"),
              (b"[" + b"-" * 70 + b"]", b"Please call me back\r\r"),
              (b"Do you wish to send this message? <Y/N> ", b"y")]
    for prompt, answer in script:
        door.expect_exact(prompt)
        door.send(answer)
    door.expect(pexpect.EOF)
    door.wait()
    return door.exitstatus


def test_the_install_section_as_a_sysop_follows_it():
    """From a build tree to a bank with the door's deposit and note, the
    manager's first start, a log comment and the crontab's import, each
    command as the section gives it, in its order, as its side."""
    # Other users must be able to pass the directories above the machine.
    machine = Machine(pathlib.Path(tempfile.mkdtemp(prefix="sysop-")))
    os.chmod(machine.root, 0o711)
    if machine.as_root:
        etc = machine.root / "etc"  # usermod's --prefix: a private /etc
        etc.mkdir()
        (etc / "passwd").write_text("sysop:x:%d:%d::/home/sysop:/bin/sh\n"
                                    "bbs:x:%d:%d::/home/bbs:/bin/sh\n" % ((SYSOP_ID,) * 2 +
                                                                          (BBS_ID,) * 2))
        (etc / "group").write_text("sysop:x:%d:\nbbs:x:%d:\n" % (SYSOP_ID, BBS_ID))
        [usermod] = [c for c in INSTALL_COMMANDS if c.startswith("sudo usermod")]
        machine.run(usermod.replace("sudo usermod", "usermod --prefix " +
                                    shlex.quote(str(machine.root))), "root")
        assert "bbs:x:%d:sysop\n" % BBS_ID in (etc / "group").read_text()
        for node in ("bbs", "bbs/node1"):
            os.chown(machine.root / node, BBS_ID, BBS_ID)
    for command, side in INSTALL_COMMANDS.items():
        if side == "root" and command.startswith("sudo cmake --install"):
            machine.run(command.replace("sudo ", ""), "root")
        elif side == "root" and command.startswith("sudo install -d"):
            machine.run(command.replace("sudo ", ""), "root")
    bank = machine.root / "srv/gtv"
    assert oct(os.stat(bank).st_mode & 0o7777) == "0o3770"
    assert (os.stat(bank).st_uid, os.stat(bank).st_gid) == (machine.sysop, machine.bbs)

    sysop_steps = [c for c, side in INSTALL_COMMANDS.items() if side == "sysop"]
    for command in sysop_steps:
        machine.run(command, "sysop")
    cfg = (bank / "GTVD.CFG").read_text()
    assert "\nBOARD=1\n" in cfg and "\nMSGPATH=%s/srv/gtv/\n" % machine.root in cfg
    # What the door reads or writes is the group's; the sysop's own files are his.
    modes = {"GTVD.CFG": "0o640", "MSGINFO.BBS": "0o660", "MSGTXT.BBS": "0o660"}
    assert {name: oct(os.stat(bank / name).st_mode & 0o777) for name in modes} == modes
    assert {os.stat(bank / name).st_gid for name in modes} == {machine.bbs}

    # Step 7: the first start, a password too short, then Configure, Access
    # Password. The sysop's gtv is the installed one his PATH finds.
    [first_start] = [c for c, side in INSTALL_COMMANDS.items() if side == "sysop at a terminal"]
    shell = machine.who("sysop") + ["sh", "-c", machine.profile() + "\nexec " + first_start, "sh"]
    g = Gtv(bank, env={"HOME": str(machine.home)}, prefix=shell)
    try:
        g.wait_for("Set Access Password")
        g.send("abcd" + ENTER)
        g.wait_for("Minimum 5 characters, No Update!")
        at_main_menu(g)
        g.send("c")
        g.wait_for("Set your PID, Personal ID password for access")
        g.send("a")
        g.wait_for("Set Access Password")
        g.send("SwordFish" + ENTER)
        g.wait_gone("Updating Configuration File....")
        g.send("q")
        assert g.wait_exit() == 0
    finally:
        g.close()
    assert struct.unpack_from("<I", (bank / "GTV.CFG").read_bytes())[0] == check_value("SwordFish")
    for name in ("GTV.CFG", "GTV.DBF"):
        assert oct(os.stat(bank / name).st_mode & 0o777) == "0o600", name

    # Step 8: a caller deposits and leaves a note.
    node = machine.root / "bbs/node1"
    (node / "DORINFO1.DEF").write_bytes(dorinfo())
    (node / "EXITINFO.BBS").write_bytes(exitinfo(password="Secret"))
    if machine.as_root:
        for name in ("DORINFO1.DEF", "EXITINFO.BBS"):
            os.chown(node / name, BBS_ID, BBS_ID)
    [door_line] = [c for c, side in INSTALL_COMMANDS.items() if side == "bbs"]
    assert visit_with_a_deposit_and_a_note(machine, door_line, "Secret") == 0
    log = os.stat(bank / "GTVDUSE.LOG")
    assert (oct(log.st_mode & 0o777), log.st_gid) == ("0o664", machine.bbs)
    [note] = read_messages(bank)
    assert note["board"] == 1 and note["text"].startswith(b"Please call me back")

    # The sysop's log comment on the door's log, then cron's import.
    g = Gtv(bank, env={"HOME": str(machine.home)}, prefix=shell)
    try:
        log_in(g, "SwordFish")
        at_main_menu(g)
        g.send("u")
        g.send("l")
        g.wait_for("Comment? :")
        g.send("called him back" + ENTER)
        g.wait_gone("Comment? :")
        g.send("q")
        assert g.wait_exit() == 0
    finally:
        g.close()
    assert b"called him back" in (bank / "GTVDUSE.LOG").read_bytes()
    # An index lost overnight: the import rebuilds both, as cron's run.
    (bank / "PMAID.IND").unlink()
    cron = {"PATH": "/usr/bin:/bin", "HOME": str(machine.home), "SHELL": "/bin/sh"}
    said = [machine.run(c.split(" ", 5)[5], "cron", cwd=machine.home, env=cron)
            for c, side in INSTALL_COMMANDS.items() if side == "cron"]
    assert said[0] == ("Index files rebuilt (PMAID.IND: File not found (error 2)).\n"
                       "1 record(s) added...\n")
    assert not (bank / "UPW.DAT").exists()
    assert "agree with it" in said[1]
    # The index files made anew under cron's run are still the sysop's alone.
    mine = {name: "0o600" for name in ("GTV.CFG", "GTV.DBF", "PNAME.IND", "PMAID.IND")}
    assert {name: oct(os.stat(bank / name).st_mode & 0o777) for name in mine} == mine


@pytest.mark.skipif(shutil.which("cpack") is None or shutil.which("apt-get") is None,
                    reason="cpack or apt-get is not installed")
def test_the_package_line_finds_the_package_it_made(tmp_path):
    """From the source directory: cpack in build/, then apt on the path the
    line names. apt only simulates (nothing of the machine changes); run as
    root, dpkg then installs and removes the package in a private root."""
    [line] = [c for c, side in INSTALL_COMMANDS.items() if side == "package"]
    build = tmp_path / "src" / "build"  # the suite's build tree's package set-up, beside it
    build.mkdir(parents=True)
    shutil.copy(os.path.join(BUILD, "CPackConfig.cmake"), build)
    simulated = line.replace("sudo apt install", "apt-get install --simulate")
    done = subprocess.run(["sh", "-c", simulated], cwd=tmp_path / "src", capture_output=True,
                          text=True, timeout=240, stdin=subprocess.DEVNULL,
                          env={"PATH": os.environ["PATH"], "HOME": os.environ["HOME"],
                               "LANG": "C.UTF-8"})
    assert done.returncode == 0, done.stdout + done.stderr
    assert "Inst gtv-password-bank (1.01 " in done.stdout
    deb = build / line.split("./")[-1]
    if os.geteuid() != 0:
        return
    root = tmp_path / "root"
    for name in ("var/lib/dpkg/info", "var/lib/dpkg/updates"):
        (root / name).mkdir(parents=True)
    (root / "var/lib/dpkg/status").touch()
    dpkg = ["dpkg", "--root=" + str(root), "--force-depends"]  # the libraries are the machine's
    as_root = {"PATH": SUDO_PATH, "HOME": os.environ["HOME"], "LANG": "C.UTF-8"}
    installed = subprocess.run(dpkg + ["-i", str(deb)], capture_output=True, text=True, timeout=120,
                               env=as_root)
    assert installed.returncode == 0, installed.stderr
    assert subprocess.run([str(root / "usr/bin/gtv"), "-V"], capture_output=True,
                          text=True).stdout == "GTV 1.01\n"
    (root / "srv/gtv").mkdir(parents=True)
    (root / "srv/gtv/GTV.DBF").write_bytes(b"the bank")
    removed = subprocess.run(dpkg + ["-r", "gtv-password-bank"], capture_output=True, text=True,
                             timeout=120, env=as_root)
    assert removed.returncode == 0, removed.stderr
    assert not (root / "usr/bin/gtv").exists()
    assert (root / "srv/gtv/GTV.DBF").read_bytes() == b"the bank"


def test_the_example_check_value_is_the_complement_of_zlibs_and_the_programs_take_it(tmp_path):
    example = re.search(r"the password `(\w+)` \(`(\w+)` once folded\) has the check value "
                        r"`0x([0-9A-F]{8})` \(bytes `([0-9A-F ]+)`\), where "
                        r"`zlib.crc32\(b\"(\w+)\"\)` is `0x([0-9A-F]{8})`", FLAT)
    password, folded, value, stored, crc_of, usual = example.groups()
    value, usual = int(value, 16), int(usual, 16)
    assert (folded, crc_of) == (password.upper(), password.upper())
    assert zlib.crc32(folded.encode()) == usual and value == usual ^ 0xFFFFFFFF
    assert bytes.fromhex(stored) == struct.pack("<I", value)
    [python] = [c for c in code_spans() if c.startswith("zlib.crc32(password")]
    assert eval(python, {"zlib": zlib, "password": password}) == value
    offset = int(re.search(r"four bytes at offset (\d+), least significant first", FLAT).group(1))

    # The door takes the password against that value, and refuses it
    # against the usual CRC-32; the manager's GTV.CFG takes the same rule.
    keys = b"Y  " + b"YN5551234567\rsmith\r" + password.encode() + b"\rYN"
    for stored_value, accepted in ((value, True), (usual, False)):
        case = tmp_path / ("%08X" % stored_value)
        case.mkdir()
        record = bytearray(exitinfo())
        struct.pack_into("<I", record, offset, stored_value)
        door, node = install(case, drop=dorinfo(graphics="0"), exit_info=bytes(record))
        _, out, _ = run_door_pipes(node, door, keys=keys, env=door_env(door, node))
        assert (b"Verifying password..... OK!" in out) == accepted
        assert (door / "UPW.DAT").exists() == accepted
    home = tmp_path / "bank"
    home.mkdir()
    (home / "GTV.CFG").write_bytes(struct.pack("<I", value) + bytes(49))
    log_in_and_leave(home, password.lower())


@pytest.mark.parametrize("reader, stops_with", [
    ({"encoding": "cp437"}, (ValueError, "invalid date")),
    ({}, (UnicodeDecodeError, "'ascii' codec can't decode")),
])
def test_a_dbase_reader_gets_the_header_and_stops_at_the_first_record(tmp_path, reader,
                                                                      stops_with):
    """What the README says python3-dbfread reads of GTV.DBF, on a bank of
    two deposits, one of them marked for deletion at the record screen."""
    assert 'stops at the first record with "invalid date" (told `encoding="cp437"`' in FLAT
    (tmp_path / "GTV.CFG").write_bytes(config_bytes(check_value("SwordFish")))
    (tmp_path / "UPW.DAT").write_bytes(
        deposit_record("ANNA BERG", "555 0000", "ADAMS", "ZEBRA", "01-02-24") +
        deposit_record("BOB BERG", "555 1111", "BAKER", "YAK", "01-03-24"))
    g = Gtv(tmp_path, clock="2024-06-15 10:00:00")
    try:
        log_in(g, "SwordFish")
        at_main_menu(g)
        g.send("a")
        g.wait_for("2 record(s) added...")
        g.send(" ")
        g.wait_gone("record(s) added...")
        g.send("r")
        g.wait_for("User Name   : ")
        g.send("d")
        g.wait_for("DELETED")
        g.send("q")
        g.send("q")
        assert g.wait_exit() == 0
    finally:
        g.close()
    table = dbfread.DBF(str(tmp_path / "GTV.DBF"), **reader)
    assert (len(table), table.date.isoformat()) == (1, "2024-06-15")  # the records not deleted
    assert [(f.name, f.type, f.length) for f in table.fields] == [
        ("NAME", "C", 35), ("VOICE", "C", 18), ("MAIDEN", "C", 15), ("PASSWRD", "C", 15),
        ("ENTRYDATE", "D", 8)]
    assert len(table.deleted) == 1
    error, text = stops_with
    with pytest.raises(error, match=re.escape(text)):
        next(iter(table))
