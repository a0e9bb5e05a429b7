#!/usr/bin/env python3
"""Checks who may use whom among the project's folders.

A module is a header and its .cpp (same path, without the extension). The
check fails when
  - a folder includes a header of a folder it may not use (USES below),
  - a file outside a folder includes that folder's internal/ headers,
  - the door includes any header of the door kit but door_kit.h,
  - modules include each other in a loop, however long.
Tests, tools and the benchmark may use everything; their own loops count.
Run from anywhere: python3 tools/check_layers.py [source root]
"""
import os
import re
import sys

# Each folder and the folders it may use, lowest first.
USES = {
    "platform/base": [],
    "platform/doorkit": ["platform/base"],
    "platform/toolkit": ["platform/base"],
    "shared": ["platform/base"],
    "vault": ["shared", "platform/base"],
    "door": ["vault", "shared", "platform/doorkit", "platform/base"],
    "manager/dbf": ["platform/toolkit", "platform/base"],
    "manager/common": ["manager/dbf", "vault", "platform/toolkit", "platform/base"],
    "manager/deposits": ["manager/common", "manager/dbf", "vault", "shared", "platform/toolkit",
                         "platform/base"],
    "manager/log": ["manager/common", "platform/toolkit", "platform/base"],
    "manager/records": ["manager/deposits", "manager/common", "manager/dbf",
                        "platform/toolkit", "platform/base"],
    "manager": ["manager/records", "manager/log", "manager/deposits", "manager/common",
                "manager/dbf", "vault", "shared", "platform/toolkit", "platform/base"],
}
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


def read_includes(root):
    includes = {}
    for top in list(USES) + list(UNCHECKED):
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


def layer_faults(includes):
    faults = []
    for path, targets in sorted(includes.items()):
        here = folder_of(path)
        if here.split("/")[0] in UNCHECKED:
            continue
        for target in targets:
            there = folder_of(target)
            if there == here:
                continue
            if there not in USES:
                faults.append(f"{path}: includes {target}, which is no project folder's")
            elif there not in USES.get(here, []):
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


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    includes = read_includes(os.path.abspath(root))
    faults = layer_faults(includes) + module_loops(includes)
    for fault in faults:
        print(fault)
    if faults:
        return 1
    print(f"{len(includes)} files: every include within the layers, no loop")
    return 0


if __name__ == "__main__":
    sys.exit(main())
