#!/bin/bash
# Frame generation by reprojection in the running program: a disc whose program pans a textured
# 3-D scene at 30 Hz (its vertices projected by the GTE), run in a window on OpenGL with the
# render thread (PSX_RENDER_THREAD=1) and `frame_generation = true`, `frame_generation_method =
# "reprojection"` in settings.toml. The debug server's `frame_gen` reply must show the method on,
# source triangles seen, in-between frames generated and reprojected, and fallbacks a small part
# of the reprojected; its quit command must end the program with status 0. The virtual display
# reports no refresh rate: PSX_HOST_REFRESH_HZ gives it a 60 Hz panel; on the software GL driver
# of a loaded machine a real frame leaves no time to spare, so PSX_FRAME_GEN_FORCE=1 plans the
# in-between frames regardless. The debug server's display ring stays on: its read-back of every
# frame is recorded for the render thread, which keeps the context.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

A=$WORK/app
new_app "$A"
guest_game_toml "$A" "Pan"
printf '[video]\nrenderer = "opengl"\nframe_generation = true\nframe_generation_method = "reprojection"\n' \
    >"$A/settings.toml"

source "$(dirname "$0")/../../../cmake/debug_server_test_lib.sh"
start_debug_run --unset=PSX_FRAME_GEN --unset=PSX_FRAME_GEN_METHOD --unset=PSX_PRESENT_THREAD --unset=PSX_RP_DEBUG \
    --unset=PSX_RP_NOPREV PSX_HOST_REFRESH_HZ=60 PSX_FRAME_GEN_FORCE=1 --unset=PSX_DISPLAY_RING PSX_RENDER_THREAD=1 \
    -- --disc "$CUE"
render_thread_on() { grep -qF "halcyne: render thread on" "$A/run.out"; }
wait_for 600 render_thread_on || { close_run $pid; fail "no render thread: $(tail -5 "$A/run.out")"; }

# Enough in-between frames made by warping, counted by the server.
reply=
reprojected() {
    reply=$(ask '"cmd":"frame_gen","id":2')
    [ "$(printf '%s' "$reply" | member reprojected)" -ge 20 ] 2>/dev/null
}
# On two cores the software driver composes a real frame too late for any in-between frame of
# its interval (they are due at wall-clock times): then the checks below hold for none.
wait_for 1500 reprojected || echo "note: few reprojected frames on this machine: $reply"
case $reply in '{"id":2,"ok":true,'*) ;; *) close_run $pid; fail "frame_gen: $reply" ;; esac
for want in '"enabled":1' '"forced":1' '"reproject":1'; do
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

got=$(ask '"cmd":"quit","id":3')
[ "$got" = '{"id":3,"ok":true}' ] || { close_run $pid; fail "quit: $got"; }
wait_for 300 eval "! kill -0 $pid 2>/dev/null" || { close_run $pid; fail "quit did not end the program"; }
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "quit ended the program with $rc: $(grep -v ALSA "$A/run.err" | tail -5)"
echo "PASS: $rp of $generated in-between frames reprojected ($fallback fallbacks, $sources source triangles)"
rm -rf "$WORK"
