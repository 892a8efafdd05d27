#!/bin/bash
# The in-game menu of a two-disc game as a player uses it, in a window on the display this runs
# under: the built-in "Game menu" attaches, F10 opens it, Disc > Selected disc 2 > Insert disc
# and resume changes the disc, and System > Quit game ends the program only at the second press.
# Then, with the provider off (PSX_OVERLAY=0), F10 opens the fallback disc menu, whose panel the
# window's pixels must show.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

"$MKDISC" "$WORK/disc_root" "$WORK/disc2.cue" >/dev/null || fail "halcyne-mkdisc failed for disc 2"

at_least_frames() { [ "$(frames "$1")" -ge "$2" ]; }
has() { grep -q "$2" "$1"; }
ended() { ! kill -0 "$1" 2>/dev/null; }

# start NAME ENV...: a run of the two-disc game; sets $A, $pid and $win.
start() {
    local name=$1
    shift
    A=$WORK/$name
    new_app "$A"
    guest_game_toml "$A" "Two discs"
    sed -i "s|^\[game\]\$|[game]\ndiscs = [\"$CUE\", \"$WORK/disc2.cue\"]|" "$A/game.toml"
    (cd "$A" && exec env --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT \
        --unset=PSX_OVERLAY PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 "$@" XDG_DATA_HOME="$A/data" ./halcyne --no-launcher --disc "$CUE" >run.out 2>run.err) &
    pid=$!
    wait_for 900 at_least_frames "$A/run.err" 20 || { close_run $pid; fail "$name printed no frames: $(tail -5 "$A/run.err")"; }
    win=$(timeout "$(test_span 20)" xdotool search --sync --onlyvisible --pid $pid | head -1)
    [ -n "$win" ] || { close_run $pid; fail "$name: no window"; }
    xdotool windowfocus --sync "$win" 2>/dev/null
}
keys() {
    local k
    for k in "$@"; do
        xdotool key --window "$win" "$k"
        sleep 0.3
    done
}

# ---- The built-in game menu ----
start builtin
has "$A/run.out" '^halcyne: in-game menu ready (videva-vi)$' || { close_run $pid; fail "no built-in menu: $(grep -i menu "$A/run.out")"; }
keys F10 Down Down Down Return Right Down Return
wait_for 100 has "$A/run.out" '^halcyne: in-game menu disc 2 -> 0$' ||
    { close_run $pid; fail "no disc change: $(grep -i 'disc' "$A/run.out" | tail -3)"; }
keys F10 Down Return Down Down Down Return
sleep 1
ended $pid && fail "one press of Quit game ended the program"
keys Return
wait_for 100 ended $pid || { close_run $pid; fail "the second press of Quit game did not end the program"; }
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "the quit ended with $rc: $(tail -3 "$A/run.err")"

# ---- The fallback disc menu ----
start fallback PSX_OVERLAY=0
has "$A/run.out" 'in-game menu ready' && { close_run $pid; fail "a provider attached with PSX_OVERLAY=0"; }
keys F10
sleep 1
import -window "$win" -depth 8 "rgb:$A/shot.rgb" || { close_run $pid; fail "no screenshot"; }
# The panel's inside: its colour at alpha 238 over the darkened menu fill.
panel=$(od -An -v -tx1 -w3 "$A/shot.rgb" | grep -c '^ 11 16 23$')
keys Escape
close_run $pid
rc=$?
[ $rc -eq 0 ] || fail "the fallback run exited $rc"
[ "${panel:-0}" -gt 20000 ] || fail "the fallback menu's panel is not in the window (${panel:-0} pixels)"

echo "PASS: the built-in game menu changes the disc and quits on the second press; the fallback disc menu is drawn"
remove_work "$WORK"
