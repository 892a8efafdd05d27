#!/usr/bin/env python3
"""Every test of the suite runs under the suite's rules, and a test that hangs fails by them.

1. Lists the suite's tests as CTest has them: each has a timeout, and runs unattended
   (HALCYNE_UNATTENDED), so none waits on a box or a desktop dialog nobody answers, and keeps
   what a run writes to the user's data, settings and cache folders out of the home folder.
2. Configures, builds and runs the hang fixture (cmake/testdata/hang_fixture), two tests that
   never end, registered with the suite's own helpers under a default timeout of a few seconds:
   both fail by the timeout with their names, and a case beside them runs unattended.

Usage: suite_rules_test.py BUILD_FOLDER CMAKE CTEST GENERATOR
"""
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SWITCH = "HALCYNE_UNATTENDED=set:1"
HOME_FOLDERS = ("XDG_DATA_HOME=set:", "XDG_CONFIG_HOME=set:", "XDG_CACHE_HOME=set:")


def properties(test):
    return {p["name"]: p["value"] for p in test.get("properties", [])}


def check_suite(build, ctest, work):
    # Listed from a folder of its own that names the build's tests: ctest writes its logs where it
    # runs, and the suite's own log is in the build folder.
    listing = os.path.join(work, "listing")
    os.makedirs(listing)
    with open(os.path.join(listing, "CTestTestfile.cmake"), "w") as f:
        f.write('subdirs("%s")\n' % os.path.abspath(build))
    shown = subprocess.run([ctest, "--show-only=json-v1"], cwd=listing, capture_output=True, text=True)
    if shown.returncode != 0:
        print(shown.stderr, file=sys.stderr)
        sys.exit("FAIL: ctest cannot list the tests")
    tests = json.loads(shown.stdout)["tests"]
    if len(tests) < 100:
        sys.exit("FAIL: only %d tests listed" % len(tests))
    untimed, attended, homed, untold = [], [], [], []
    for t in tests:
        props = properties(t)
        if not props.get("TIMEOUT"):
            untimed.append(t["name"])
        mods = props.get("ENVIRONMENT_MODIFICATION", [])
        if SWITCH not in mods:
            attended.append(t["name"])
        if not all(any(m.startswith(h) and "test_home" in m for m in mods) for h in HOME_FOLDERS):
            homed.append(t["name"])
        # A script's waits for what has to happen last until its deadline: it must know its timeout.
        command = t.get("command") or [""]
        told = "HALCYNE_TEST_TIMEOUT=set:%g" % (props.get("TIMEOUT") or 0)
        if os.path.basename(command[0]) == "bash" and told not in mods:
            untold.append(t["name"])
    if untimed:
        sys.exit("FAIL: tests without a timeout: " + " ".join(sorted(untimed)[:40]))
    if attended:
        sys.exit("FAIL: tests that may wait on a box or a dialog: " + " ".join(sorted(attended)[:40]))
    if homed:
        sys.exit("FAIL: tests that may write to the home folder: " + " ".join(sorted(homed)[:40]))
    if untold:
        sys.exit("FAIL: scripts not told their timeout: " + " ".join(sorted(untold)[:40]))
    print("%d tests, each with a timeout, unattended and away from the home folder; the scripts told their"
          " timeout" % len(tests))


def check_hang(cmake, ctest, generator, work):
    source = os.path.join(HERE, "testdata", "hang_fixture")
    build = os.path.join(work, "hang")
    steps = [
        [cmake, "-S", source, "-B", build, "-G", generator, "-DHALCYNE_CMAKE_DIR=" + HERE,
         "-DHALCYNE_TEST_TIMEOUT=3", "-DCMAKE_BUILD_TYPE=Debug"],
        [cmake, "--build", build],
    ]
    for step in steps:
        done = subprocess.run(step, capture_output=True, text=True)
        if done.returncode != 0:
            print(done.stdout + done.stderr, file=sys.stderr)
            sys.exit("FAIL: the hang fixture did not build: " + " ".join(step))
    # The switch comes from the fixture's properties alone, not from this test's own environment.
    env = {k: v for k, v in os.environ.items() if k != "HALCYNE_UNATTENDED"}
    ran = subprocess.run([ctest, "-j", "3"], cwd=build, env=env, capture_output=True, text=True)
    out = ran.stdout + ran.stderr
    if ran.returncode == 0:
        print(out, file=sys.stderr)
        sys.exit("FAIL: the hanging tests passed")
    for name in ("HangFixture.WaitsForever", "hang_fixture_command"):
        if not re.search(r"Test +#\d+: %s \.+\*+Timeout" % re.escape(name), out):
            print(out, file=sys.stderr)
            sys.exit("FAIL: %s did not fail by its timeout" % name)
    if not re.search(r"Test +#\d+: HangFixture\.RunsUnattended \.+ +Passed", out):
        print(out, file=sys.stderr)
        sys.exit("FAIL: the fixture's tests do not run unattended")
    print("a hanging test and a hanging command each failed by the timeout, named")


def main():
    build, cmake, ctest, generator = sys.argv[1:5]
    with tempfile.TemporaryDirectory(prefix="suite_rules_") as work:
        check_suite(build, ctest, work)
        check_hang(cmake, ctest, generator, work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
