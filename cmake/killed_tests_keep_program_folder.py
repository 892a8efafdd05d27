#!/usr/bin/env python3
"""Tests killed half-way leave the files beside the program as they were.

Checks that every test of the suite is among those the suite's first and last tests watch, then
runs the named tests side by side (their commands, folders and environments as CTest has them),
kills each one's process group with SIGKILL a FRACTION into its usual run, and compares the files
beside the program with the list taken before: a test that changed a player's file and meant to
put it back afterwards would leave it changed.

Usage: killed_tests_keep_program_folder.py BUILD_FOLDER FRACTION TEST...
"""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def properties(test):
    return {p["name"]: p["value"] for p in test.get("properties", [])}


def files_script(mode, build, listing):
    return subprocess.run(["bash", os.path.join(HERE, "program_folder_files.sh"), mode, build, listing]).returncode


def main():
    with tempfile.TemporaryDirectory(prefix="killed_tests_") as work:
        return run(work)


def run(work):
    build, fraction, names = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
    ctest = os.environ.get("CTEST_COMMAND", "ctest")
    # Listed from a folder of its own that names the build's tests: ctest writes its logs where it
    # runs, and the suite's own log is in the build folder.
    with open(os.path.join(work, "CTestTestfile.cmake"), "w") as f:
        f.write('subdirs("%s")\n' % os.path.abspath(build))
    shown = subprocess.run([ctest, "--show-only=json-v1"], cwd=work, capture_output=True, text=True)
    if shown.returncode != 0:
        print(shown.stderr, file=sys.stderr)
        sys.exit("FAIL: ctest cannot list the tests")
    tests = {t["name"]: t for t in json.loads(shown.stdout)["tests"]}
    # Every test is checked by the suite's first and last tests, which list the same files.
    outside = []
    for name, t in tests.items():
        props = properties(t)
        fixtures = props.get("FIXTURES_REQUIRED", []) + props.get("FIXTURES_SETUP", []) + \
            props.get("FIXTURES_CLEANUP", [])
        if "halcyne_program_folder" not in fixtures:
            outside.append(name)
    if outside:
        sys.exit("FAIL: tests outside the program folder's fixture: " + " ".join(sorted(outside)[:40]))
    missing = [n for n in names if n not in tests]
    if missing:
        sys.exit("FAIL: no such tests: " + " ".join(missing))

    listing = os.path.join(work, "before.list")
    if files_script("record", build, listing) != 0:
        sys.exit("FAIL: cannot list the files beside the program")
    # Each is killed a while into its usual run (what CTest measured of it), mid-way through its work.
    cost = {}
    try:
        with open(os.path.join(build, "Testing", "Temporary", "CTestCostData.txt")) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3:
                    cost[parts[0]] = float(parts[2])
    except (OSError, ValueError):
        pass
    runs = []
    for name in names:
        t = tests[name]
        props = properties(t)
        env = dict(os.environ)
        for assignment in props.get("ENVIRONMENT", []):
            key, _, value = assignment.partition("=")
            env[key] = value
        for change in props.get("ENVIRONMENT_MODIFICATION", []):
            key, _, how = change.partition("=")
            op, _, value = how.partition(":")
            if op == "set":
                env[key] = value
            elif op == "unset":
                env.pop(key, None)
        out = open(os.path.join(work, name + ".log"), "wb")
        proc = subprocess.Popen(t["command"], cwd=props.get("WORKING_DIRECTORY", build), env=env, stdout=out,
                                stderr=subprocess.STDOUT, start_new_session=True)
        runs.append({"name": name, "proc": proc, "out": out, "at": time.monotonic() + max(0.3, fraction * cost.get(name, 5.0))})
    pending = list(runs)
    while pending:
        now = time.monotonic()
        for r in list(pending):
            if r["proc"].poll() is not None or now >= r["at"]:
                r["status"] = r["proc"].poll()
                try:
                    os.killpg(r["proc"].pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                r["proc"].wait()
                r["out"].close()
                pending.remove(r)
        time.sleep(0.05)
    print("killed: " + " ".join(r["name"] for r in runs if r["status"] is None))
    early = [r for r in runs if r["status"] is not None]
    if early:
        print("ended before the kill: " + " ".join("%s (%d)" % (r["name"], r["status"]) for r in early))
    return files_script("compare", build, listing)


if __name__ == "__main__":
    sys.exit(main())
