"""The manual pages gtvd(1) and gtv(1): well-formed roff, every option of
the programs' usage, the environment settings as the settings module lists
them, and the exit codes."""
import os
import re
import subprocess
import zlib

import pytest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PROGRAMS = ("gtvd", "gtv")
# Read by the programs but not the bank's own (curses and the C library
# read them): in the pages, not in the settings module's table.
NOT_OURS = {"TERM", "LC_ALL", "LC_CTYPE", "LANG"}


def settings_table():
    """The settings module's table as the README prints it: name, readers,
    what the programs do when it is unset."""
    rows = subprocess.run([os.environ["SETTINGS_TABLE"]], capture_output=True, text=True,
                          check=True).stdout.splitlines()[2:]
    table = []
    for row in rows:
        cells = [c.strip() for c in row.strip("|").split(" | ")]
        table.append((cells[0].strip("`"), re.findall(r"`(\w+)`", cells[1]), cells[3]))
    return table


def page(program):
    return open(os.path.join(SOURCE, "doc", program + ".1"), encoding="utf-8").read()


def section(text, name):
    return text.split("\n.SH " + name + "\n")[1].split("\n.SH ")[0]


@pytest.mark.parametrize("program", PROGRAMS)
def test_the_page_is_clean_roff(program):
    done = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z",
                           os.path.join(SOURCE, "doc", program + ".1")],
                          capture_output=True, text=True, env=dict(os.environ, LC_ALL="C.UTF-8"))
    assert (done.returncode, done.stderr) == (0, "")


@pytest.mark.parametrize("program", PROGRAMS)
def test_every_option_of_the_usage_is_described(program):
    usage = subprocess.run([os.environ[program.upper()], "--help"], capture_output=True,
                           text=True).stdout
    options = set(re.findall(r"^  ((?:--|-|/)[\w?]+)", usage, re.M))
    options |= set(re.findall(r", ((?:--|-|/)[\w?]+)", usage))
    assert len(options) >= 4
    described = section(page(program), "OPTIONS").replace("\\-", "-")
    for option in options:
        letters = option.lstrip("-/")
        assert re.search(r"^\.B[IR]* .*" + re.escape(option[:len(option) - len(letters)]) +
                         re.escape(letters), described, re.M), option


@pytest.mark.parametrize("program", PROGRAMS)
def test_environment_lists_the_settings_modules_settings_of_the_program(program):
    """Each page's ENVIRONMENT has every setting the settings module gives
    the program, with its default when that is a number, and no other."""
    environment = section(page(program), "ENVIRONMENT")
    entries = {}  # name -> text of its entry
    for entry in environment.split(".TP\n")[1:]:
        head, _, body = entry.partition("\n")
        words = head.partition(" ")[2].replace(" n", "n")  # the macro left out
        for name in re.findall(r"[A-Z][A-Z0-9_]+n?\b", words):
            entries[name] = body
    ours = {name: unset for name, readers, unset in settings_table() if program in readers}
    assert len(ours) >= 6
    assert set(entries) - NOT_OURS == set(ours)
    for name, unset in ours.items():
        if unset.isdigit():
            assert "default " + unset in " ".join(entries[name].split()), name


def test_the_scripted_works_exit_codes_are_listed():
    listed = re.findall(r"^\.TP\n\.B (\d+)\n", section(page("gtv"), "EXIT STATUS"), re.M)
    assert {"0", "1", "2", "64", "78", "162", "214", "222"} <= set(listed)
    door = set(re.findall(r"^\.TP\n\.B ([\d ]+)\n", section(page("gtvd"), "EXIT STATUS"), re.M))
    assert {"0", "1", "2", "3", "4", "5", "21", "64", "78", "255"} <= door


def test_the_door_pages_check_value_example_is_the_complement_of_zlibs():
    text = " ".join(page("gtvd").replace("\\-", "-").split())
    password, value, folded, usual = re.search(
        r"The password \.B (\w+) has the check value 0x([0-9A-F]{8}); the usual CRC-32 of "
        r"\.BR (\w+) , 0x([0-9A-F]{8}), refuses", text).groups()
    assert folded == password.upper()
    assert int(usual, 16) == zlib.crc32(folded.encode())
    assert int(value, 16) == zlib.crc32(folded.encode()) ^ 0xFFFFFFFF
