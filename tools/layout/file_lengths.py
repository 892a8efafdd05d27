#!/usr/bin/env python3
"""The longest hand-written files of a tree.

  file_lengths.py [--root DIR] [--max N]

The files are the tree's tracked ones (`git ls-files`) in a git checkout, else every file under
it but hidden folders and build trees. Of those the source files count (C and C++ sources and
headers, assembly, linker scripts, shaders, Python, shell, CMake), less the ones left out below.
Prints the longest and, with --max, every file of more than N lines, exiting 1 when there is one.
"""
import argparse
import fnmatch
import os
import subprocess
import sys

SOURCE_ENDINGS = (".c", ".cc", ".cpp", ".h", ".hpp", ".s", ".S", ".ld", ".py", ".sh", ".cmake",
                  ".glsl", ".vert", ".frag", ".comp")
SOURCE_NAMES = ("CMakeLists.txt",)
# Left out, as not hand-written or not ours to keep short: the output of the code generator
# (generated/<IMAGE>_*.cpp, committed and kept equal to a fresh generation by its tests) and of the
# other tools, each of which says at its head not to edit it; test fixtures (testdata/), this
# script's own long one among them; and binary files. Not counted either, as not source by their
# names: documents, manifests and settings (TOML), fuzz seeds, disc images and pictures.
LEFT_OUT = ("testdata/*", "*/testdata/*")
TOOL_OUTPUT_MARK = b"do not edit"
HEAD_BYTES = 512


def tracked_files(root):
    try:
        out = subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    # None tracked: a copy of the tree inside some other checkout.
    return sorted({p for p in out.decode("utf-8", "replace").split("\0") if p}) or None


def walked_files(root):
    files = []
    for path, folders, names in os.walk(root):
        # Hidden folders (.git, editor state) and build trees hold nothing written by hand.
        folders[:] = sorted(f for f in folders if not f.startswith(".")
                            and not os.path.exists(os.path.join(path, f, "CMakeCache.txt")))
        rel = os.path.relpath(path, root)
        files.extend(os.path.normpath(os.path.join(rel, n)) for n in names)
    return sorted(files)


def is_source(path):
    name = os.path.basename(path)
    return name in SOURCE_NAMES or name.endswith(SOURCE_ENDINGS)


def left_out(path):
    return any(fnmatch.fnmatchcase(path, pattern) for pattern in LEFT_OUT)


def hand_written(root, files):
    """(lines, path) of every hand-written source file."""
    found = []
    for f in files:
        if not is_source(f) or left_out(f):
            continue
        try:
            with open(os.path.join(root, f), "rb") as h:
                data = h.read()
        except OSError:  # tracked but deleted in the working tree
            continue
        if b"\0" in data or TOOL_OUTPUT_MARK in data[:HEAD_BYTES].lower():
            continue
        found.append((data.count(b"\n") + (0 if not data or data.endswith(b"\n") else 1), f))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=".", help="the tree to measure")
    parser.add_argument("--max", type=int, help="the most lines a hand-written file may have")
    args = parser.parse_args()
    files = tracked_files(args.root)
    if files is None:
        files = walked_files(args.root)
    found = hand_written(args.root, files)
    if not found:
        sys.exit("file_lengths.py: no hand-written source files in " + args.root)
    found.sort(key=lambda x: (-x[0], x[1]))
    print("file_lengths.py: %d hand-written files; the longest: %s"
          % (len(found), ", ".join("%s (%d)" % (f, n) for n, f in found[:3])))
    if args.max is None:
        return 0
    over = [(n, f) for n, f in found if n > args.max]
    for n, f in over:
        print("file_lengths.py: %s has %d lines, more than %d" % (f, n, args.max))
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
