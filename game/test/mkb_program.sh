#!/bin/bash
# The mouse-and-keyboard plugin in the program, in a window on the display this runs under: the
# bundled feature switched on, the launcher's settings file binding fire to 'Mouse Left | Return',
# and a disc around a program that builds a synthetic player, calls the game's camera update each
# frame and prints the pad's buttons and the player's yaw. Return and the left button (once the
# mouse is captured) both press Cross in the pad the program reads; with a digest table made for
# the program's code beside the executable, mouse motion turns the player.
source "$(dirname "$0")/../../runtime/savestate/test/round_trip_common.sh"

A=$WORK/app
new_app "$A"
mkdir -p "$A/mods"
cp -r "$(dirname "$HALCYNE")/mods/bundled" "$A/mods/bundled"
guest_game_toml "$A" "Mouse world"

# 32-bit FNV-1a over the given bytes (hexadecimal) followed by $1 zero bytes.
fnv() {
    local zeros=$1 h=2166136261 b i
    shift
    for b in "$@"; do h=$((((h ^ 0x$b) * 16777619) & 0xFFFFFFFF)); done
    for ((i = 0; i < zeros; ++i)); do h=$(((h * 16777619) & 0xFFFFFFFF)); done
    printf '0x%08X' $h
}
# The camera update's range holds "jr ra; nop"; the other ranges it checks are zero.
{
    echo "mkb camera update 0x8004A744 0x1E8 $(fnv $((0x1E8 - 4)) 08 00 e0 03)"
    echo "mkb weapon update 0x800892C8 0xF20 $(fnv $((0xF20)))"
    echo "mkb player aim 0x8008D81C 0x1058 $(fnv $((0x1058)))"
    echo "mkb pitch preparation 0x8008AD04 0x130 $(fnv $((0x130)))"
} >"$A/osrv_digests.txt"
printf "[mkb_bindings]\nbind_fire = 'Mouse Left | Return'\n" >"$A/launcher_settings.toml"

at_least() { [ "$(grep -c '^tty: frame ' "$A/run.err" 2>/dev/null)" -ge "$1" ]; }
# The log's length now: the checks below look at what comes after it.
mark() { wc -l <"$A/run.err"; }
# Whether a frame printed after line $1 shows the pad word with bits $2 equal to $3.
pad_after() {
    local tag word
    while read -r tag _ _ _ word _; do
        [ "$tag" = tty: ] && [ -n "$word" ] && [ $((0x$word & $2)) -eq $(($3)) ] && return 0
    done < <(tail -n +"$(($1 + 1))" "$A/run.err" | grep '^tty: frame ')
    return 1
}
# Whether a frame printed after line $1 shows a non-zero yaw.
turned_after() { tail -n +"$(($1 + 1))" "$A/run.err" | grep '^tty: frame ' | grep -qv ' yaw 00000000 '; }

(cd "$A" && exec env --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT \
    PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 RECOMPLAUNCHER=1 OSRV_LAUNCHER_CONFIG="$A/launcher_settings.toml" XDG_DATA_HOME="$A/data" \
    ./halcyne --disc "$CUE" --mod-feature osrv.input.mouse-keyboard/mouse-keyboard=on >run.out 2>run.err) &
pid=$!
stop() { close_run $pid; fail "$*: $(grep -v '^tty: frame' "$A/run.err" | tail -5) $(tail -2 "$A/run.err")"; }
wait_for 900 at_least 30 || stop "no frames"
grep -q 'aiming hooks stay off' "$A/run.out" "$A/run.err" && stop "the digest table was not taken"
pad_after 0 0x4000 0 && stop "Cross pressed before any input"

win=$(timeout "$(test_span 20)" xdotool search --sync --onlyvisible --pid $pid | head -1)
[ -n "$win" ] || stop "no window"
xdotool windowfocus --sync "$win" 2>/dev/null
sleep 0.5

n=$(mark)
xdotool keydown --window "$win" Return
wait_for 100 pad_after "$n" 0x4000 0 || stop "Return did not press Cross"
xdotool keyup --window "$win" Return
n=$(mark)
wait_for 100 pad_after "$n" 0x4000 0x4000 || stop "Cross stayed pressed after Return"

# A click captures the mouse (and is kept from the game) once the plugin lets it; mouse motion then
# turns the player. A click that came too early is followed by another.
turns() {
    local n i
    n=$(mark)
    for i in 1 2 3 4; do
        xdotool mousemove_relative -- 30 0
        sleep 0.1
    done
    wait_span 30 turned_after "$n"
}
xdotool mousemove --window "$win" 100 100
for attempt in 1 2 3 4 5 6; do
    xdotool click 1
    sleep 0.3
    turns && break
done
wait_for 30 turned_after 0 || stop "mouse motion did not turn the player"
# Captured, the left button fires.
n=$(mark)
xdotool mousedown 1
wait_for 100 pad_after "$n" 0x4000 0 || stop "the left button did not press Cross"
xdotool mouseup 1
close_run $pid
echo "PASS"
