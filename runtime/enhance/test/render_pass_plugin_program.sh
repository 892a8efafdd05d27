#!/bin/bash
# In-between passes in the running program: a disc whose program slides a square across the
# screen at 30 Hz, in a window on OpenGL with a 120 Hz stand-in panel (PSX_HOST_REFRESH_HZ), a
# test package switching on the test plugin of the program variant. The plugin's activation
# switches presentation to in-between passes; once per guest picture it runs that interval's
# passes, each drawing the square a phase of the way to its next place. The generations the debug
# server's render_pass_dump writes must hold the real picture and then the square moving on, in
# order and none past the next picture's place; render_pass_stats must count promotions and
# presents of passes.
# Arguments: the program variant, the BIOS image, the disc maker, the guest program, a work
# folder and the test package's folder.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"
PACKAGE=$6
ID=halcyne.test.render-pass

A=$WORK/app
new_app "$A"
guest_game_toml "$A" "Square"
mkdir -p "$A/mods/installed/$ID/1.0.0" || fail "no package folder"
cp "$PACKAGE/manifest.toml" "$A/mods/installed/$ID/1.0.0/"

source "$(dirname "$0")/../../../cmake/debug_server_test_lib.sh"
start_debug_run --unset=PSX_FRAME_INTERPOLATION_FPS --unset=PSX_RENDER_PASS_REFUSE \
    --unset=PSX_PRESENT_THREAD PSX_RENDER_PASS_BUDGET=100 PSX_HOST_REFRESH_HZ=120 PSX_FRAME_INTERPOLATION=1 PSX_RENDER_THREAD=0 \
    -- --renderer opengl --disc "$CUE" --mod-feature $ID/render-pass=on
probe() { ask '"cmd":"mod_cmd","id":1,"name":"pass_square"'; }
# Passes run once the plugin is active and the guest draws.
running() { probe | grep -q 'activated=1 rate_on=1 calls=[1-9][0-9]'; }
wait_for 900 running || { close_run $pid; fail "no passes: $(probe) $(tail -5 "$A/run.err")"; }

# Every generation: the real picture's square, then the passes' squares moving on one way, none
# past the next picture's place (24 pixels on; the last present of an interval can fall just
# before it). Exit status 0 when one holds three passes or more, 9 when none does, else the fault.
check_series() {
    awk -v s="$1" 'BEGIN {
        n = split(s, gens, " ")
        if (n < 8) exit 1
        full = 0; between = 0
        for (g = 1; g <= n; ++g) {
            split(gens[g], parts, ":")
            k = split(parts[2], x, ",")
            if (k >= 4) ++full
            if (k >= 2) ++between
            if (x[1] < 0) exit 2
            dir = 0
            for (i = 2; i <= k; ++i) {
                d = x[i] - x[i - 1]
                if (d == 0 || (dir != 0 && d * dir < 0)) exit 3
                dir = d > 0 ? 1 : -1
                span = x[i] - x[1]
                if (span > 24 || span < -24) exit 4
            }
        }
        if (between == 0) exit 5
        exit full > 0 ? 0 : 9
    }'
}
# How many passes fit is the planner's call from the measured cost and the spare time: a loaded
# machine can leave room for fewer than three, so up to four dumps look for a generation with
# three.
for round in 1 2 3 4; do
    folder=passes$round
    got=$(ask "\"cmd\":\"render_pass_dump\",\"id\":2,\"path\":\"$folder\",\"count\":8")
    [ "$got" = '{"id":2,"ok":true,"count":8}' ] || { close_run $pid; fail "render_pass_dump: $got"; }
    dumped() { [ "$(ls "$A/$folder" 2>/dev/null | cut -d_ -f1 | sort -u | wc -l)" -ge 8 ]; }
    wait_for 600 dumped || { close_run $pid; fail "too few generations dumped: $(ls "$A/$folder" 2>/dev/null)"; }
    got=$(ask "\"cmd\":\"mod_cmd\",\"id\":3,\"name\":\"pass_square\",\"args\":\"$folder\"")
    echo "plugin: $got"
    series=${got##*series=}
    series=${series%%\"*}
    check_series "$series"
    order=$?
    [ $order = 0 ] || [ $order = 9 ] ||
        { close_run $pid; fail "the in-between images are not in order (case $order): $series"; }
    [ $order = 0 ] && break
done
[ $order = 0 ] || echo "note: no dumped generation with three passes on this machine"
three=$(sed -n 's/.* three=\([0-9]*\) .*/\1/p' <<<"$got")
[ "${three:-0}" -gt 0 ] || echo "note: no guest picture with three passes on this machine: $got"

stats=$(ask '"cmd":"render_pass_stats","id":4')
echo "render_pass_stats: ${stats:0:600}"
for name in promotions pass_presents; do
    [ "$(member $name <<<"$stats")" -gt 0 ] 2>/dev/null || { close_run $pid; fail "no $name counted: $stats"; }
done
[ "$(member aborted <<<"$stats")" = 0 ] || { close_run $pid; fail "aborted passes: $stats"; }

got=$(ask '"cmd":"quit","id":5')
[ "$got" = '{"id":5,"ok":true}' ] || { close_run $pid; fail "quit: $got"; }
wait_for 300 eval "! kill -0 $pid 2>/dev/null" || { close_run $pid; fail "quit did not end the program"; }
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "quit ended the program with $rc: $(grep -v ALSA "$A/run.err" | tail -5)"
echo "PASS: in-between passes shown in order ($series)"
remove_work "$WORK"
