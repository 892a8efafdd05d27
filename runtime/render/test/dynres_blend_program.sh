#!/bin/bash
# Dynamic resolution and temporal blending in the running program: a disc whose program turns the
# display on and prints its pad every frame, run in a window on the OpenGL back end at 960 lines
# (4x) with PSX_DYNRES=1 and frame interpolation at a 144 Hz stand-in panel, talked to over
# loopback. The dynres report shows the range 3x..4x; the scale check steps 3, 4, 3 live with VRAM
# unchanged and both preserved rectangles; a forced level steps the scale down and its release
# back up; gl_interp reports blending on at 144 presents/s. The widescreen engine engages at the
# guest's entry, so its frames take the canonical route, where blending runs (native 4:3 frames
# suspend it): blending is not suspended, holds two captures and keeps capturing.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

A=$WORK/app
new_app "$A"
# The guest's own configuration: the boot goes straight to the guest, past the shell's intro.
guest_game_toml "$A" "Pad frames"

source "$(dirname "$0")/../../../cmake/debug_server_test_lib.sh"
DEBUG_REPLY_SECONDS=60  # a scale check steps the surface three times on a software driver
expect_has() {
    local got
    got=$(ask "$1")
    for want in "${@:2}"; do
        case $got in *"$want"*) ;; *) close_run $pid; fail "request $1: no '$want' in '$got'" ;; esac
    done
}

start_debug_run --unset=PSX_RENDER_THREAD PSX_INTERNAL_RESOLUTION=960 PSX_DYNRES=1 PSX_FRAME_INTERPOLATION=1 \
    PSX_FRAME_INTERPOLATION_FPS=144 PSX_HOST_REFRESH_HZ=144 -- --renderer opengl --disc "$CUE" --memcard-dir "$A/cards"
some_frames() { [ "$(frames "$A/run.err")" -ge 10 ]; }
wait_for 600 some_frames || { close_run $pid; fail "the guest printed no frames: $(tail -5 "$A/run.err")"; }
on() { grep -q '^halcyne: dynamic resolution on: 3x..4x' "$A/run.out"; }
wait_for 300 on || { close_run $pid; fail "dynamic resolution not on: $(grep -a 'dynamic resolution\|internal' "$A/run.out")"; }

expect_has '"cmd":"dynres","id":1' '"enabled":1' '"ceiling":4' '"floor":3'
expect_has '"cmd":"dynres_check","id":2,"seq":"3,4,3"' '"ok":true' '"mismatches":0' \
    '{"to":3,"ok":1,"level":3,"same":1' '{"to":4,"ok":1,"level":4,"same":1' '"rects":2'
expect_has '"cmd":"dynres_force","id":3,"scale":3' '"level":3'
expect_has '"cmd":"dynres","id":4' '"level":3' '"last_reason":"forced"' '"last_to":3'
expect_has '"cmd":"dynres_force","id":5,"scale":0' '"ok":true'
expect_has '"cmd":"dynres_force","id":6,"scale":4' '"level":4'
expect_has '"cmd":"dynres","id":7' '"level":4' '"last_to":4'
grep -q '^halcyne: GL temporal frame blending enabled: 144.0 presents/s from 59.940 guest frames/s' "$A/run.out" ||
    { close_run $pid; fail "blending not enabled: $(grep -a 'blending' "$A/run.out")"; }
expect_has '"cmd":"gl_interp","id":8' '"enabled":1' '"target_hz":144.000'
member() { sed -n "s/.*\"$1\":\([0-9]*\).*/\1/p"; }
first=$(ask '"cmd":"gl_interp","id":10')
blending() {
    local got
    got=$(ask '"cmd":"gl_interp","id":11')
    case $got in *'"suspended":0,"history":2'*) ;; *) return 1 ;; esac
    [ "$(printf '%s' "$got" | member captures)" -gt "$(printf '%s' "$first" | member captures)" ]
}
wait_for 300 blending || { close_run $pid; fail "blending suspended or not capturing: $first / $(ask '"cmd":"gl_interp","id":12')"; }

expect_has '"cmd":"quit","id":9' '"ok":true'
wait_for 200 eval "! kill -0 $pid 2>/dev/null" || { close_run $pid; fail "quit did not end the program"; }
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "the program ended with $rc: $(tail -5 "$A/run.err")"
echo "PASS: live scale steps and blending in the running program"
rm -rf "$WORK"
