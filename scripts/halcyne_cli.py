#!/usr/bin/env python3
"""The project's code generator, as the program's set-up runs it.

  halcyne_cli.py generate --project-root ROOT --config GAME_TOML --disc DISC
                          [--bios BIOS] --gen-marker NAME [--json-progress]

Reads the boot executable off the user's disc (halcyne-boot-exe, the drive's own disc reader),
translates it with halcyne-recompiler and the committed game manifest exactly as
`ninja regenerate_game` does, and writes the generated game sources under ROOT/generated, the
dispatch source under the marker's name. A retail BIOS is not translated: the program runs it as a
BIOS module; the committed DazeDUDE sources are the BIOS back ends.

Both tools are taken from the build folder HALCYNE_BUILD_DIR names (the program passes its own), or
from build, build-release or build-ci under ROOT, else from PATH.

Exit codes: 0 done, 3 the disc failed verification, 1 any other failure, 2 bad usage.
With --json-progress every line on standard output is one JSON object with an "event" of
"phase" (with "phase", "message" and "pct", a fraction from 0 to 1), "log", "error" or "result".
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

MANIFEST = os.path.join("generated", "game", "slus_900_00.toml")
BOOT_NAME = "SLUS_900.00"
LOAD_BASE = "0x10000"
EXE_HEADER = 2048
RETAIL_BIOS_SIZE = 524288
TOOL_TIME_LIMIT = 1800  # seconds


class Reporter:
    def __init__(self, json_mode):
        self.json_mode = json_mode

    def emit(self, event, **fields):
        if self.json_mode:
            fields = dict(event=event, **fields)
            # Compact: the host reads "key":"value" without a blank between.
            print(json.dumps(fields, ensure_ascii=False, separators=(",", ":")), flush=True)
        elif "message" in fields:
            stream = sys.stderr if event == "error" else sys.stdout
            print(fields["message"], file=stream, flush=True)

    def phase(self, phase, message, pct):
        self.emit("phase", phase=phase, message=message, pct=pct)

    def log(self, message):
        self.emit("log", message=message)

    def error(self, message):
        self.emit("error", message=message)


def build_dirs(root):
    named = os.environ.get("HALCYNE_BUILD_DIR", "")
    dirs = [named] if named else []
    dirs += [os.path.join(root, d) for d in ("build", "build-release", "build-ci")]
    return [d for d in dirs if os.path.isdir(d)]


def find_tool(root, name, rel_paths):
    for folder in build_dirs(root):
        for rel in rel_paths:
            path = os.path.join(folder, rel)
            if os.path.isfile(path) and os.access(path, os.X_OK):
                return path
    return shutil.which(name)


def run_tool(argv, cwd):
    """Runs a tool by argument vector (never a shell); (exit code, its output)."""
    try:
        done = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=TOOL_TIME_LIMIT, check=False)
    except subprocess.TimeoutExpired:
        return 124, "%s took longer than %d s" % (os.path.basename(argv[0]), TOOL_TIME_LIMIT)
    except OSError as e:
        return 127, "%s could not be started: %s" % (argv[0], e)
    return done.returncode, done.stdout.decode("utf-8", "replace")


def inside(root, path):
    root = os.path.realpath(root)
    path = os.path.realpath(path)
    return os.path.commonpath([root, path]) == root


def generate(args, out):
    root = os.path.abspath(args.project_root)
    if not os.path.isdir(root):
        out.error("Project root not found: %s" % root)
        return 1
    marker = args.gen_marker
    if not marker or os.path.basename(marker) != marker or marker in (".", ".."):
        out.error("--gen-marker must be a plain file name: %r" % marker)
        return 2
    config = os.path.join(root, args.config) if not os.path.isabs(args.config) else args.config
    if not os.path.isfile(config):
        out.error("Game configuration not found: %s" % config)
        return 1
    manifest = os.path.join(root, MANIFEST)
    if not os.path.isfile(manifest):
        out.error("Game manifest not found: %s" % manifest)
        return 1
    if args.bios:
        if not os.path.isfile(args.bios):
            out.error("BIOS not found: %s" % args.bios)
            return 1
        size = os.path.getsize(args.bios)
        if size != RETAIL_BIOS_SIZE:
            out.error("The BIOS %s has %d bytes, not %d: not a retail BIOS dump" % (args.bios, size, RETAIL_BIOS_SIZE))
            return 1
        out.log("Retail BIOS %s: the program runs it as a BIOS module; the DazeDUDE back ends stay" % args.bios)

    reader = find_tool(root, "halcyne-boot-exe", ["halcyne-boot-exe"])
    recompiler = find_tool(root, "halcyne-recompiler", [os.path.join("tools", "recompiler", "halcyne-recompiler"),
                                                       "halcyne-recompiler"])
    if not reader or not recompiler:
        out.error("The project's tools are not built: %s" %
                  ", ".join(n for n, p in (("halcyne-boot-exe", reader), ("halcyne-recompiler", recompiler)) if not p))
        return 1

    generated = os.path.join(root, "generated")
    if not inside(root, generated):
        out.error("generated/ leads outside the project root")
        return 1
    os.makedirs(generated, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="halcyne-generate-") as work:
        out.phase("read-disc", "Reading the boot executable from the disc", 0.05)
        exe = os.path.join(work, "boot.exe")
        code, text = run_tool([reader, args.disc, exe], root)
        if code != 0:
            out.error(text.strip().splitlines()[-1] if text.strip() else "The disc could not be read")
            return 3 if code == 3 else 1
        name = text.strip()
        if name.upper() != BOOT_NAME:
            out.error("The disc boots %s, not %s: wrong disc" % (name or "nothing", BOOT_NAME))
            return 3
        with open(exe, "rb") as f:
            data = f.read()
        image = os.path.join(work, "slus_900_00.bin")  # the name the headers cite
        with open(image, "wb") as f:
            f.write(data[EXE_HEADER:])
        out.log("Boot executable %s: %d bytes of code" % (name, len(data) - EXE_HEADER))

        out.phase("translate", "Translating the game code", 0.2)
        code, text = run_tool([recompiler, "--image", image, "--base", LOAD_BASE, "--manifest", manifest,
                               "--functions", generated, "--dispatch", os.path.join(generated, marker)], root)
        for line in text.splitlines():
            if line.strip():
                out.log(line.strip())
        if code != 0:
            out.error("halcyne-recompiler failed (exit %d)" % code)
            return 1
    out.phase("done", "Game sources written to generated/", 1.0)
    out.emit("result", ok=True, generated=generated)
    return 0


def main(argv):
    parser = argparse.ArgumentParser(prog="halcyne_cli.py")
    sub = parser.add_subparsers(dest="command", required=True)
    gen = sub.add_parser("generate", help="generate the game sources from a disc")
    gen.add_argument("--project-root", required=True)
    gen.add_argument("--config", required=True)
    gen.add_argument("--disc", required=True)
    gen.add_argument("--bios", default="")
    gen.add_argument("--gen-marker", required=True)
    gen.add_argument("--json-progress", action="store_true")
    args = parser.parse_args(argv)
    out = Reporter(args.json_progress)
    try:
        return generate(args, out)
    except Exception as e:  # the launcher shows the last error line
        out.error("halcyne generate failed: %s: %s" % (type(e).__name__, e))
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
