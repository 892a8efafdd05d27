#!/bin/bash
# A windowed start with no display (no X or Wayland display named, nothing else to show a window
# on): the game window and the launcher each end the run at once with the window failure's line
# and status 11, instead of running unseen on SDL's fallback video driver until killed. A driver
# asked for by name (SDL_VIDEODRIVER) is still the user's to choose.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

A=$WORK/app
new_app "$A"
mkdir -p "$WORK/run"
chmod 700 "$WORK/run"

# Runs the program without a display; its status in $rc, its log in $A/$1.{out,err}.
run_without_display() {
    local name=$1
    shift
    (cd "$A" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u PSX_HEADLESS -u PSX_LOAD_SLOT \
        XDG_RUNTIME_DIR="$WORK/run" SDL_AUDIODRIVER=dummy PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 \
        timeout -s KILL "$(test_span 120)" "$@" >"$name.out" 2>"$name.err")
    rc=$?
}
line='^SDL_CreateWindow failed: no display to show it on (SDL fell back to its \(offscreen\|dummy\) video driver; run with --headless to go without a window)$'

run_without_display game env PSX_NO_LAUNCHER=1 ./halcyne --disc "$CUE"
[ $rc -eq 137 ] && fail "the game window ran unseen until killed"
[ $rc -eq 11 ] || fail "the game window's start exited $rc: $(tail -3 "$A/game.err")"
grep -q "$line" "$A/game.err" || fail "no window failure line: $(tail -3 "$A/game.err")"
grep -q "^halcyne runtime: executing" "$A/game.out" && fail "the guest ran without a window"

run_without_display launcher env -u PSX_NO_LAUNCHER ./halcyne --launcher --disc "$CUE"
[ $rc -eq 137 ] && fail "the launcher ran unseen until killed"
[ $rc -eq 11 ] || fail "the launcher's start exited $rc: $(tail -3 "$A/launcher.err")"
grep -q "$line" "$A/launcher.err" || fail "no window failure line from the launcher: $(tail -3 "$A/launcher.err")"

# The dummy driver named by the user is taken: the run goes on (it is ended here).
(cd "$A" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u PSX_HEADLESS -u PSX_LOAD_SLOT SDL_VIDEODRIVER=dummy \
    XDG_RUNTIME_DIR="$WORK/run" SDL_AUDIODRIVER=dummy PSX_NO_LAUNCHER=1 PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 \
    ./halcyne --renderer software --disc "$CUE" >named.out 2>named.err) &
pid=$!
started() { grep -q "^halcyne runtime: executing" "$A/named.out" || ! kill -0 $pid 2>/dev/null; }
wait_for 600 started || { close_run $pid; fail "the named driver's run did not start"; }
close_run $pid
grep -q "no display to show it on" "$A/named.err" && fail "a driver asked for by name was refused"
grep -q "^halcyne runtime: executing" "$A/named.out" || fail "the named driver's run ended early: $(tail -3 "$A/named.err")"
echo "no display: the game window and the launcher end with status 11 and the window failure's line"
