"""The manual pages gtvd(1) and gtv(1): well-formed roff, every option of
the programs' usage, every environment setting the sources read, and the
exit codes of the manager's scripted work."""
import os
import re
import subprocess

import pytest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# The folders whose code each program runs.
PROGRAMS = {
    "gtvd": ("door", "platform/doorkit", "platform/base", "shared"),
    "gtv": ("manager", "platform/toolkit", "platform/base", "shared"),
}
# How the sources read a setting: getenv("X"), the kit's EnvSeconds("X", ...),
# the door's EnvironmentSet("X"), the loop over the locale's names, and the
# serial ports' "GTVD_COM" + n.
READS = re.compile(r'(?:getenv|EnvSeconds|EnvironmentSet)\("(\w+)"|"(GTVD_COM)"'
                   r'|\{("LC_ALL"), ("LC_CTYPE"), ("LANG")\}')


def page(program):
    return open(os.path.join(SOURCE, "doc", program + ".1"), encoding="utf-8").read()


def section(text, name):
    return text.split("\n.SH " + name + "\n")[1].split("\n.SH ")[0]


def settings_read(folders):
    names = set()
    for folder in folders:
        for d, _, files in os.walk(os.path.join(SOURCE, folder)):
            for f in files:
                if f.endswith(".cpp"):
                    for m in READS.finditer(open(os.path.join(d, f), encoding="utf-8").read()):
                        names.update(g.strip('"') for g in m.groups() if g)
    return names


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
def test_every_setting_read_is_in_environment_and_in_the_readme(program):
    readme = open(os.path.join(SOURCE, "README.md"), encoding="utf-8").read()
    environment = section(page(program), "ENVIRONMENT")
    names = settings_read(PROGRAMS[program])
    assert {"GTV_HOME", "GTV_CLOCK", "GTV_DEPOSIT_KEY"} <= names
    for name in names:
        assert re.search(r"^\.B[IR]* .*\b" + name, environment, re.M), name
        if name not in ("TERM", "LC_ALL", "LC_CTYPE", "LANG"):
            assert name in readme, name


def test_the_scripted_works_exit_codes_are_listed():
    listed = re.findall(r"^\.TP\n\.B (\d+)\n", section(page("gtv"), "EXIT STATUS"), re.M)
    assert {"0", "1", "2", "64", "162", "214", "222"} <= set(listed)
    door = set(re.findall(r"^\.TP\n\.B ([\d ]+)\n", section(page("gtvd"), "EXIT STATUS"), re.M))
    assert {"0", "1", "2", "3", "4", "5", "21", "64", "255"} <= door
