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

# FNV-1a over the words the synthetic game loads, zero-padded to the digest length.
fnv() {
    local bytes=$1 h=2166136261 i b w
    shift
    local words=("$@")
    for ((i = 0; i < bytes / 4; i++)); do
        w=${words[i]:-0}
        for b in 0 8 16 24; do h=$(((((h ^ ((w >> b) & 255)) * 16777619)) & 0xFFFFFFFF)); done
    done
    printf '0x%08X' "$h"
}
{
    echo "frame render 0x80053BB4 0xF0 $(fnv 240 0x27BDFFF8 0xAFBF0000 0x0C02760A 0 0x8FBF0000 0 0x27BD0008 0x03E00008 0)"
    echo "gameplay render wait 0x8009D828 0x1B8 $(fnv 440 0x03E00008 0)"
    echo "PutDrawEnv 0x80018BB8 0xC0 $(fnv 192 0x03E00008 0)"
    echo "DrawOTag 0x80018B48 0x70 $(fnv 112 0x3C081F80 0xAD0410A0 0xAD0010A4 0x3C090100 0x35290401 0xAD0910A8 0x03E00008 0)"
} >"$A/osrv_digests.txt"

start_debug_run --unset=PSX_OPENXR --unset=PSX_VR_DESKTOP_MIRROR --unset=RECOMPLAUNCHER OSRV_VR_OPENXR=1 \
    PSX_STEREO_SHED=0 XR_RUNTIME_JSON="$XR_JSON" PSX_RENDER_THREAD=0 PSX_NO_LAUNCHER=1 -- \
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
