#!/bin/bash
# Save states of two discs in turn, with the game's configuration beside the program as the build
# installs it: the game disc (whose boot executable the configuration was made from) and the demo
# disc (another program) each keep their own quick save and slot 0, written and loaded by the
# hotkeys in a window on the display this runs under; neither run touches the other's files; a
# state of the game disc put under the demo disc's name is refused with its cause; and the demo
# disc saves and loads in a copy of the program without the configuration.
# Arguments: halcyne, BIOS image, the game disc's cue sheet, the demo disc's, a work folder.
set -u
HALCYNE=$1 BIOS=$2 GAME_DISC=$3 DEMO_DISC=$4 WORK=$5

source "$(dirname "${BASH_SOURCE[0]}")/../../../cmake/program_test_lib.sh"
has() { grep -q -- "$2" "$1" 2>/dev/null; }
count() { grep -c -- "$2" "$1" 2>/dev/null; }

rm -rf "$WORK"
mkdir -p "$WORK" || fail "no work folder"
# The configuration as the build installs it, from the sources: the copy beside the built program
# is a launcher's to edit.
GAME_TOML=$(dirname "${BASH_SOURCE[0]}")/../../../generated/game/game.toml
[ -f "$GAME_TOML" ] || fail "the build put no game.toml beside the program"
GAME_ENTRY=$(sed -n 's/^entry_pc = "0x\(.*\)"/\1/p' "$GAME_TOML" | tr a-f A-F)
[ -n "$GAME_ENTRY" ] || fail "no entry_pc in $GAME_TOML"
new_app() {  # folder, then "toml" for the game's configuration beside the program
    mkdir -p "$1/bios"
    cp "$HALCYNE" "$1/halcyne"
    cp "$BIOS" "$1/bios/dazedude.bin"
    if [ "${2:-}" = toml ]; then cp "$GAME_TOML" "$1/game.toml"; fi
}

# One windowed run of app $1 on disc $2, its log in $1/$3.{out,err}; its window id in $win.
pid= win=
start() {
    # env's options come before its first assignment: after one they would be taken as assignments.
    (cd "$1" && exec env --unset=PSX_LOAD_SLOT --unset=PSX_HEADLESS --unset=PSX_DEBUG_SERVER \
        PSX_NO_LAUNCHER=1 PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 SDL_AUDIODRIVER=dummy ./halcyne --disc "$2" \
        >"$3.out" 2>"$3.err") &
    pid=$!
    win=$(timeout "$(test_span 60)" xdotool search --sync --onlyvisible --pid $pid 2>/dev/null | head -1)
    [ -n "$win" ] || { stop; fail "$3: no window: $(tail -3 "$1/$3.err")"; }
}
stop() { close_run "$pid"; }
keys() {
    local k
    for k in "$@"; do
        xdotool windowfocus --sync "$win" 2>/dev/null
        xdotool key --window "$win" "$k"
        sleep 0.3
    done
}
# The game disc runs the game's entry at once; the demo disc once its boot shell started it.
running() {
    case $2 in
    game) has "$1" "bios_boot=HLE (shell skipped)" && has "$1" "halcyne runtime: executing" ;;
    demo) has "$1" "^tty: start 80010000" ;;
    esac
}
# A save by hotkeys: F5 the quick slot, F7 S Escape slot 0; waits for the log to say it.
save_both() {  # log
    keys F5
    wait_for 200 has "$1" "^savestate: SAVED slot 12 " || { stop; fail "no quick save: $(grep -a savestate "$1")"; }
    # On a loaded machine a key can come before the menu is up: the sequence is made again while
    # no save is seen.
    local attempt
    for attempt in 1 2 3; do
        keys F7 s Escape
        wait_span 100 has "$1" "^savestate: SAVED slot 0 " && return 0
    done
    # The last one may still be on its way.
    wait_for 100 has "$1" "^savestate: SAVED slot 0 " && return 0
    stop
    fail "no slot 0 save: $(grep -a savestate "$1")"
}
quick_load() {  # log, the line to wait for
    keys shift+F5
    wait_for 200 has "$1" "$2" || { stop; fail "no '$2': $(grep -a 'savestate\|boot_state' "$1")"; }
}

A=$WORK/app
new_app "$A" toml
G_QUICK=$A/dazedude/state_${GAME_ENTRY}_quick.pst G_SLOT=$A/dazedude/state_${GAME_ENTRY}_slot00.pst
D_QUICK=$A/dazedude/state_80010000_quick.pst D_SLOT=$A/dazedude/state_80010000_slot00.pst

