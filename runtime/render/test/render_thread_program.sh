#!/bin/bash
# The program with the render thread gives the picture it gives without it, in a window on the
# display this runs under: a disc made by the disc tool around a program that draws one still
# picture every frame; runs with the thread off, with `render_thread = true` in game.toml, and
# with PSX_RENDER_THREAD=1 and the present thread (PSX_PRESENT_THREAD_SLOTS 1 asks 2 slots, 7
# ask 4; 8 frames ahead in the second). Once a run has printed 60 frames its window's pixels are
# taken; every run's must equal the first's, and each run must end cleanly at the window's close.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

at_least_frames() { [ "$(frames "$1")" -ge "$2" ]; }

GAME_TOML='[game]
name = "Still"
exe = "GAME.EXE"
load_address = "80010000"
entry_pc = "80010000"
text_size = "1000"
stack_base = "801FFF00"

[recompiler]
seeds = "seeds.txt"

[video]
render_thread = true
'

# run NAME WANT_LINE TOML(0/1) ENV...: the window's pixels into $WORK/NAME/shot.rgb.
run() {
    local name=$1 want=$2 toml=$3
    shift 3
    local A=$WORK/$name
    new_app "$A"
    # Every run names the program's own entry: under the build's game.toml the program is never
    # the game, the boot's fast-forward never ends and only every 30th frame is presented, so the
    # picture taken would depend on how many frames the boot took.
    if [ "$toml" = 1 ]; then
        printf '%s' "$GAME_TOML" >"$A/game.toml"
    else
        printf '%s' "${GAME_TOML%%\[video\]*}" >"$A/game.toml"
    fi
    (cd "$A" && exec env --unset=PSX_RENDER_THREAD --unset=PSX_PRESENT_THREAD \
        --unset=PSX_PRESENT_THREAD_SLOTS --unset=PSX_RENDER_THREAD_FRAMES --unset=PSX_HEADLESS PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 "$@" \
        XDG_DATA_HOME="$A/data" ./halcyne --disc "$CUE" >run.out 2>run.err) &
    local pid=$!
    wait_for 900 at_least_frames "$A/run.err" 60 || { close_run $pid; fail "$name printed no frames: $(tail -5 "$A/run.err")"; }
    local win
    win=$(timeout "$(test_span 20)" xdotool search --sync --onlyvisible --pid $pid | head -1)
    [ -n "$win" ] || { close_run $pid; fail "$name: no window"; }
    import -window "$win" -depth 8 "rgb:$A/shot.rgb" || { close_run $pid; fail "$name: no screenshot"; }
    close_run $pid
    local rc=$?
    [ $rc -eq 0 ] || fail "$name exited $rc: $(grep -v ALSA "$A/run.err" | tail -3)"
    if [ -n "$want" ]; then
        grep -qF "$want" "$A/run.out" || fail "$name: no line '$want' in: $(grep 'render thread\|present thread' "$A/run.out")"
    else
        ! grep -q 'render thread on' "$A/run.out" || fail "$name: the render thread ran"
    fi
    [ -s "$A/shot.rgb" ] || fail "$name: empty screenshot"
}

run off "" 0
run toml "halcyne: render thread on (OpenGL, 2 frame(s) in flight)" 1
run env_slots1 "halcyne: present thread on (2 slots)" 0 PSX_RENDER_THREAD=1 PSX_PRESENT_THREAD=1 PSX_PRESENT_THREAD_SLOTS=1
run env_slots7 "halcyne: present thread on (4 slots)" 0 PSX_RENDER_THREAD=1 PSX_PRESENT_THREAD=1 PSX_PRESENT_THREAD_SLOTS=7 \
    PSX_RENDER_THREAD_FRAMES=8
grep -qF "halcyne: render thread on (OpenGL, 8 frame(s) in flight)" "$WORK/env_slots7/run.out" || fail "not 8 frames ahead"
for name in toml env_slots1 env_slots7; do
    cmp -s "$WORK/off/shot.rgb" "$WORK/$name/shot.rgb" || fail "$name: the picture differs from the run without the render thread"
done
echo "PASS: the same picture with the render thread (game.toml and environment, present thread with 2 and 4 slots)"
remove_work "$WORK"
