#!/bin/bash
# The achievements plugin in the program, in a window on the display this runs under: the bundled
# package that switches "osrv.achievements" on, RL_SESSION naming a stand-in host, and a disc made
# by the disc tool around a program that prints its frame counter. The host answers the hello with a
# list of one rule that holds on every frame (after ten hits, past the runtime's wait for a false
# frame) and sees it unlocked; F5 saves, Shift+F5 loads twice: two "save_loaded" and one
# "casual". The program's log carries the VR plugin's viewmodel line.
source "$(dirname "$0")/../../runtime/savestate/test/round_trip_common.sh"

HOST=$(dirname "$HALCYNE")/game/achievement_test_host
has() { grep -q "$2" "$1"; }
count() { grep -c "$2" "$1" 2>/dev/null; }

A=$WORK/app
new_app "$A"
mkdir -p "$A/mods/bundled"
cp -r "$(dirname "$HALCYNE")/mods/bundled/osrv.feature.achievements" "$A/mods/bundled/" ||
    fail "no bundled achievements package"

# A socket's path has room for about a hundred bytes: it lies in a short folder of its own, not
# under the build, wherever that is.
SOCK_DIR=$(mktemp -d "${TMPDIR:-/tmp}/halcyne_ach_XXXXXX") || fail "no folder for the socket"
trap 'rm -rf "$SOCK_DIR"' EXIT
SOCK=$SOCK_DIR/ach.sock
LOG=$WORK/host.log
"$HOST" "$SOCK" "$LOG" '{"t":"list","achievements":[{"id":77,"trigger":"0xH0000=0xH0000.10."}]}' 120 &
host=$!
wait_for 50 test -S "$SOCK" || fail "the host did not listen"

(cd "$A" && exec env --unset=PSX_LOAD_SLOT --unset=PSX_HEADLESS \
    PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 RL_SESSION="$SOCK" XDG_DATA_HOME="$A/data" ./halcyne --disc "$CUE" \
    --mod-feature osrv.feature.achievements/achievements=on >run.out 2>run.err) &
pid=$!
stop() { close_run $pid; kill $host 2>/dev/null; fail "$* (host saw: $(tr '\n' ' ' <"$LOG"))"; }
wait_for 600 has "$LOG" '^{"t":"unlock","id":77,"frame":[0-9]*}$' || stop "no unlock: $(tail -5 "$A/run.err")"
has "$LOG" '^{"t":"hello","sdk":1,"console":"psx","memory":true,"game":"ostrevan-halcyne","version":"dev"}$' ||
    stop "no hello"
has "$LOG" '^{"t":"list_ok","rules":1,"boards":0,"presence":false}$' || stop "no list_ok"

win=$(timeout "$(test_span 20)" xdotool search --sync --onlyvisible --pid $pid | head -1)
[ -n "$win" ] || stop "no window"
xdotool windowfocus --sync "$win" 2>/dev/null
xdotool key --window "$win" F5
wait_for 100 has "$A/run.err" '^savestate: SAVED slot 12 ' || stop "no quick save: $(grep savestate "$A/run.err")"
for n in 1 2; do
    xdotool key --window "$win" shift+F5
    wait_for 100 eval '[ "$(count "$LOG" "^{\"t\":\"save_loaded\",\"frame\":[0-9]*}$")" -ge '$n' ]' ||
        stop "load $n gave no save_loaded: $(grep savestate "$A/run.err")"
done
sleep 0.5
[ "$(count "$LOG" '^{"t":"casual","reason":"save_state"}$')" -eq 1 ] || stop "not one casual notice"
[ "$(count "$LOG" '"t":"unlock"')" -eq 1 ] || stop "unlocked more than once"
close_run $pid
wait $host
# The VR plugin's registration is said at the start of every run, VR or not: first, and once.
[ "$(head -1 "$A/run.out")" = "osrv-vr-weapon: viewmodel hooks enter=1 project=1 leave=1" ] ||
    fail "the run does not begin with the viewmodel line: $(head -2 "$A/run.out")"
[ "$(count "$A/run.out" '^osrv-vr-weapon: viewmodel hooks')" -eq 1 ] || fail "the viewmodel line is not said once"
echo "PASS"