# ---- The game disc: its configuration is its own ----
start "$A" "$GAME_DISC" game1
wait_for 600 running "$A/game1.out" game || { stop; fail "the game disc did not start: $(tail -3 "$A/game1.out")"; }
has "$A/game1.out" "is for another program" && { stop; fail "the game disc was judged another program"; }
sleep 1
save_both "$A/game1.err"
stop
[ -s "$G_QUICK" ] && [ -s "$G_SLOT" ] || fail "the game disc's slot files: $(ls "$A/dazedude")"
mkdir -p "$WORK/kept"
cp "$G_QUICK" "$G_SLOT" "$WORK/kept/"

# ---- The demo disc in the same program: its own boot, its own slots ----
start "$A" "$DEMO_DISC" demo1
wait_for 900 running "$A/demo1.err" demo || { stop; fail "the demo disc did not start its program: $(tail -3 "$A/demo1.err")"; }
has "$A/demo1.out" "game.toml is for another program (entry 0x${GAME_ENTRY})" ||
    { stop; fail "no line about the configuration: $(grep -a 'game config\|bios_boot' "$A/demo1.out")"; }
has "$A/demo1.out" "bios_boot=LLE (real intro)" || { stop; fail "the demo disc's boot shell was skipped"; }
has "$A/demo1.err" "^tty: DazeDUDE boot shell" || { stop; fail "no boot shell on the demo disc"; }
sleep 1
save_both "$A/demo1.err"
has "$A/demo1.err" "^savestate: SAVED slot 12 .*-> $D_QUICK\$" || { stop; fail "the quick save went elsewhere: $(grep -a SAVED "$A/demo1.err")"; }
quick_load "$A/demo1.err" "^savestate: LOADED slot 12 "
[ -s "$D_QUICK" ] && [ -s "$D_SLOT" ] || { stop; fail "the demo disc's slot files: $(ls "$A/dazedude")"; }
cp "$D_QUICK" "$D_SLOT" "$WORK/kept/"

# ---- In the same run, a state of the game disc under the demo disc's name is refused, with its
# cause in the log ----
cp "$G_QUICK" "$D_QUICK"
quick_load "$A/demo1.err" "^savestate: LOAD FAILED slot 12 "
sleep 1
kill -0 $pid 2>/dev/null || fail "the refused load ended the run: $(tail -3 "$A/demo1.err")"
stop
has "$A/demo1.err" "^boot_state: reject .*entry=${GAME_ENTRY}(want 80010000)" ||
    fail "no reason for the refusal: $(grep -a 'boot_state\|savestate' "$A/demo1.err")"
# The run's own quick load came before the refusal.
awk '/^savestate: LOAD FAILED slot 12 / { refused = 1 } refused && /^savestate: LOADED/ { found = 1 } END { exit !found }' \
    "$A/demo1.err" && fail "the other disc's state loaded"
cmp -s "$D_QUICK" "$G_QUICK" || fail "the refused file changed"
cmp -s "$G_QUICK" "$WORK/kept/$(basename "$G_QUICK")" || fail "the demo disc changed the game disc's quick save"
cmp -s "$G_SLOT" "$WORK/kept/$(basename "$G_SLOT")" || fail "the demo disc changed the game disc's slot 0"
# The demo disc's own quick save back for the game disc's run.
cp "$WORK/kept/$(basename "$D_QUICK")" "$D_QUICK"

# ---- The game disc again: it loads its own quick save, the demo's stay ----
start "$A" "$GAME_DISC" game2
wait_for 600 running "$A/game2.out" game || { stop; fail "the game disc did not start again"; }
sleep 1
quick_load "$A/game2.err" "^savestate: LOADED slot 12 "
stop
has "$A/game2.err" "^boot_state: reject" && fail "the game disc refused its own state: $(grep -a boot_state "$A/game2.err")"
for f in "$D_QUICK" "$D_SLOT" "$G_QUICK" "$G_SLOT"; do
    cmp -s "$f" "$WORK/kept/$(basename "$f")" || fail "$(basename "$f") changed without a save"
done

# ---- The demo disc without the configuration saves and loads ----
B=$WORK/plain
new_app "$B"
start "$B" "$DEMO_DISC" demo
wait_for 900 running "$B/demo.err" demo || { stop; fail "the demo disc did not start without game.toml"; }
has "$B/demo.out" "bios_boot=LLE (real intro)" || { stop; fail "no boot shell without game.toml"; }
sleep 1
save_both "$B/demo.err"
quick_load "$B/demo.err" "^savestate: LOADED slot 12 "
stop
has "$B/demo.err" "no safe resume PC" && fail "a save was deferred for want of a resume PC: $(grep -a 'resume PC' "$B/demo.err")"
[ -s "$B/dazedude/state_80010000_quick.pst" ] || fail "no quick save without game.toml: $(ls "$B/dazedude")"
echo "per-disc slots: the game's and the demo's saves kept apart, a cross-disc load refused, the plain demo saves"
