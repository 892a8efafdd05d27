#!/bin/bash
# The VR plugin's stereo pairs in the running program: a disc made around the synthetic game, the
# digest table of its routines beside the program, the bundled VR feature switched on and OpenXR
# requested on the test runtime. The headset must receive stereo projection frames, then the flat
# picture as a quad while the game's pause menu is open, and the pose command must answer over the
# debug server.
# Arguments: the program, the BIOS image, halcyne-mkdisc, the synthetic game, the test runtime's
# manifest and a work folder.
set -u
HALCYNE=$1 BIOS=$2 MKDISC=$3 GUEST=$4 XR_JSON=$5 WORK=$6
source "$(dirname "$0")/../../cmake/program_test_lib.sh"
source "$(dirname "$0")/../../cmake/debug_server_test_lib.sh"

rm -rf "$WORK"
A=$WORK/app
mkdir -p "$WORK/disc_root" "$A/bios" "$A/mods/bundled" || fail "no work folder"
cp "$GUEST" "$WORK/disc_root/GAME.EXE"
printf 'BOOT = cdrom:\\GAME.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n' >"$WORK/disc_root/SYSTEM.CNF"
"$MKDISC" "$WORK/disc_root" "$WORK/game.cue" >/dev/null || fail "halcyne-mkdisc failed"
# A hard link where it can be: the program is large and only its folder matters.
ln "$HALCYNE" "$A/halcyne" 2>/dev/null || cp "$HALCYNE" "$A/halcyne"
cp "$BIOS" "$A/bios/dazedude.bin"
cp -r "$(dirname "$HALCYNE")/mods/bundled/osrv.feature.vr" "$A/mods/bundled/" || fail "no bundled VR package"

# The digest table, computed as the set-up writer computes it: FNV-1a over whole words of the
# boot executable's own bytes at each range the plugin checks (the synthetic game's image holds
# its routines at their addresses), and the weapon's model digests over the node table and
# vertices in that image (each node's vertex count as four bytes, then eight bytes a vertex, or
# six for the position digest).
EXE=$WORK/disc_root/GAME.EXE
LOAD=$(od -An -tu4 -j 24 -N 4 "$EXE" | tr -d ' ')
fnv_bytes() {
    local h=2166136261 b
    for b in "$@"; do h=$(((((h ^ b) * 16777619)) & 0xFFFFFFFF)); done
    echo $h
}
exe_bytes() { od -An -v -tu1 -j $((2048 + $1 - LOAD)) -N "$2" "$EXE"; }
exe_word() { od -An -tu4 -j $((2048 + $1 - LOAD)) -N 4 "$EXE" | tr -d ' '; }
range() { printf '%s 0x%08X 0x%X 0x%08X\n' "$1" "$2" "$3" "$(fnv_bytes $(exe_bytes "$2" $(($3 / 4 * 4))))"; }
model_digests() {
    local header=$1 nodes count n at vcount g=() p=() bytes v
    nodes=$(exe_word "$header")
    count=$(exe_word $((header + 4)))
    for ((n = 0; n < count; n++)); do
        at=$(exe_word $((nodes + 8 * n)))
        vcount=$(exe_word $((nodes + 8 * n + 4)))
        bytes=($((vcount & 255)) $((vcount >> 8 & 255)) $((vcount >> 16 & 255)) $((vcount >> 24 & 255)))
        g+=("${bytes[@]}")
        p+=("${bytes[@]}")
        ((vcount)) || continue
        bytes=($(exe_bytes "$at" $((8 * vcount))))
        g+=("${bytes[@]}")
        for ((v = 0; v < vcount; v++)); do p+=("${bytes[@]:$((8 * v)):6}"); done
    done
    # Model rows name the model's node table; their length is not used.
    printf 'weapon 0 geometry 0x%08X 0x4 0x%08X\nweapon 0 position 0x%08X 0x4 0x%08X\n' "$header" \
        "$(fnv_bytes "${g[@]}")" "$header" "$(fnv_bytes "${p[@]}")"
}
{
    range "frame render" 0x80053BB4 0xF0
    range "gameplay render wait" 0x8009D828 0x1B8
    range "PutDrawEnv" 0x80018BB8 0xC0
    range "DrawOTag" 0x80018B48 0x70
    range "sp input layout" 0x80083C6C 0x144
    range "sp input layout tail" 0x80083DB0 0x54
    range "fp weapon routine" 0x800892E8 2672
    range "fp weapon tail" 0x8008DB98 180
    model_digests 0x8009E000
} >"$A/osrv_digests.txt"

# The headset's controllers, scripted through the test runtime's control file (replaced whole).
CONTROL=$WORK/xr_control
controllers() {
    printf '%s\n' "$@" >"$CONTROL.new" && mv "$CONTROL.new" "$CONTROL"
}
controllers

start_debug_run --unset=PSX_OPENXR --unset=PSX_VR_DESKTOP_MIRROR --unset=RECOMPLAUNCHER OSRV_VR_OPENXR=1 \
    PSX_STEREO_SHED=0 XR_RUNTIME_JSON="$XR_JSON" XRSTUB_CONTROL_FILE="$CONTROL" PSX_VR_MOVEMENT=1 \
    PSX_RENDER_THREAD=0 PSX_NO_LAUNCHER=1 -- \
    --renderer opengl --disc "$WORK/game.cue" --mod-feature osrv.feature.vr/vr=on
active() { grep -q '^osrv-vr-diag: active bindings=20 ' "$A/run.out"; }
wait_for 900 active || { close_run $pid; fail "the VR plugin never activated: $(tail -5 "$A/run.out") $(tail -5 "$A/run.err")"; }
grep -q 'no digest table\|signature mismatch' "$A/run.out" &&
    { close_run $pid; fail "the digests were refused: $(grep -m2 'digest table\|mismatch' "$A/run.out")"; }

