#!/usr/bin/env python3
"""The biggest circle of mutual includes among a tree's rooms.

  include_cycles.py [--root DIR] [--max N] FOLDER...

A room is a file's name without its ending (foo.h and foo.cpp are one room); room A includes room
B when one of A's files names one of B's in an `#include "..."` line. Tests, test helpers and guest
programs are left out. Prints the biggest circles (strongly connected sets of rooms) and, with
--max, exits 1 when the biggest holds more than N rooms.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SKIPPED_FOLDER = re.compile(r"(^|/)(guest|testdata|test)(/|$)")
ENDINGS = (".cpp", ".h", ".c")


def source_files(root, folders):
    files = []
    for folder in folders:
        for path, _, names in os.walk(os.path.join(root, folder)):
            rel = os.path.relpath(path, root)
            if SKIPPED_FOLDER.search(rel):
                continue
            for name in names:
                if name.endswith(ENDINGS) and not name.endswith(("_test.cpp", "_test_util.h")):
                    files.append(os.path.normpath(os.path.join(rel, name)))
    return sorted(files)


def room(path):
    return os.path.splitext(path)[0]


def include_graph(root, files):
    known = set(files)
    edges = {room(f): set() for f in files}
    for f in files:
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as h:
            for line in h:
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                if "/" not in target:
                    # A bare name is the file's own folder's, else the contract headers'.
                    beside = os.path.normpath(os.path.join(os.path.dirname(f), target))
                    target = beside if beside in known else os.path.join("runtime/include", target)
                if target in known and room(target) != room(f):
                    edges[room(f)].add(room(target))
    return edges


def circles(edges):
    """Strongly connected sets of rooms (iterative Tarjan), biggest first."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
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
                    work.append((child, iter(sorted(edges.get(child, ())))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                found.append(sorted(group))
    return sorted(found, key=lambda g: (-len(g), g))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=".", help="the tree the folders are in")
    parser.add_argument("--max", type=int, help="the most rooms the biggest circle may hold")
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    files = source_files(args.root, args.folders)
    if not files:
        sys.exit("include_cycles.py: no source files in " + " ".join(args.folders))
    found = circles(include_graph(args.root, files))
    biggest = len(found[0])
    print("include_cycles.py: %d files, %d rooms; the biggest circle holds %d rooms"
          % (len(files), sum(len(g) for g in found), biggest))
    for group in found[:3]:
        if len(group) > 1:
            print("  %d: %s" % (len(group), " ".join(group)))
    if args.max is not None and biggest > args.max:
        print("include_cycles.py: the biggest circle holds %d rooms, more than %d" % (biggest, args.max))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
