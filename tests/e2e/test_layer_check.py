"""The layer check (tools/check_layers.py) on small trees of its own: a
tree as the layers file states it passes, and each kind of drift between
the one statement of the layers and the includes, the CMake links or the
README's table is named."""
import os
import subprocess
import sys

import pytest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(SOURCE, "tools", "check_layers.py")

LAYERS = """# folder library uses
low   low_lib   -
mid   mid_lib   low
top   top_lib   mid low
"""
README = """# A project

### Architecture: the folders and who uses whom

| Folder | Holds | Uses |
|---|---|---|
| `low` | the bottom | nothing |
| `mid` | the middle, through `mid.h` | `low` |
| `top` | the top | `mid`, `low` |

## Next section
"""
CMAKE = {
    "low": "gtv_library(low_lib)\n",
    "mid": "# Uses low.\ngtv_library(mid_lib)\ntarget_link_libraries(mid_lib PUBLIC low_lib)\n",
    "top": "gtv_library(top_lib)\ntarget_link_libraries(top_lib PUBLIC mid_lib m)\n",
}
SOURCES = {
    "low/low.h": "#pragma once\n",
    "mid/mid.h": '#pragma once\n#include "low/low.h"\n',
    "top/top.cpp": '#include "mid/mid.h"\n#include "low/low.h"\n',
}


def make_tree(root, replace=None):
    files = {"tools/layers.txt": LAYERS, "README.md": README}
    files.update({f"{folder}/CMakeLists.txt": text for folder, text in CMAKE.items()})
    files.update(SOURCES)
    files.update(replace or {})
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def run_check(root):
    env = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"}
    done = subprocess.run([sys.executable, CHECK, str(root)], capture_output=True, text=True,
                          env=env, timeout=60)
    return done.returncode, done.stdout


def test_a_tree_as_the_layers_file_states_it_passes(tmp_path):
    make_tree(tmp_path)
    code, out = run_check(tmp_path)
    assert code == 0, out
    assert "no loop" in out


@pytest.mark.parametrize("replace, named", [
    # an include against the layers
    ({"low/low.h": '#pragma once\n#include "mid/mid.h"\n'},
     "low/low.h: low/ may not use mid/ (mid/mid.h)"),
    # a link to a library of a folder the layers do not allow
    ({"low/CMakeLists.txt": "gtv_library(low_lib)\ntarget_link_libraries(low_lib PUBLIC mid_lib)\n"},
     "low/CMakeLists.txt: low_lib links mid_lib, but low/ may not use mid/"),
    # a folder the layers allow that the links, followed through, leave out
    ({"mid/CMakeLists.txt": "gtv_library(mid_lib)\n"},
     "top/CMakeLists.txt: top_lib does not link low_lib (low/), directly or through another"),
    # the README's table saying other uses than the layers
    ({"README.md": README.replace("| `mid`, `low` |", "| `mid` |")},
     "README.md: top uses mid, low, the table says mid"),
    ({"README.md": README.replace("| `low` | the bottom | nothing |\n", "")},
     "README.md: the table of folders has no row for low"),
    # the layers file itself changed: the tree no longer agrees with it
    ({"tools/layers.txt": LAYERS.replace("top   top_lib   mid low", "top   top_lib   mid")},
     "top/top.cpp: top/ may not use low/ (low/low.h)"),
])
def test_each_drift_from_the_layers_file_is_named(tmp_path, replace, named):
    make_tree(tmp_path, replace)
    code, out = run_check(tmp_path)
    assert code == 1
    assert named in out.splitlines(), out
