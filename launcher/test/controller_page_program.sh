#!/bin/bash
# The controller screens as a player uses them, in a window on the display this runs under:
# "Configure" for player 1, a click on the Cross key slot and Space bind Cross in keybinds.ini, a
# held click its alternate slot;
# Ctrl+F6 on the Quick load hotkey lands in config.ini; with the virtual gamepad chosen as the
# source, a click on the Triangle slot and the pad's south button land in input.ini.
# Arguments: the program, a folder of its own.
set -u
PROGRAM=$1
WORK=$2
rm -rf "$WORK"
mkdir -p "$WORK"
printf '[KeyMap]\n' >"$WORK/config.ini"

source "$(dirname "$0")/../../cmake/program_test_lib.sh"
fail() {
    echo "FAIL: $*" >&2
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    exit 1
}
shown() { awk -F'\t' -v t="$1" '$1 == t { f = 1 } END { exit !f }' "$WORK/screen.txt" 2>/dev/null; }
# The centre of a text on screen ("x y"); ">text" is the text right of it.
pos() { awk -F'\t' -v t="$1" '$1 == t { print $2, $3; exit }' "$WORK/screen.txt"; }
click() {
    wait_for 50 shown "$1" || fail "\"$1\" never shown: $(cut -f1 "$WORK/screen.txt" | tr '\n' '|')"
    # Cards settle over a few frames: click where the text has stopped moving.
    local at before=""
    for ((n = 0; n < 20; n++)); do
        at=$(pos "$1")
        [ -n "$at" ] && [ "$at" = "$before" ] && break
        before=$at
        sleep 0.2
    done
    # shellcheck disable=SC2086
    xdotool mousemove --window "$win" $at
    sleep 0.2
    xdotool click 1
    sleep 0.3
}
key() {
    xdotool key --window "$win" "$1"
    sleep 0.3
}
# The number of the last frame drawn; waiting for `n` more frames.
frame() { awk -F'\t' '$1 == "@frame" { print $2 }' "$WORK/screen.txt" 2>/dev/null; }
frame_past() { [ "$(frame)" -ge "$1" ] 2>/dev/null; }
wait_frames() {
    local until=$(($(frame) + $1))
    wait_for 100 frame_past "$until" || fail "the program stopped drawing"
}
has_line() { tr -d ' ' <"$1" | grep -qx "$2"; }

"$PROGRAM" "$WORK" >"$WORK/run.out" 2>"$WORK/run.err" &
pid=$!
wait_for 100 grep -q "controller page ready" "$WORK/run.out" || fail "no window: $(tail -3 "$WORK/run.err")"
win=$(timeout "$(test_span 20)" xdotool search --sync --onlyvisible --pid $pid | head -1)
[ -n "$win" ] || fail "no window found"
xdotool windowfocus --sync "$win" 2>/dev/null

# A hotkey on the dashboard's settings: Ctrl+F6 for Quick load.
click ">Quick load"
wait_for 30 shown "[ press... ]" || fail "the hotkey capture did not start"
key ctrl+F6
wait_for 30 has_line "$WORK/config.ini" "QuickLoad=Ctrl+F6" || fail "config.ini: $(cat "$WORK/config.ini")"

# The configuration page of player 1: Cross takes Space.
click "Configure"
click ">Cross"
wait_for 30 shown "Map a key to Cross (Esc cancels, Backspace unbinds)" || fail "the key capture did not start"
key space
section() { awk -v s="[$2]" '$0 == s { on = 1; next } /^\[/ { on = 0 } on' "$1"; }
wait_for 30 eval 'section "$WORK/keybinds.ini" player1 | grep -qx "cross     = Space"' ||
    fail "keybinds.ini: $(section "$WORK/keybinds.ini" player1 | grep cross)"

# A slow click binds the left mouse button to Cross's alternate slot, and only that: the press
# does not also click the slot again.
click ">>Cross"
wait_for 30 shown "Map an alternate key / mouse button to Cross (Esc cancels, Backspace unbinds)" ||
    fail "the alternate capture did not start"
# The button is let go only once the press is bound, and the slot looked at only once frames
# after the release are drawn (a slow frame must not hide a second capture).
xdotool mousedown 1
wait_for 30 eval 'section "$WORK/keybinds.ini" player1 | grep -qx "cross     = Space, Mouse1"' ||
    fail "keybinds.ini: $(section "$WORK/keybinds.ini" player1 | grep cross)"
wait_frames 5
xdotool mouseup 1
wait_frames 10
shown "Map an alternate key / mouse button to Cross (Esc cancels, Backspace unbinds)" &&
    fail "the binding click also clicked the slot"

# The virtual gamepad as player 1's source; its south button binds Triangle.
click ">Input source"
click "Virtual Controller"
wait_for 30 shown "GAMEPAD BINDINGS - PLAYER 1" || fail "no gamepad grid"
click ">Triangle"
wait_for 30 shown "Map an input to Triangle (Esc cancels, Backspace unbinds)" || fail "the gamepad capture did not start"
touch "$WORK/press_south"
# The pad's own section of input.ini (the only one with a GUID).
triangle_is_a() {
    local g
    g=$(awk '/^\[mapping\.[0-9a-f]+\]$/ { print; exit }' "$WORK/input.ini")
    [ -n "$g" ] && awk -v s="$g" '$0 == s { on = 1; next } /^\[/ { on = 0 } on' "$WORK/input.ini" |
        tr -d ' ' | grep -qx "triangle=a"
}
wait_for 50 triangle_is_a || fail "input.ini: $(cat "$WORK/input.ini")"

touch "$WORK/quit"
wait_for 100 eval '! kill -0 $pid 2>/dev/null' || fail "the program did not end"
wait $pid || fail "the program ended with $?: $(tail -3 "$WORK/run.err")"
rm -rf "$WORK"
echo "ok"
