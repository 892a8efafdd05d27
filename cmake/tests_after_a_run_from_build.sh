#!/bin/bash
# The program run from the build folder as a user runs it (its launcher, with the files a run
# remembers beside it: input and key maps, settings, the window), the choices a user makes there
# (a disc, a BIOS, memory cards with saves, cover art) and then the tests that look beside their
# executable or into the build folder: they pass all the same. What was beside the program before
# is put back afterwards. Arguments: the program, then the test executables with the folder each
# runs in and its filter, then test commands, each after a "--":
# PROGRAM [EXECUTABLE FOLDER FILTER]... [-- COMMAND...]...
set -u
PROGRAM=$1
shift
B=$(dirname "$PROGRAM")
source "$(dirname "${BASH_SOURCE[0]}")/program_test_lib.sh"

# What a run or a user leaves beside the program, kept aside while this runs.
KEPT=(disc.cfg bios.cfg rom.cfg input.ini keybinds.ini launcher-window.ini settings.toml card1.mcd card2.mcd
      game.toml mods/state.toml psx_last_run_report.json psx_freeze_heartbeat.json psx_cps_exit_trace.json artwork)
AWAY=$(mktemp -d "${TMPDIR:-/tmp}/halcyne_beside_XXXXXX") || fail "no folder for the files beside the program"
for name in "${KEPT[@]}"; do
    if [ -e "$B/$name" ]; then
        mkdir -p "$(dirname "$AWAY/$name")"
        cp -a "$B/$name" "$AWAY/$name" || fail "cannot keep $B/$name"
    fi
done
# Only what changed is put back: the suite may be reading the build's own files meanwhile.
put_back() {
    for name in "${KEPT[@]}"; do
        if [ ! -e "$AWAY/$name" ]; then
            rm -rf "${B:?}/$name"
        elif ! diff -rq "$AWAY/$name" "$B/$name" >/dev/null 2>&1; then
            rm -rf "${B:?}/$name"
            cp -a "$AWAY/$name" "$B/$name"
        fi
    done
    rm -rf "$AWAY"
}
trap put_back EXIT
trap 'exit 130' INT TERM

# The launcher opened and closed: it writes its remembered files beside the program.
# env's options come before its first assignment: after one they would be taken as assignments.
(cd "$B" && env --unset=PSX_NO_LAUNCHER --unset=PSX_HEADLESS LNG_SCRIPT="view:settings;wait:3;quit" LNG_TEST_HIDDEN=1 \
    PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 timeout 120 ./"$(basename "$PROGRAM")" >/dev/null 2>&1) ||
    fail "the program's launcher did not end by itself"
for name in input.ini keybinds.ini settings.toml; do
    [ -f "$B/$name" ] || fail "the run left no $name beside the program"
done
# A user's choices on top.
[ -f "$B/demo/demo.cue" ] && echo "$B/demo/demo.cue" >"$B/disc.cfg"
echo "$B/no-such-bios/SCPH1001.BIN" >"$B/bios.cfg"
head -c 131072 /dev/urandom >"$B/card1.mcd"
head -c 131072 /dev/urandom >"$B/card2.mcd"
mkdir -p "$B/artwork/SLUS-90000"
cp "$(dirname "$0")/../tools/golden/baselines/scene.png" "$B/artwork/SLUS-90000/front.png"
sed -i 's/^renderer *=.*/renderer = "software"/; s/^fast_boot *=.*/fast_boot = true/; s/^render_thread *=.*/render_thread = true/' \
    "$B/settings.toml"

# Each test in a process of its own, as CTest runs them.
failed=0
while [ $# -ge 3 ] && [ "$1" != "--" ]; do
    exe=$1 dir=$2 filter=$3
    shift 3
    names=$("$exe" --gtest_list_tests "--gtest_filter=$filter" |
            awk '/^[^ ]/ { suite = $1 } /^  [^ ]/ { print suite $1 }') || fail "cannot list $(basename "$exe")"
    [ -n "$names" ] || fail "$(basename "$exe") has no test for $filter"
    for name in $names; do
        if ! (cd "$dir" && "$exe" "--gtest_filter=$name" >"$AWAY/out.log" 2>&1); then
            grep -E '^\[  FAILED  \]|Failure|error:' "$AWAY/out.log" | head -40 >&2
            echo "FAIL: $(basename "$exe") $name after a run from the build folder" >&2
            failed=1
        fi
    done
done
run_command() {
    "$@" >"$AWAY/out.log" 2>&1 && return 0
    tail -30 "$AWAY/out.log" >&2
    echo "FAIL: $* after a run from the build folder" >&2
    return 1
}
each_command run_command "$@" || failed=1
exit $failed
