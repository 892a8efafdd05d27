#!/bin/bash
# The in-game menu's keys over a running game, in a window on the display this runs under. A
# two-disc game gets the built-in "Game menu": F10 opens it and the guest holds (its frame lines
# stop), Escape closes it and the guest goes on; Control+L opens and closes it the same way. A
# one-disc game gets no in-game menu (and no fallback disc menu): F10 leaves the guest running.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

"$MKDISC" "$WORK/disc_root" "$WORK/disc2.cue" >/dev/null || fail "halcyne-mkdisc failed for disc 2"

at_least_frames() { [ "$(frames "$1")" -ge "$2" ]; }
has() { grep -q "$2" "$1"; }

# start NAME DISCS...: a run of the game with that disc roster; sets $A, $pid and $win.
start() {
    local name=$1
    shift
    A=$WORK/$name
    new_app "$A"
    guest_game_toml "$A" "Menu keys"
    local roster="" d
    for d in "$@"; do roster+="${roster:+, }\"$d\""; done
    sed -i "s|^\[game\]\$|[game]\ndiscs = [$roster]|" "$A/game.toml"
    (cd "$A" && exec env --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT \
        --unset=PSX_OVERLAY PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 XDG_DATA_HOME="$A/data" ./halcyne --no-launcher --disc "$1" >run.out 2>run.err) &
    pid=$!
    wait_for 900 at_least_frames "$A/run.err" 20 || { close_run $pid; fail "$name printed no frames: $(tail -5 "$A/run.err")"; }
    win=$(timeout "$(test_span 20)" xdotool search --sync --onlyvisible --pid $pid | head -1)
    [ -n "$win" ] || { close_run $pid; fail "$name: no window"; }
    xdotool windowfocus --sync "$win" 2>/dev/null
}
key() {
    xdotool key --window "$win" "$1"
    sleep 0.5
}
# held: within ten seconds, two seconds without a frame line; running: new frame lines within
# ten.
held() {
    local before i
    for ((i = 0; i < 5; ++i)); do
        before=$(frames "$A/run.err")
        sleep 2
        [ "$(frames "$A/run.err")" -eq "$before" ] && return 0
    done
    return 1
}
running() {
    local before
    before=$(frames "$A/run.err")
    wait_for 100 at_least_frames "$A/run.err" $((before + 3))
}

start two_discs "$CUE" "$WORK/disc2.cue"
has "$A/run.out" '^halcyne: in-game menu ready (videva-vi)$' || { close_run $pid; fail "no built-in menu: $(grep -i menu "$A/run.out")"; }
running || { close_run $pid; fail "the guest does not run before the menu"; }
key F10
held || { close_run $pid; fail "F10: the guest runs on under the menu"; }
key Escape
running || { close_run $pid; fail "Escape did not close the menu: the guest still holds"; }
key ctrl+l
held || { close_run $pid; fail "Control+L: the guest runs on under the menu"; }
key ctrl+l
running || { close_run $pid; fail "a second Control+L did not close the menu"; }
key l
running || { close_run $pid; fail "L alone opened the menu"; }
close_run $pid
rc=$?
[ $rc -eq 0 ] || fail "the two-disc run exited $rc"

start one_disc "$CUE"
has "$A/run.out" 'in-game menu ready' && { close_run $pid; fail "a one-disc game got the in-game menu"; }
key F10
running || { close_run $pid; fail "F10 held a one-disc game"; }
close_run $pid
rc=$?
[ $rc -eq 0 ] || fail "the one-disc run exited $rc"

echo "PASS: F10 and Control+L open the two-disc game's menu over the running guest, which holds until Escape or Control+L closes it; a one-disc game has none"
remove_work "$WORK"
