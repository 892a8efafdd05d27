#!/bin/bash
# Dynamic resolution and temporal blending in the running program: a disc whose program shows a
# still picture with one block that is yellow in even frames and cyan in odd ones, run in a
# window on the OpenGL back end at 960 lines (4x) with PSX_DYNRES=1 and frame interpolation at a
# 144 Hz stand-in panel, talked to over loopback. The dynres report shows the range 3x..4x; the
# scale check steps 3, 4, 3 live with VRAM unchanged and both preserved rectangles; a forced level
# steps the scale down and its release back up; gl_interp reports blending on at 144 presents/s.
# The widescreen engine engages at the guest's entry, so its frames take the canonical route,
# where blending runs (native 4:3 frames suspend it): blending is not suspended, holds two
# captures and keeps capturing. The pictures, twelve presents in a row (PSX_PRESENT_SHOT_BURST)
# at each forced level: one holds a blend of two frames, its block of one colour between yellow
# and cyan (red and blue adding up to its green) and the rest of the picture as in the other
# presents; the picture at 3x is the one at 4x within a small mean difference, and shows the
# scene's red and blue cells.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

A=$WORK/app
new_app "$A"
# The guest's own configuration: the boot goes straight to the guest, past the shell's intro.
guest_game_toml "$A" "Blend"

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
    PSX_FRAME_INTERPOLATION_FPS=144 PSX_HOST_REFRESH_HZ=144 PSX_PRESENT_SHOT_BURST=12 -- --renderer opengl \
    --disc "$CUE" --memcard-dir "$A/cards"
some_frames() { [ "$(frames "$A/run.err")" -ge 10 ]; }
wait_for 600 some_frames || { close_run $pid; fail "the guest printed no frames: $(tail -5 "$A/run.err")"; }
on() { grep -q '^halcyne: dynamic resolution on: 3x..4x' "$A/run.out"; }
wait_for 300 on || { close_run $pid; fail "dynamic resolution not on: $(grep -a 'dynamic resolution\|internal' "$A/run.out")"; }

expect_has '"cmd":"dynres","id":1' '"enabled":1' '"ceiling":4' '"floor":3'
expect_has '"cmd":"dynres_check","id":2,"seq":"3,4,3"' '"ok":true' '"mismatches":0' \
    '{"to":3,"ok":1,"level":3,"same":1' '{"to":4,"ok":1,"level":4,"same":1' '"rects":2'
M=$(dirname "$0")/picture_measure.py
# present_shots NAME puts twelve presents in a row (PSX_PRESENT_SHOT_BURST) into
# $SHOTS/NAME_00_r_f0.png onwards.
SHOTS=$A/data/halcyne/screenshots
# blend NAME: 0 when one of the presents is a blend of a yellow and a cyan frame: its block a
# twentieth of the picture or more and of one colour (each pixel's red and blue within 6 of the
# block's mean), red and blue each a sixth of green or more and adding up to green within 6, and
# the rest of the picture within a mean difference of 1 of another present's.
blend() {
    local i part r b g spread other
    for i in 00 01 02 03 04 05 06 07 08 09 10 11; do
        read -r part r b g spread <<<"$(python3 "$M" block "$SHOTS/$1_${i}_r_f0.png")"
        awk -v n="$part" -v r="$r" -v b="$b" -v g="$g" -v s="$spread" 'BEGIN {
            d = r + b - g
            exit !(n >= 0.05 && g >= 200 && s <= 6 && d <= 6 && d >= -6 && r >= g / 6 && b >= g / 6)
        }' || continue
        other=00
        [ $i = 00 ] && other=01
        awk -v m="$(python3 "$M" same "$SHOTS/$1_${i}_r_f0.png" "$SHOTS/$1_${other}_r_f0.png")" 'BEGIN { exit !(m <= 1) }' &&
            return 0
    done
    return 1
}
# scene NAME: the first present shows the scene's red and blue cells.
scene() {
    local red blue
    red=$(python3 "$M" share "$SHOTS/$1_00_r_f0.png" 240 16 32)
    blue=$(python3 "$M" share "$SHOTS/$1_00_r_f0.png" 16 32 240)
    awk -v r="$red" -v b="$blue" 'BEGIN { exit !(r >= 0.05 && b >= 0.05) }' ||
        { close_run $pid; fail "$1: red cells over $red of the picture, blue over $blue"; }
}

expect_has '"cmd":"dynres_force","id":3,"scale":3' '"level":3'
expect_has '"cmd":"dynres","id":4' '"level":3' '"last_reason":"forced"' '"last_to":3'
present_shots three
expect_has '"cmd":"dynres_force","id":5,"scale":0' '"ok":true'
expect_has '"cmd":"dynres_force","id":6,"scale":4' '"level":4'
expect_has '"cmd":"dynres","id":7' '"level":4' '"last_to":4'
present_shots four
scene three
scene four
mean=$(python3 "$M" same "$SHOTS/three_00_r_f0.png" "$SHOTS/four_00_r_f0.png")
awk -v m="$mean" 'BEGIN { exit !(m <= 1.5) }' || { close_run $pid; fail "the picture at 3x differs from 4x's by $mean"; }
# Blends come at the panel's phases of each frame; one that came late is shown whole. Up to five
# runs of presents look for one.
found=
for name in three four again1 again2 again3; do
    [ -e "$SHOTS/${name}_00_r_f0.png" ] || present_shots $name
    blend $name && found=$name && break
done
[ -n "$found" ] || { close_run $pid; fail "no blend of two frames in five runs of presents: $(python3 "$M" block "$SHOTS"/four_* | tr "\n" ";")"; }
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
echo "PASS: live scale steps and blending in the running program (a blend among the presents of $found, 3x and 4x $mean apart)"
remove_work "$WORK"
