#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints the include graph of the source folders and fails on a cycle.

Usage: include_graph.py [SRC_DIR] [USERS_FILE]

An edge A -> B means a file in folder A includes a header of folder B. The
DecoderState record (interface/decoder_state.h and interface/shared_state.h)
is no edge for the folders and files USERS_FILE lists (by default
global_record_users.txt beside this script); from anywhere else it is an edge
to interface/, which closes a cycle, and is named as such.
"""
import os
import re
import sys

GLOBAL_RECORD = {"interface/decoder_state.h", "interface/shared_state.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z0-9_]+)/([^"]+)"', re.M)


def read_users(path):
    users = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                users.add(line)
    return users


def folder_edges(src, users):
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    edges = {}  # (from, to) -> first file that makes the edge
    for folder in folders:
        for root, _, files in os.walk(os.path.join(src, folder)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                for target, header in INCLUDE.findall(text):
                    if target == folder or target not in folders:
                        continue
                    if f"{target}/{header}" in GLOBAL_RECORD:
                        rel = os.path.relpath(path, src).replace(os.sep, "/")
                        if folder in users or rel in users:
                            continue
                        print(f"{rel} includes the global record and is not in the list of its users",
                              file=sys.stderr)
                    edges.setdefault((folder, target), os.path.relpath(path, src))
    return folders, edges


def find_cycle(folders, edges):
    succ = {f: sorted(t for (s, t) in edges if s == f) for f in folders}
    state = {f: 0 for f in folders}  # 0 new, 1 on the path, 2 done
    path = []

    def visit(f):
        state[f] = 1
        path.append(f)
        for t in succ[f]:
            if state[t] == 1:
                return path[path.index(t):] + [t]
            if state[t] == 0:
                cycle = visit(t)
                if cycle:
                    return cycle
        path.pop()
        state[f] = 2
        return None

    for f in folders:
        if state[f] == 0:
            cycle = visit(f)
            if cycle:
                return cycle
    return None


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src")
    users_file = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "global_record_users.txt")
    folders, edges = folder_edges(src, read_users(users_file))
    for f in folders:
        targets = sorted(t for (s, t) in edges if s == f)
        print(f"{f} -> {', '.join(targets) if targets else '(nothing)'}")
    cycle = find_cycle(folders, edges)
    if cycle:
        steps = [f"{a} -> {b} ({edges[(a, b)]})" for a, b in zip(cycle, cycle[1:])]
        print("include cycle: " + "; ".join(steps), file=sys.stderr)
        return 1
    print("no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
