#!/usr/bin/env python3
"""The overlay compile command of the toolchain beside the program: runs the compile tool that
--recompiler names with the same arguments."""
import os
import sys


def main():
    args = sys.argv[1:]
    tool = None
    for i, arg in enumerate(args):
        if arg == "--recompiler" and i + 1 < len(args):
            tool = args[i + 1]
        elif arg.startswith("--recompiler="):
            tool = arg.split("=", 1)[1]
    if not tool:
        print("compile_overlays.py: no --recompiler given", file=sys.stderr)
        print("PSX_SHARD_RESULT ok=0 failed=1 skipped=0", flush=True)
        return 2
    os.execv(tool, [tool] + args)


if __name__ == "__main__":
    sys.exit(main())
