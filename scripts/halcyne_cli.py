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

  halcyne_cli.py ensure-toolchain --project-root ROOT
  halcyne_cli.py rebuild --project-root ROOT --config GAME_TOML --build-dir BUILD --target TARGET
                         --exe-basename NAME (--no-pgo | --force-pgo --disc DISC [--pgo-video])
                         [--prune-after build-intermediates]

ensure-toolchain checks that cmake, clang and ld.lld are on PATH (the program puts its portable
toolchain first) and that cmake runs. rebuild configures BUILD when it has no CMake cache and builds
TARGET; with --force-pgo it first builds an instrumented copy in BUILD-pgo, runs it headless on the
disc for a while to train it, merges the profile and builds TARGET with it. --prune-after is
accepted for the launcher's command line; the build folder is kept whole (incremental builds).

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


TRAIN_SECONDS = 60
TRAIN_SECONDS_VIDEO = 180


def toolchain_tools():
    found = {}
    for name in ("cmake", "clang", "ld.lld"):
        found[name] = shutil.which(name)
    return found


def ensure_toolchain(args, out):
    tools = toolchain_tools()
    missing = [n for n, p in tools.items() if not p]
    if missing:
        out.error("Toolchain missing: %s not found on PATH" % ", ".join(missing))
        return 1
    code, text = run_tool([tools["cmake"], "--version"], args.project_root)
    if code != 0:
        out.error("cmake does not run: %s" % (text.strip().splitlines()[-1] if text.strip() else "exit %d" % code))
        return 1
    out.log("Toolchain: %s" % ", ".join("%s=%s" % kv for kv in tools.items()))
    return 0


def cmake_build(cmake, root, build, target, extra_defs, out):
    """Configures `build` when it has no cache yet, then builds `target`; the exit code."""
    if not os.path.isfile(os.path.join(build, "CMakeCache.txt")) or extra_defs:
        argv = [cmake, "-S", root, "-B", build]
        if shutil.which("ninja") and not os.path.isfile(os.path.join(build, "CMakeCache.txt")):
            argv += ["-G", "Ninja"]
        if not os.path.isfile(os.path.join(build, "CMakeCache.txt")):
            argv += ["-DCMAKE_BUILD_TYPE=Release"]
        argv += extra_defs
        code, text = run_tool(argv, root)
        for line in text.splitlines()[-20:]:
            out.log(line)
        if code != 0:
            out.error("cmake configure failed (exit %d)" % code)
            return code
    code, text = run_tool([cmake, "--build", build, "--target", target], root)
    for line in text.splitlines()[-40:]:
        out.log(line)
    if code != 0:
        out.error("cmake build failed (exit %d)" % code)
    return code


def train(exe, disc, root, seconds, profile_dir, out):
    """Runs the instrumented program headless on the disc; its counters are kept continuously, so
    ending it at the time limit loses nothing."""
    env = dict(os.environ, LLVM_PROFILE_FILE=os.path.join(profile_dir, "train-%c%p.profraw"))
    out.log("Training %s on %s for %d s" % (os.path.basename(exe), disc, seconds))
    try:
        proc = subprocess.Popen([exe, "--headless", "--no-launcher", "--disc", disc], cwd=root, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
    except OSError as e:
        out.error("The instrumented program could not be started: %s" % e)
        return 1
    try:
        proc.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, 9)
        proc.wait()
    return 0


