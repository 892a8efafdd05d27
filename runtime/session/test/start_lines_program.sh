#!/bin/bash
# What a start says, in a window of its own display: the VR plugin's registration line first and
# nothing else of a plugin; a keybinds.ini of garbage is said to hold no bindings, not "Loaded"; a load of an
# empty slot (index 1, the second) is refused without a timing line naming a file size that no file has.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

A=$WORK/app
new_app "$A"
printf '%s\n' 'garbage' '[nothing here]' 'x y z' >"$A/keybinds.ini"

(cd "$A" && exec env -u PSX_HEADLESS PSX_NO_LAUNCHER=1 PSX_LOAD_SLOT=1 SDL_AUDIODRIVER=dummy \
    PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 timeout -s KILL "$(test_span 120)" ./halcyne --renderer software --disc "$CUE" \
    >run.out 2>run.err)
rc=$?
[ $rc -eq 137 ] && fail "the run did not end by itself"
grep -q "^halcyne runtime: executing" "$A/run.out" || fail "the run did not start: $(tail -3 "$A/run.err")"

# Plugins register before main and say nothing then; the run's start says the VR plugin's
# registration once, as its first line on standard output.
[ "$(head -1 "$A/run.out")" = "osrv-vr-weapon: viewmodel hooks enter=1 project=1 leave=1" ] ||
    fail "the run does not begin with the viewmodel line: $(head -2 "$A/run.out")"
[ "$(grep -c '^osrv-' "$A/run.out")" = 1 ] || fail "a plugin spoke beyond its one line: $(grep '^osrv-' "$A/run.out" | head -3)"

grep -q '^\[Keybinds\] Loaded ' "$A/run.out" && fail "a keybinds.ini of garbage was reported loaded"
grep -qF "[Keybinds] $A/keybinds.ini holds no key bindings" "$A/run.out" ||
    fail "the garbage keybinds.ini is not said: $(grep Keybinds "$A/run.out")"

grep -q '^savestate: LOAD FAILED slot 1 .*_slot01\.pst$' "$A/run.err" || fail "the empty slot is not said: $(grep savestate "$A/run.err")"
grep -q 'load_timing' "$A/run.err" && fail "a refused load logged a load: $(grep load_timing "$A/run.err")"

echo "PASS: no plugin line before main; a garbage keybinds.ini and a refused load are said as they are"
remove_work "$WORK"
