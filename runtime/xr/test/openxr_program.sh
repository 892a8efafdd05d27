#!/bin/bash
# VR requested by environment in the running program: PSX_OPENXR_ENABLE=1 asks a 4.6 core context,
# which Mesa's llvmpipe refuses, so the window's context falls back (the line names the version it
# got) and the game plays in it; over the debug server `openxr_stats` answers the OpenXR module's
# own record (compiled, VR not enabled until something enables it); then quit.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

A=$WORK/app
new_app "$A"
# The guest's own configuration: the boot goes straight to the guest, past the shell's intro.
guest_game_toml "$A" "Pad frames"

source "$(dirname "$0")/../../../cmake/debug_server_test_lib.sh"
start_debug_run --unset=PSX_OPENXR PSX_OPENXR_ENABLE=1 -- --renderer opengl --disc "$CUE"
some_frames() { [ "$(frames "$A/run.err")" -ge 10 ]; }
wait_for 900 some_frames || { close_run $pid; fail "the guest printed no frames: $(tail -5 "$A/run.err")"; }

# The context: 4.6 where the driver offers it, else the fallback's line naming what it got.
grep -q '^halcyne: OpenGL context created (4\.6' "$A/run.out" ||
    grep -Eq '^halcyne: OpenGL 4\.6 core context refused \(.*\); using (4\.5|3\.3) core$' "$A/run.out" ||
    { close_run $pid; fail "no 4.6 context and no fallback line: $(grep -i 'context' "$A/run.out")"; }
grep -q '^halcyne: OpenGL context created' "$A/run.out" || { close_run $pid; fail "no OpenGL context"; }
grep -q 'falling back to software renderer' "$A/run.out" && { close_run $pid; fail "the GL pipeline failed"; }

got=$(ask '"cmd":"openxr_stats","id":1')
for want in '"ok":true' '"compiled":1' '"enabled":0' '"initialized":0' '"running":0' '"stage":"off"' \
    '"session_generation":0'; do
    case $got in *"$want"*) ;; *) close_run $pid; fail "openxr_stats: got '${got:0:400}', want '$want'" ;; esac
done

got=$(ask '"cmd":"quit","id":2')
case $got in *'"ok":true'*) ;; *) close_run $pid; fail "quit: $got" ;; esac
wait_for 200 eval "! kill -0 $pid 2>/dev/null" || { close_run $pid; fail "quit did not end the program"; }
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "quit ended the program with $rc: $(tail -5 "$A/run.err")"
echo "openxr program test: PASS"