def rebuild(args, out):
    root = os.path.abspath(args.project_root)
    build = os.path.abspath(args.build_dir)
    if not os.path.isdir(root) or not os.path.isfile(os.path.join(root, "CMakeLists.txt")):
        out.error("Project root has no CMakeLists.txt: %s" % root)
        return 1
    if not args.target or not args.exe_basename or "/" in args.exe_basename:
        out.error("--target and a plain --exe-basename are required")
        return 2
    cmake = shutil.which("cmake")
    if not cmake:
        out.error("cmake not found on PATH")
        return 1
    if not args.force_pgo:
        code = cmake_build(cmake, root, build, args.target, [], out)
        return 0 if code == 0 else 1
    if not args.disc or not os.path.isfile(args.disc):
        out.error("PGO needs a disc image: %r" % args.disc)
        return 2
    profdata = shutil.which("llvm-profdata")
    clang = shutil.which("clang")
    clangxx = shutil.which("clang++")
    if not profdata or not clang or not clangxx:
        out.error("PGO needs clang, clang++ and llvm-profdata on PATH")
        return 1
    instr = build + "-pgo"
    profile_dir = os.path.join(instr, "profiles")
    shutil.rmtree(profile_dir, ignore_errors=True)
    os.makedirs(profile_dir, exist_ok=True)
    flags = "-fprofile-instr-generate -mllvm -runtime-counter-relocation"
    out.phase("instrument", "Building the instrumented program", 0.1)
    code = cmake_build(cmake, root, instr, args.target,
                       ["-DCMAKE_C_COMPILER=" + clang, "-DCMAKE_CXX_COMPILER=" + clangxx,
                        "-DCMAKE_C_FLAGS=" + flags, "-DCMAKE_CXX_FLAGS=" + flags,
                        "-DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate"], out)
    if code != 0:
        return 1
    out.phase("train", "Training on the disc", 0.5)
    exe = os.path.join(instr, args.exe_basename)
    if not os.path.isfile(exe) or train(exe, os.path.abspath(args.disc), root,
                                        TRAIN_SECONDS_VIDEO if args.pgo_video else TRAIN_SECONDS,
                                        profile_dir, out) != 0:
        out.error("The instrumented program is missing: %s" % exe)
        return 1
    raws = [os.path.join(profile_dir, f) for f in sorted(os.listdir(profile_dir)) if f.endswith(".profraw")]
    if not raws:
        out.error("Training left no profile")
        return 1
    merged = os.path.join(instr, "halcyne.profdata")
    code, text = run_tool([profdata, "merge", "-o", merged] + raws, root)
    if code != 0:
        out.error("llvm-profdata merge failed: %s" % text.strip()[-300:])
        return 1
    out.phase("optimize", "Building with the profile", 0.7)
    use = "-fprofile-instr-use=%s -Wno-profile-instr-unprofiled -Wno-profile-instr-out-of-date" % merged
    code = cmake_build(cmake, root, build, args.target,
                       ["-DCMAKE_C_COMPILER=" + clang, "-DCMAKE_CXX_COMPILER=" + clangxx,
                        "-DCMAKE_C_FLAGS=" + use, "-DCMAKE_CXX_FLAGS=" + use], out)
    return 0 if code == 0 else 1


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
    ens = sub.add_parser("ensure-toolchain", help="check that the toolchain is usable")
    ens.add_argument("--project-root", required=True)
    ens.add_argument("--json-progress", action="store_true")
    reb = sub.add_parser("rebuild", help="rebuild the program, optionally with a profile")
    reb.add_argument("--project-root", required=True)
    reb.add_argument("--config", required=True)
    reb.add_argument("--build-dir", required=True)
    reb.add_argument("--target", required=True)
    reb.add_argument("--exe-basename", required=True)
    reb.add_argument("--disc", default="")
    pgo = reb.add_mutually_exclusive_group()
    pgo.add_argument("--no-pgo", action="store_true")
    pgo.add_argument("--force-pgo", action="store_true")
    reb.add_argument("--pgo-video", action="store_true")
    reb.add_argument("--prune-after", choices=["build-intermediates"], default=None)
    reb.add_argument("--json-progress", action="store_true")
    args = parser.parse_args(argv)
    out = Reporter(args.json_progress)
    command = {"generate": generate, "ensure-toolchain": ensure_toolchain, "rebuild": rebuild}[args.command]
    try:
        return command(args, out)
    except Exception as e:  # the launcher shows the last error line
        out.error("halcyne %s failed: %s: %s" % (args.command, type(e).__name__, e))
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
