#!/bin/bash
# What a player is told, in the display this runs under, when a run cannot start or cannot go on:
#   a text file given as --disc is refused before the machine starts, with why, its path and
#   status 6: headless on standard error alone, in a window in a warning box (no game window);
#   a fatal halt of a windowed run (PSX_EXIT_HALT at the guest's end, no debug server) shows a
#   warning box with the reason and where the run's report was written, waits for the player and
#   then ends with status 1; the box's text goes to standard error too; where the report cannot
#   be written, the box says so and names the fatal freeze report instead;
#   a disc the BIOS cannot boot (its boot file missing) shows "Disc Could Not Be Booted" and ends
#   with status 8, and the freeze watch stays paused while the box waits.
# Arguments: halcyne, the BIOS image, halcyne-mkdisc, a guest executable, a work folder.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

A=$WORK/app
new_app "$A"
printf 'These are notes, not a disc.\n' >"$WORK/notes.txt"

# The visible windows named exactly $1 (the window system's boxes carry their title as name).
named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null; }
# The visible windows that are not the box $1.
others() { xdotool search --onlyvisible --name '.' 2>/dev/null | grep -vx "$1"; }

# run_windowed NAME [NAME=VALUE]... ./halcyne ARGS...: a run in a window in $A, in the background
# (pid). In the C locale: the display's one core font (CMakeLists.txt) makes the Latin-1 font set
# the window system's box asks for there.
run_windowed() {
    local name=$1
    shift
    (cd "$A" && exec env --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT --unset=LNG_TEST_HIDDEN --unset=PSX_DEBUG_SERVER \
        --unset=HALCYNE_UNATTENDED \
        LC_ALL=C PSX_NO_LAUNCHER=1 PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 XDG_DATA_HOME="$A/data" "$@" \
        >"$WORK/$name.out" 2>"$WORK/$name.err") &
    pid=$!
}
# box NAME TITLE: waits for the box titled TITLE, checks the run waits on it, notes the other
# windows shown beside it (BOX_OTHERS), closes it with Enter and sets RC to the run's status.
box() {
    local name=$1 title=$2 win
    shown() { win=$(named "$title" | head -1); [ -n "$win" ]; }
    wait_for 1200 shown || { close_run $pid; fail "$name: no box \"$title\": $(grep -v '^ALSA' "$WORK/$name.err" | tail -5)"; }
    sleep 1
    kill -0 $pid 2>/dev/null || fail "$name: the run ended while its box was shown"
    BOX_OTHERS=$(others "$win")
    if [ -n "${BOX_WHILE:-}" ] && ! $BOX_WHILE; then
        close_run $pid
        fail "$name: while its box waited: $BOX_WHY"
    fi
    xdotool windowfocus --sync "$win" 2>/dev/null
    xdotool key --window "$win" Return
    closed() { ! kill -0 $pid 2>/dev/null; }
    wait_span 300 closed || { xdotool windowclose "$win" 2>/dev/null; wait_for 300 closed; } ||
        { close_run $pid; fail "$name: the run did not end when its box was closed"; }
    wait $pid
    RC=$?
}

# A text file as --disc, headless: refused before the BIOS runs.
(cd "$A" && exec env --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT PSX_NO_LAUNCHER=1 XDG_DATA_HOME="$A/data" \
    timeout "$(test_span 120)" ./halcyne --headless --disc "$WORK/notes.txt" >"$WORK/text_headless.out" 2>"$WORK/text_headless.err")
rc=$?
[ $rc -eq 6 ] || fail "a text file headless: status $rc, not 6: $(grep -v '^ALSA' "$WORK/text_headless.err" | tail -5)"
grep -qx 'Not a Disc Image: "notes.txt" is not a disc image: its 29 bytes are not a whole number of CD sectors (2,352 or 2,048 bytes each) and hold no ISO9660 volume.' \
    "$WORK/text_headless.err" || fail "a text file headless: no reason: $(grep -v '^ALSA' "$WORK/text_headless.err" | tail -5)"
grep -qxF "$WORK/notes.txt" "$WORK/text_headless.err" || fail "a text file headless: the path is not named"
grep -q '^tty: \|Disc Image Warning' "$WORK/text_headless.err" && fail "a text file headless: the machine started"

# The same in a window: the box says it, and no game window opens.
run_windowed text_window ./halcyne --disc "$WORK/notes.txt"
box text_window "Not a Disc Image"
[ "$RC" -eq 6 ] || fail "a text file in a window: status $RC, not 6"
[ -z "$BOX_OTHERS" ] ||
    fail "a text file in a window: windows beside the box: $(for w in $BOX_OTHERS; do xdotool getwindowname $w; done)"
grep -q '^Not a Disc Image: "notes.txt" is not a disc image' "$WORK/text_window.err" ||
    fail "a text file in a window: no reason logged"
grep -q '^tty: ' "$WORK/text_window.err" && fail "a text file in a window: the machine started"

