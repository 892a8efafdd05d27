#!/bin/bash
# Frame generation by reprojection in the running program: a disc whose program pans a textured
# 3-D scene at 30 Hz (its vertices projected by the GTE), run in a window on OpenGL with the
# render thread (PSX_RENDER_THREAD=1), `frame_generation = true` in settings.toml and the title's
# `frame_generation_method = "reprojection"` in game.toml. The virtual display reports no refresh rate:
# PSX_HOST_REFRESH_HZ gives it a 60 Hz panel, one in-between frame a flip. The frame generator
# times its frames by the guest's vblanks (PSX_FRAME_GEN_CLOCK=vblank) and plans them whatever
# they cost (PSX_FRAME_GEN_FORCE=1), so every flip shows its in-between frame at once and the real
# frame at the next vblank however slowly the software GL driver draws. The debug server's
# `frame_gen` reply must show the method and the clock on, source triangles seen, in-between
# frames generated and reprojected, and fallbacks a small part of the reprojected. Six presents in
# a row (PSX_PRESENT_SHOT_BURST, frames as composed) hold two real frames and the in-between frame
# shown between them: the pan moves the scene, and the in-between frame's offset from the first
# real frame must lie well inside the next one's. The quit command must end the program with
# status 0. The debug server's display ring stays on: its read-back of every frame is recorded
# for the render thread, which keeps the context.
# With FRAME_GEN_PROGRAM_WIDE=1 the picture is wide: the game's configuration lets the widescreen
# engine take the GTE's frames as the game's (`gte_game_mode`), the debug server's
# `display_aspect` turns 16:9 on, and once the window shows native-wide presents the reprojected
# frames are counted from there; the six presents are wide ones.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"
WIDE=${FRAME_GEN_PROGRAM_WIDE:-0}

A=$WORK/app
new_app "$A"
guest_game_toml "$A" "Pan"
printf '\n[video]\nframe_generation_method = "reprojection"\n' >>"$A/game.toml"
[ "$WIDE" = 1 ] && printf '\n[widescreen]\ngte_game_mode = true\n' >>"$A/game.toml"
printf '[video]\nrenderer = "opengl"\nframe_generation = true\n' >"$A/settings.toml"

source "$(dirname "$0")/../../../cmake/debug_server_test_lib.sh"
start_debug_run --unset=FRAME_GEN_PROGRAM_WIDE --unset=PSX_FRAME_GEN --unset=PSX_FRAME_GEN_METHOD \
    --unset=PSX_PRESENT_THREAD --unset=PSX_RP_DEBUG --unset=PSX_RP_NOPREV PSX_HOST_REFRESH_HZ=60 PSX_FRAME_GEN_FORCE=1 PSX_FRAME_GEN_CLOCK=vblank \
    PSX_PRESENT_SHOT_BURST=6 --unset=PSX_DISPLAY_RING PSX_RENDER_THREAD=1 -- --disc "$CUE"
render_thread_on() { grep -qF "halcyne: render thread on" "$A/run.out"; }
wait_for 600 render_thread_on || { close_run $pid; fail "no render thread: $(tail -5 "$A/run.out")"; }
# The last $1 presents' paths ("vram", "wide", ...), newest last. The ring's reply counts its own
# header against the room it gives n entries: a few more are asked for and the last $1 kept.
paths() {
    ask "\"cmd\":\"gl_present_ring\",\"id\":5,\"n\":$(($1 + 3))" | grep -o '"vram"\|"wide"\|"cpu"\|"blank"\|"interp"\|"stereo"' |
        tr -d '"' | tail -n "$1" | tr '\n' ' '
}
rp0=0
if [ "$WIDE" = 1 ]; then
    got=$(ask '"cmd":"display_aspect","id":4,"num":16,"den":9')
    case $got in *'"ok":true'*) ;; *) close_run $pid; fail "display_aspect: $got" ;; esac
    shown_wide() { [ "$(paths 1)" = "wide " ]; }
    wait_for 600 shown_wide || { last=$(paths 4); close_run $pid; fail "no wide presents: $last"; }
    rp0=$(ask '"cmd":"frame_gen","id":2' | member reprojected)
fi

# Enough in-between frames made by warping, counted by the server.
reply=
reprojected() {
    reply=$(ask '"cmd":"frame_gen","id":2')
    [ "$(printf '%s' "$reply" | member reprojected)" -ge $((rp0 + 20)) ] 2>/dev/null
}
wait_for 1500 reprojected || { close_run $pid; fail "too few reprojected frames: $reply"; }
for want in '"enabled":1' '"forced":1' '"reproject":1' '"vblank_clock":1'; do
    case $reply in *"$want"*) ;; *) close_run $pid; fail "frame_gen without $want: $reply" ;; esac
