#!/usr/bin/env python3
"""Checks who may use whom among the project's folders.

The layers are stated once, in tools/layers.txt: each folder, the library
CMake builds from it, and the folders it may use. A module is a header and
its .cpp (same path, without the extension). The check fails when
  - a folder includes a header of a folder it may not use,
  - a file outside a folder includes that folder's internal/ headers,
  - the door includes any header of the door kit but door_kit.h,
  - modules include each other in a loop, however long,
  - a folder's CMakeLists.txt links a project library of a folder it may
    not use, or its links, followed through, leave out a folder it may use,
  - the README's table of folders names other folders in a "Uses" cell.
Tests, tools and the benchmark may use everything; their own loops count.
Run from anywhere: python3 tools/check_layers.py [source root]
"""
import os
import re
import sys

LAYERS_FILE = "tools/layers.txt"
README_HEADING = "### Architecture: the folders and who uses whom"
TARGET_LINKS = re.compile(r"target_link_libraries\(\s*(\S+)\s+(?:PUBLIC|PRIVATE|INTERFACE)?([^)]*)\)")


def read_layers(root):
    """{folder: (library, [folders it may use])}, in the file's order."""
    layers = {}
    with open(os.path.join(root, LAYERS_FILE), encoding="utf-8") as f:
        for line in f:
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            folder, library, uses = words[0], words[1], words[2:]
            layers[folder] = (library, [] if uses == ["-"] else uses)
    return layers


# The door sees the kit through this one header.
DOOR_KIT_HEADER = "platform/doorkit/door_kit.h"
UNCHECKED = ("tests", "bench", "tools")
INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    """The folder a source file belongs to (internal/ is its parent's)."""
    parts = os.path.dirname(path).split("/")
    if parts and parts[-1] == "internal":
        parts = parts[:-1]
    return "/".join(parts)


def read_includes(root, uses):
    includes = {}
    for top in list(uses) + list(UNCHECKED):
        base = os.path.join(root, top)
        for dirpath, dirnames, filenames in os.walk(base):
            rel_dir = os.path.relpath(dirpath, root)
            if rel_dir.startswith("build"):
                continue
            for name in filenames:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(rel_dir, name)
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                    includes[path] = [m.group(1) for m in map(INCLUDE.match, f) if m]
    return includes


def layer_faults(includes, uses):
    faults = []
    for path, targets in sorted(includes.items()):
        here = folder_of(path)
        if here.split("/")[0] in UNCHECKED:
            continue
        for target in targets:
            there = folder_of(target)
            if there == here:
                continue
            if there not in uses:
                faults.append(f"{path}: includes {target}, which is no project folder's")
            elif there not in uses.get(here, []):
                faults.append(f"{path}: {here}/ may not use {there}/ ({target})")
            elif "/internal/" in target:
                faults.append(f"{path}: includes {target}, internal to {there}/")
            elif here == "door" and there == "platform/doorkit" and target != DOOR_KIT_HEADER:
                faults.append(f"{path}: the door sees the kit through {DOOR_KIT_HEADER} only")
    return faults


def module_loops(includes):
    graph = {}
    for path, targets in includes.items():
        module = path.rsplit(".", 1)[0]
        graph.setdefault(module, set())
        for target in targets:
            other = target.rsplit(".", 1)[0]
            if other != module:
                graph[module].add(other)
    # Tarjan's strongly connected components, iteratively.
    index, low, on_stack, stack, loops = {}, {}, set(), [], []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph.get(start, ()))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    loops.append(sorted(component))
    return [f"modules include each other: {' <-> '.join(loop)}" for loop in loops]


def link_faults(root, layers):
    """Each folder's target_link_libraries against the layers."""
    folder_of_library = {library: folder for folder, (library, _) in layers.items()}
    links = {}
    for folder in layers:
        path = os.path.join(root, folder, "CMakeLists.txt")
        with open(path, encoding="utf-8") as f:
            text = re.sub(r"#[^\n]*", "", f.read())
        for target, names in TARGET_LINKS.findall(text):
            if target == layers[folder][0]:
                links[folder] = [folder_of_library[n] for n in names.split()
                                 if n in folder_of_library]
    faults = []
    for folder, (library, uses) in layers.items():
        linked = links.get(folder, [])
        for other in linked:
            if other not in uses:
                faults.append(f"{folder}/CMakeLists.txt: {library} links {layers[other][0]}, "
                              f"but {folder}/ may not use {other}/")
        reached, work = set(), list(linked)
        while work:
            other = work.pop()
            if other not in reached:
                reached.add(other)
                work.extend(links.get(other, []))
        for other in uses:
            if other not in reached:
                faults.append(f"{folder}/CMakeLists.txt: {library} does not link "
                              f"{layers[other][0]} ({other}/), directly or through another")
    return faults


def readme_faults(root, layers):
    """The README's table: one row per folder, its "Uses" the folder's."""
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        lines = f.read().split("\n")
    if README_HEADING not in lines:
        return [f"README.md: no section {README_HEADING!r}"]
    rows = {}
    for line in lines[lines.index(README_HEADING) + 1:]:
        if line.startswith("#"):
            break
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 3 and cells[0].startswith("`"):
            named = [n for n in re.findall(r"`([^`]+)`", cells[2]) if n in layers]
            rows[cells[0].strip("`")] = named
    faults = []
    for folder, (_, uses) in layers.items():
        if folder not in rows:
            faults.append(f"README.md: the table of folders has no row for {folder}")
        elif rows[folder] != uses:
            faults.append(f"README.md: {folder} uses {', '.join(uses) or 'nothing'}, "
                          f"the table says {', '.join(rows[folder]) or 'nothing'}")
    for folder in rows:
        if folder not in layers:
            faults.append(f"README.md: the table of folders names {folder}, not in {LAYERS_FILE}")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    layers = read_layers(root)
    uses = {folder: folder_uses for folder, (_, folder_uses) in layers.items()}
    includes = read_includes(root, uses)
    faults = (layer_faults(includes, uses) + module_loops(includes) + link_faults(root, layers) +
              readme_faults(root, layers))
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{len(includes)} files: every include within the layers, no loop; the links and the "
          f"README's table as {LAYERS_FILE} says")
    return 0


if __name__ == "__main__":
    sys.exit(main())
