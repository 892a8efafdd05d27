#!/bin/bash
# A hotkey held on two lines of config.ini (hand edits, another tool), changed in the launcher as a
# player does it (LNG_SCRIPT captures the key), in the display this runs under: config.ini keeps
# the key on one line with the new key and every other line as it was; the launcher's next start
# shows the new key as it shows it for a file of that one line; and the game's save-state menu
# opens on the new key, not on either old one.
# Arguments: halcyne, the BIOS image, halcyne-mkdisc, a guest executable, a work folder.
source "$(dirname "$0")/../../runtime/savestate/test/round_trip_common.sh"
source "$(dirname "$0")/../../cmake/debug_server_test_lib.sh"

A=$WORK/app
new_app "$A"

# launcher NAME SCRIPT: the launcher over the app folder and the disc, driven by SCRIPT.
launcher() {
    (cd "$A" && exec env --unset=PSX_NO_LAUNCHER --unset=PSX_HEADLESS LNG_TEST_HIDDEN=1 LNG_SCRIPT="$2" \
        XDG_DATA_HOME="$A/data" timeout "$(test_span 120)" ./halcyne --launcher --disc "$CUE" >"$WORK/$1.out" 2>"$WORK/$1.err")
    local rc=$?
    [ $rc -eq 0 ] || fail "$1: the launcher ended with $rc: $(grep -v '^ALSA' "$WORK/$1.err" | tail -5)"
}
# shot NAME CONFIG: the launcher's assist screen over CONFIG as config.ini, shot into NAME.png.
shot() {
    printf '%b' "$2" >"$A/config.ini"
    rm -f "$A/settings.toml"
    launcher "$1" "wait:4;view:assist_tools;wait:6;shot:$WORK/$1.png;quit"
    [ -s "$WORK/$1.png" ] || fail "$1: no screenshot"
}
# The pixels of a shot's table of host shortcuts, decoded (PNG files of one picture may differ in
# their bytes, and the rest of the screen may move).
pixels() { convert "$WORK/$1.png" -crop 400x180+40+430 -depth 8 rgb:- | sha256sum; }

# What the launcher shows for one line of the new key and of the key the readers used to keep.
shot want '[KeyMap]\nSaveStateMenu = F11\n'
shot old '[KeyMap]\nSaveStateMenu = F4\n'
[ "$(pixels want)" != "$(pixels old)" ] || fail "the assist screen shows no save-state menu key"

before='; settings\n[KeyMap]\nSaveStateMenu = F2\nTurbo = Tab\n\n[Video]\nScale = 2\n\n[keymap]\nSaveStateMenu = F4\n'
printf '%b' "$before" >"$A/config.ini"
rm -f "$A/settings.toml"
launcher capture "wait:4;view:assist_tools;wait:2;capassist:1,0;wait:2;key:F11;wait:4;quit"
want_text=$(printf '; settings\n[KeyMap]\nSaveStateMenu = F11\nTurbo = Tab\n\n[Video]\nScale = 2\n\n[keymap]\n')
[ "$(cat "$A/config.ini")" = "$want_text" ] ||
    fail "config.ini after the capture: $(cat -A "$A/config.ini")"

# The launcher's next start.
launcher restart "wait:4;view:assist_tools;wait:6;shot:$WORK/restart.png;quit"
[ -s "$WORK/restart.png" ] || fail "restart: no screenshot"
[ "$(pixels restart)" = "$(pixels want)" ] ||
    fail "the launcher's next start does not show the new key as for a file of that one line"

# The game's: the old keys leave the save-state menu shut and the game running; the new one opens
# the menu, whose pause stops the guest's frame lines (and the debug server with them).
# In a window: keys reach the game through the window's event queue.
start_debug_run PSX_NO_LAUNCHER=1 SDL_AUDIODRIVER=dummy -- --disc "$CUE"
some_frames() { [ "$(frames "$A/run.err")" -ge 3 ]; }
wait_for 600 some_frames || { close_run $pid; fail "the guest printed no frames: $(tail -5 "$A/run.err")"; }
press() {
    local got
    got=$(ask "\"cmd\":\"host_key\",\"id\":1,\"name\":\"$1\"")
    case $got in *'"ok":true'*) ;; *) close_run $pid; fail "host_key $1: $got" ;; esac
}
press F2
press F4
n0=$(frames "$A/run.err")
later() { [ "$(frames "$A/run.err")" -ge $((n0 + 30)) ]; }
wait_for 600 later || { close_run $pid; fail "an old key stopped the game: $(tail -3 "$A/run.err")"; }
ask '"cmd":"overlay_status","id":2' | grep -q '"save_menu_open":false' ||
    { close_run $pid; fail "an old key opened the save-state menu"; }
press F11
sleep 5
n1=$(frames "$A/run.err")
sleep 5
n2=$(frames "$A/run.err")
close_run $pid
[ "$n2" -eq "$n1" ] || fail "the new key did not open the save-state menu: the game ran on from frame $n1 to $n2"

echo "PASS: a key on two lines changed in the launcher is the key both the launcher and the game read next"
rm -rf "$WORK"
