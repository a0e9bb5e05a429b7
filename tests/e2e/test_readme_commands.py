"""The commands the README shows, run (or, for the long ones, checked
against what they name) so that the README cannot drift from the system:
its build line, its crontab lines, its addr2line line on a real fault log,
its fuzz example's harnesses, and every path of the repository it names."""
import os
import re
import shlex
import shutil
import subprocess

import pytest

from door_fixtures import door_env, install, run_door_pipes
from manager_session import Gtv, at_main_menu, check_value, config_bytes, deposit_record, log_in

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
TEXT = open(os.path.join(SOURCE, "README.md"), encoding="utf-8").read()
FLAT = " ".join(TEXT.split())  # lines joined: commands in backticks may wrap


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
    g = Gtv(home)
    try:
        log_in(g, "SwordFish")
        at_main_menu(g)
        g.send("q")
        assert g.wait_exit() == 0
    finally:
        g.close()
    (home / "UPW.DAT").write_bytes(
        deposit_record("ANNA BERG", "555 0000", "ADAMS", "ZEBRA", "01-02-24"))
    cron = re.findall(r"^ +((?:\S+ ){5})(GTV_HOME=\S+ \S+ --\w+)$", TEXT, re.M)
    assert [c.split()[-1] for _, c in cron] == ["--import", "--check"]
    outputs = []
    for _, command in cron:
        command = command.replace("/opt/gtv/bin/gtv", shlex.quote(os.environ["GTV"]))
        command = command.replace("/opt/gtv", shlex.quote(str(home)))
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
