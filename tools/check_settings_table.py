#!/usr/bin/env python3
"""Checks that the README's table of settings is the one the settings module
prints (build/tests/settings_table), line for line.

    python3 tools/check_settings_table.py README.md build/tests/settings_table
    python3 tools/check_settings_table.py --update README.md build/tests/settings_table

The table is the first block of lines starting with "|" after the heading
"## Settings"; --update writes the module's table there.
"""
import subprocess
import sys

HEADING = "## Settings"


def table_span(lines):
    """(first, end) of the table lines in the Settings section."""
    start = lines.index(HEADING)
    first = next(i for i in range(start + 1, len(lines)) if lines[i].startswith("|"))
    end = first
    while end < len(lines) and lines[end].startswith("|"):
        end += 1
    return first, end


def main(argv):
    update = "--update" in argv
    readme, generator = [a for a in argv if a != "--update"]
    wanted = subprocess.run([generator], check=True, capture_output=True,
                            text=True).stdout.splitlines()
    with open(readme, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if HEADING not in lines:
        print(f"{readme}: no section '{HEADING}'")
        return 1
    first, end = table_span(lines)
    if lines[first:end] == wanted:
        return 0
    if update:
        lines[first:end] = wanted
        with open(readme, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        return 0
    print(f"{readme}: the table of settings differs from the settings module's:")
    for have, want in zip(lines[first:end] + [""] * len(wanted), wanted + [""] * (end - first)):
        if have != want:
            print(f"  README: {have}\n  module: {want}")
    print("Run: python3 tools/check_settings_table.py --update README.md <build>/tests/settings_table")
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