stat() { ask '"cmd":"openxr_stats","id":1' | member "$1"; }
projections() { echo $(($(stat submitted) - $(stat quad_submitted))); }
enough() { [ "$(projections)" -ge 30 ] 2>/dev/null; }
wait_for 900 enough || {
    close_run $pid
    fail "no stereo frames: $(ask '"cmd":"openxr_stats","id":2' | cut -c1-600) $(grep -m3 'stereo_proof\|OpenXR' "$A/run.out")"
}
grep -m1 '^osrv-vr-diag: stereo_proof attempt=1 ' "$A/run.out" | grep -q ' pairs=1 rendered=1 ' ||
    { close_run $pid; fail "the first pair: $(grep -m1 'stereo_proof' "$A/run.out")"; }
echo "stereo projection frames: $(projections)"

# The sticks move the player: the game reads the pad each frame and moves by its own response to
# the stick bytes, which the plugin makes from the controllers. The player's x, z and yaw words
# (signed, at 0x800B1020, 0x800B1028 and 0x800B102C) move only as the sticks say.
player() {
    local hex i w out=()
    hex=$(ask '"cmd":"read_ram","id":9,"addr":"0x800B1020","len":16' | sed -n 's/.*"hex":"\([0-9a-fA-F]*\)".*/\1/p')
    [ ${#hex} -eq 32 ] || return 1
    for i in 0 16 24; do
        w=$((16#${hex:i+6:2}${hex:i+4:2}${hex:i+2:2}${hex:i:2}))
        out+=($((w >= 2147483648 ? w - 4294967296 : w)))
    done
    echo "${out[@]}"
}
in_gameplay() { grep -q '^osrv-vr-input: mode=sp mp_player=0x00000000 sp_player=0x800B1000 ' "$A/run.out"; }
wait_for 300 in_gameplay ||
    { close_run $pid; fail "the controller source never saw the game: $(grep -m3 'osrv-vr-input' "$A/run.out")"; }
# still: the player stays where it is over a fifth of a second; its place is then x0 z0 yaw0.
still() {
    read -r x0 z0 yaw0 < <(player) || return 1
    sleep 0.2
    read -r x z yaw < <(player) && [ "$x $z $yaw" = "$x0 $z0 $yaw0" ]
}
still || { close_run $pid; fail "the player moved with the sticks centred: $x0 $z0 $yaw0 -> $x $z $yaw"; }
# moved WHAT: the one word the stick drives has gone past its start, the others are unchanged.
moved() {
    read -r x z yaw < <(player) || return 1
    case $1 in
    forward) [ "$z" -gt $((z0 + 500)) ] && [ "$x" = "$x0" ] && [ "$yaw" = "$yaw0" ] ;;
    turn) [ "$yaw" -gt $((yaw0 + 500)) ] && [ "$x" = "$x0" ] && [ "$z" = "$z0" ] ;;
    strafe) [ "$x" -lt $((x0 - 500)) ] && [ "$z" = "$z0" ] && [ "$yaw" = "$yaw0" ] ;;
    esac
}
check_stick() {
    local what=$1
    shift
    controllers "$@"
    wait_for 300 moved "$what" ||
        { close_run $pid; fail "$what: the player went $x0 $z0 $yaw0 -> $x $z $yaw $(grep -m3 'osrv-vr-input' "$A/run.out")"; }
    controllers 'action thumbstick 0 1 0 0' 'action thumbstick 1 1 0 0'
    wait_for 100 still || { close_run $pid; fail "$what: the player kept moving with the sticks centred"; }
}
check_stick forward 'action thumbstick 0 1 0 1'
check_stick turn 'action thumbstick 1 1 1 0'
check_stick strafe 'action thumbstick 0 1 -1 0'
echo "sticks moved the player to x=$x0 z=$z0 yaw=$yaw0"

# The game's own pause menu (its guard words and flag written into RAM): the flat picture goes to
# the headset as a quad, and no pairs are rendered.
ask '"cmd":"write_bulk","id":3,"addr":"0x8006E958","hex":"0a80023cf070428c000000007b014014"' | grep -q '"ok":true' &&
    ask '"cmd":"write_bulk","id":4,"addr":"0x8006EA04","hex":"0a80023c01000324f07043ac"' | grep -q '"ok":true' &&
    ask '"cmd":"write_bulk","id":5,"addr":"0x800A70F0","hex":"01000000"' | grep -q '"ok":true' ||
    { close_run $pid; fail "cannot write the pause state"; }
q0=$(stat quad_submitted)
quads() { [ "$(stat quad_submitted)" -ge "$((q0 + 30))" ] 2>/dev/null; }
wait_for 900 quads || { close_run $pid; fail "no flat quad in the pause menu: $(ask '"cmd":"openxr_stats","id":6' | cut -c1-400)"; }
grep -q '^osrv-vr-menu: mode=sp paused=1 source=native$' "$A/run.out" || { close_run $pid; fail "no paused line"; }
echo "pause menu quads: $(($(stat quad_submitted) - q0))"

got=$(ask '"cmd":"mod_cmd","id":7,"name":"osrv.vr.stereo.pose","args":"yaw=1000"')
case $got in *'"result":1'*'yaw_mdeg=1000'*) ;; *) close_run $pid; fail "stereo pose: $got" ;; esac

got=$(ask '"cmd":"quit","id":8')
case $got in *'"ok":true'*) ;; *) close_run $pid; fail "quit: $got" ;; esac
wait_for 200 eval "! kill -0 $pid 2>/dev/null" || { close_run $pid; fail "quit did not end the program"; }
wait $pid
echo "vr stereo program test: PASS"
rm -rf "$WORK"
