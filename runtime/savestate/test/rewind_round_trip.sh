#!/bin/bash
# Rewind as a player uses it, in a window on the display this runs under: a disc made by the disc
# tool around a program that prints its frame counter and a RAM digest each frame, run with
# PSX_REWIND=1; after frame 600 F8 opens the panel (the program stops printing), two Left taps and
# Return load the third newest snapshot. The frame lines must then go on from a frame before the
# one at F8 and equal, one for one, the lines the first pass printed from that frame on.
source "$(dirname "$0")/round_trip_common.sh"

new_app "$WORK/app"
# The guest's own configuration: the boot goes straight to the guest, past the shell's intro.
guest_game_toml "$WORK/app" "Frame digests"
LOG=$WORK/app/run.err

at_least_frames() { [ "$(frames "$LOG")" -ge "$1" ]; }
# The program has stopped printing: no new frame line in 0.4 s.
stopped() {
    local a
    a=$(frames "$LOG")
    sleep 0.4
    [ "$(frames "$LOG")" = "$a" ]
}
# Frame numbers in print order; the line where the counter first goes back, or nothing.
numbers() { grep '^tty: frame ' "$LOG" | awk '{ print $3 }'; }
jump_line() { numbers | awk 'NR > 1 && $1 != p + 1 { print NR; exit } { p = $1 }'; }

# env's options come before its first assignment: after one they would be taken as assignments.
(cd "$WORK/app" && exec env --unset=PSX_REWIND_INTERVAL --unset=PSX_REWIND_DEPTH --unset=PSX_LOAD_SLOT \
    --unset=PSX_HEADLESS PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 PSX_REWIND=1 ./halcyne --disc "$CUE" \
    >run.out 2>run.err) &
pid=$!
wait_for 900 at_least_frames 600 || { close_run $pid; fail "no frame 600: $(tail -5 "$LOG")"; }
grep -q '^halcyne: rewind on (interval=15 ' "$LOG" || { close_run $pid; fail "rewind not on: $(grep rewind "$LOG")"; }
win=$(timeout "$(test_span 20)" xdotool search --sync --onlyvisible --pid $pid | head -1)
[ -n "$win" ] || { close_run $pid; fail "no window"; }
xdotool windowfocus --sync "$win" 2>/dev/null
xdotool key --window "$win" F8
wait_for 50 stopped || { close_run $pid; fail "F8 did not pause the program"; }
at_f8=$(numbers | tail -1)
for key in Left Left Return; do
    xdotool key --window "$win" $key
    sleep 0.2
done
has_jump() { [ -n "$(jump_line)" ]; }
wait_for 100 has_jump || { close_run $pid; fail "no rewind after F8 at frame $at_f8, Left, Left, Return"; }
j=$(jump_line)
first=$(numbers | sed -n "${j}p")
[ "$first" -lt "$at_f8" ] || { close_run $pid; fail "resumed at frame $first, not before $at_f8"; }
# The second pass goes past the frame at F8, so every line the first pass printed after the
# chosen snapshot is compared.
overlap=$((j - 1 - first))
enough() { [ "$(frames "$LOG")" -ge $((j - 1 + overlap + 10)) ]; }
wait_for 300 enough || { close_run $pid; fail "stopped after the rewind"; }
close_run $pid
rc=$?
[ $rc -eq 0 ] || fail "exited $rc"

grep '^tty: frame ' "$LOG" >"$WORK/frames.txt"
head -n $((j - 1)) "$WORK/frames.txt" | awk '$0 !~ /^tty: frame [0-9]+ digest [0-9a-f]+$/ || $3 != NR - 1 { print; exit 1 }' ||
    fail "the first pass has a broken, repeated or missing frame line"
sed -n "$((first + 1)),$((j - 1))p" "$WORK/frames.txt" >"$WORK/first_pass.txt"
tail -n +"$j" "$WORK/frames.txt" | head -n "$overlap" >"$WORK/second_pass.txt"
cmp "$WORK/first_pass.txt" "$WORK/second_pass.txt" >/dev/null ||
    fail "the lines after the rewind differ from the first pass's:
$(diff "$WORK/first_pass.txt" "$WORK/second_pass.txt" | head -6)"
echo "rewind: F8 at frame $at_f8, resumed at frame $first, $overlap lines match the first pass"