# A disc whose boot file is missing: the BIOS cannot boot it, and the box says so. The run waits on
# its box, which the freeze watch does not take for a frozen machine: its heartbeat goes on with
# the watch paused (an empty ring) and no freeze report is written.
mkdir -p "$WORK/noboot_root"
printf 'BOOT = cdrom:\\MISSING.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n' >"$WORK/noboot_root/SYSTEM.CNF"
cp "$GUEST" "$WORK/noboot_root/OTHER.EXE"
"$MKDISC" "$WORK/noboot_root" "$WORK/noboot.cue" >/dev/null || fail "halcyne-mkdisc failed"
watch_paused() {
    python3 -c 'import json, sys; sys.exit(0 if json.load(open(sys.argv[1]))["ring"] == [] else 1)' \
        "$A/psx_freeze_heartbeat.json" 2>/dev/null
}
box_waits_unfrozen() {
    BOX_WHY="the freeze watch was not paused: $(grep -v '^ALSA' "$WORK/noboot.err" | tail -3)"
    wait_for 600 watch_paused || return 1
    BOX_WHY="a freeze report was written: $(grep 'freeze report' "$WORK/noboot.err")"
    ! grep -q 'freeze report' "$WORK/noboot.err"
}
rm -f "$A/psx_freeze_heartbeat.json"
run_windowed noboot ./halcyne --disc "$WORK/noboot.cue"
BOX_WHILE=box_waits_unfrozen box noboot "Disc Could Not Be Booted"
[ "$RC" -eq 8 ] || fail "a disc without its boot file: status $RC, not 8"
grep -q '^Disc Could Not Be Booted: ' "$WORK/noboot.err" || fail "a disc without its boot file: no reason logged"
grep -q 'freeze report' "$WORK/noboot.err" && fail "a disc without its boot file: $(grep 'freeze report' "$WORK/noboot.err")"

# A fatal halt in a window.
run_windowed halt PSX_EXIT_HALT=1 ./halcyne --disc "$CUE"
box halt "Emulation Halted"
[ "$RC" -eq 1 ] || fail "the fatal halt: status $RC, not 1"
reason='top-level dispatch returned PC=0 (abnormal boot exit — inspect live)'
grep -qxF "halcyne: FATAL: $reason" "$WORK/halt.err" ||
    fail "the fatal halt: no FATAL line: $(grep -v '^ALSA' "$WORK/halt.err" | tail -5)"
said=$(sed -n '/^Emulation Halted: /,$p' "$WORK/halt.err" | head -4)
want=$(printf 'Emulation Halted: The emulation stopped and cannot go on: %s\n\nThe report of this run was written to:\n%s' \
    "$reason" "$(cd "$A" && pwd -P)/psx_last_run_report.json")
[ "$said" = "$want" ] || fail "the fatal halt's box text: [$said], not [$want]"
grep -qF "\"reason\": \"$reason\"" "$A/psx_last_run_report.json" || fail "the report does not hold the reason"

# The same halt where the report cannot be written (a folder holds its name): the box says so and
# names the fatal freeze report, which is there.
rm -f "$A/psx_last_run_report.json"
mkdir "$A/psx_last_run_report.json"
run_windowed halt_unwritten PSX_EXIT_HALT=1 ./halcyne --disc "$CUE"
box halt_unwritten "Emulation Halted"
[ "$RC" -eq 1 ] || fail "the fatal halt without its report: status $RC, not 1"
said=$(sed -n '/^Emulation Halted: /,$p' "$WORK/halt_unwritten.err" | head -7)
dump=$(sed -n 's/^halcyne: freeze report (fatal) written to the working folder as //p' "$WORK/halt_unwritten.err")
[ -n "$dump" ] && dump="$(cd "$A" && pwd -P)/$dump"
[ -n "$dump" ] && [ -s "$dump" ] || fail "the fatal halt without its report: no fatal freeze report: $(grep -v '^ALSA' "$WORK/halt_unwritten.err" | tail -5)"
want=$(printf 'Emulation Halted: The emulation stopped and cannot go on: %s\n\nThe report of this run could not be written to:\n%s\n\nThe freeze report of the halt was written to:\n%s' \
    "$reason" "$(cd "$A" && pwd -P)/psx_last_run_report.json" "$dump")
[ "$said" = "$want" ] || fail "the fatal halt without its report, the box text: [$said], not [$want]"
rmdir "$A/psx_last_run_report.json"

# Headless, the halt says it on standard error alone, as before.
(cd "$A" && exec env --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT --unset=PSX_DEBUG_SERVER PSX_NO_LAUNCHER=1 \
    PSX_EXIT_HALT=1 PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 XDG_DATA_HOME="$A/data" timeout "$(test_span 120)" ./halcyne --headless \
    --disc "$CUE" >"$WORK/halt_headless.out" 2>"$WORK/halt_headless.err")
rc=$?
[ $rc -eq 1 ] || fail "the headless fatal halt: status $rc, not 1"
grep -q '^Emulation Halted' "$WORK/halt_headless.err" && fail "the headless fatal halt told of a box"

echo "PASS: a text file as --disc is refused before the machine starts; a windowed fatal halt says why in a box"
remove_work "$WORK"
