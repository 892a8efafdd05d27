#!/bin/bash
# VR requested by environment in the running program: PSX_OPENXR_ENABLE=1 asks a 4.6 core context,
# which Mesa's llvmpipe refuses, so the window's context falls back (the line names the version it
# got) and the game plays in it; over the debug server `openxr_stats` answers the OpenXR module's
# own record (compiled, VR not enabled until something enables it); then quit.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

A=$WORK/app
new_app "$A"

request() {
    exec 3<>"/dev/tcp/127.0.0.1/$PORT" || return 1
    printf '%s\n' "$1" >&3
    timeout 20 cat <&3
    exec 3<&-
}
ask() { request "{$1,\"token\":\"$TOKEN\"}"; }

pid=
for attempt in 1 2 3 4 5; do
    PORT=$((20000 + (RANDOM * 7 + $$ + attempt * 101) % 40000))
    TOKEN_FILE=$A/run/halcyne/debug-$PORT.token
    (cd "$A" && exec env PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT \
        --unset=PSX_DEBUG_TOKEN_FILE --unset=PSX_OPENXR PSX_OPENXR_ENABLE=1 PSX_DEBUG_SERVER=1 \
        XDG_RUNTIME_DIR="$A/run" XDG_DATA_HOME="$A/data" \
        ./halcyne --renderer opengl --disc "$CUE" --debug-port $PORT >run.out 2>run.err) &
    pid=$!
    started() { [ -s "$TOKEN_FILE" ] || grep -q 'debug server bind' "$A/run.out"; }
    wait_for 600 started || { close_run $pid; fail "no debug server: $(tail -5 "$A/run.out") $(tail -5 "$A/run.err")"; }
    [ -s "$TOKEN_FILE" ] && break
    close_run $pid
    pid=
done
[ -n "$pid" ] || fail "no free port for the debug server"
TOKEN=$(cat "$TOKEN_FILE")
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