done
generated=$(printf '%s' "$reply" | member generated)
rp=$(printf '%s' "$reply" | member reprojected)
fallback=$(printf '%s' "$reply" | member reproject_fallback)
sources=$(printf '%s' "$reply" | member src_triangles)
[ "$generated" -ge "$rp" ] || { close_run $pid; fail "$rp reprojected of $generated generated: $reply"; }
[ "$sources" -gt 0 ] || { close_run $pid; fail "no source triangles recorded: $reply"; }
[ $((fallback * 4)) -le "$rp" ] || { close_run $pid; fail "$fallback fallbacks for $rp reprojected: $reply"; }
[ "$(frames "$A/run.err")" -ge 10 ] || { close_run $pid; fail "the guest printed too few pictures"; }

# Six presents in a row, as composed: r, g, r, ... or g, r, g, ... (r a real frame, g an
# in-between one). A real frame is shot when it is composed and held back, ahead of the in-between
# frame drawn towards it, which the window shows first.
present_shots pan
SHOTS=$A/data/halcyne/screenshots
kinds=
for i in 0 1 2 3 4 5; do
    f=$(ls "$SHOTS"/pan_0${i}_[rg]_f[0-9]*.png 2>/dev/null)
    [ -n "$f" ] || { close_run $pid; fail "no present $i: $(ls "$SHOTS")"; }
    kinds=$kinds$(basename "$f" | cut -d_ -f3)
done
case $kinds in rgrgrg | grgrgr) ;; *) close_run $pid; fail "the presents were $kinds, not real and in-between frames in turn" ;; esac
# Each name carries the frame generator's flip count: positive and never going back.
prev=1
for i in 0 1 2 3 4 5; do
    n=$(ls "$SHOTS"/pan_0${i}_[rg]_f[0-9]*.png | sed 's/.*_f\([0-9]*\)\.png$/\1/')
    [ "$n" -ge "$prev" ] || { close_run $pid; fail "flip counts: $(ls "$SHOTS")"; }
    prev=$n
done
if [ "$WIDE" = 1 ]; then
    last=$(paths 6)
    [ "$last" = "wide wide wide wide wide wide " ] || { close_run $pid; fail "the presents were not all wide: $last"; }
fi
# Shot i + 3 is the in-between frame from real frame i to real frame i + 2 (shot i + 1 leads up
# to real frame i).
first=0
[ "${kinds:0:1}" = g ] && first=1
real_a=$(ls "$SHOTS"/pan_0${first}_r_f[0-9]*.png)
between=$(ls "$SHOTS"/pan_0$((first + 3))_g_f[0-9]*.png)
real_b=$(ls "$SHOTS"/pan_0$((first + 2))_r_f[0-9]*.png)
# The offsets from the first real frame (window pixels), and how clearly each was found.
read -r d_g q_g d_b q_b <<<"$(python3 "$(dirname "$0")/picture_measure.py" offset "$real_a" "$between" "$real_b" | tr '\n' ' ')"
[ -n "${q_b:-}" ] || { close_run $pid; fail "no offsets measured"; }
# The pan moves the scene a few pixels a picture; the in-between frame is placed halfway.
awk -v dg="$d_g" -v db="$d_b" -v qg="$q_g" -v qb="$q_b" 'BEGIN {
    if (qg > 0.3 || qb > 0.3) exit 1
    if (db < 0) { dg = -dg; db = -db }
    if (db < 3) exit 2
    if (dg < 0.25 * db || dg > 0.75 * db) exit 3
}' || { close_run $pid; fail "the in-between frame is offset $d_g (match $q_g), the next real frame $d_b (match $q_b)"; }

got=$(ask '"cmd":"quit","id":3')
[ "$got" = '{"id":3,"ok":true}' ] || { close_run $pid; fail "quit: $got"; }
wait_for 300 eval "! kill -0 $pid 2>/dev/null" || { close_run $pid; fail "quit did not end the program"; }
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "quit ended the program with $rc: $(grep -v ALSA "$A/run.err" | tail -5)"
echo "PASS: $rp of $generated in-between frames reprojected ($fallback fallbacks, $sources source triangles); offsets $d_g of $d_b"
remove_work "$WORK"
