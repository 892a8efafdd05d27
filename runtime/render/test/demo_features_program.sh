#!/bin/bash
# The presentation features on the demo disc, booted as a player boots it (through the boot
# shell's intro, no configuration beside the program), in a window on OpenGL, each turned on the
# way the README tells and checked on the pictures the window shows. The demo turns its camera
# through the GTE and slides a block, drawing each picture into the buffer not shown and flipping
# every second vblank; two words in its RAM tell the picture being drawn and hold the scene still
# at a given picture.
#   replay, reprojection: frame generation with that method at a 60 Hz stand-in panel
#     (PSX_HOST_REFRESH_HZ), timed by the guest's vblanks (PSX_FRAME_GEN_CLOCK=vblank) and planned
#     whatever the frames cost (PSX_FRAME_GEN_FORCE=1), so the machine's speed decides nothing. In
#     six presents in a row real and in-between frames alternate, and the in-between frame's
#     offset from the real frame before it lies between 0 and the next real frame's (the camera
#     pans the wall; the rows measured hold the wall and its pillars only).
#   blend: temporal frame blending at a 144 Hz stand-in panel, its presents timed by the guest's
#     vblanks (PSX_FRAME_INTERPOLATION_CLOCK=vblank) so each lands on its slot however long the
#     machine takes to draw it: among twelve presents in a row one is a mix of an earlier and a
#     later one, (1 - w) A + w B with w well inside 0..1.
#   blend_display: blending as the README turns it on, at a 59.94 Hz stand-in panel (timed by the
#     vblanks as blend is): it follows the demo's flips (a period of two vblanks), and a present
#     is a mix of two others.
#   dynres: dynamic resolution 3x..4x with its level forced to 3x, the scene held at one picture:
#     the window shows what a plain run at 3x shows at the same picture (waits counted in the
#     demo's pictures and the program's frames).
# Arguments: the mode, halcyne, the BIOS image, the demo disc, a work folder.
set -u
MODE=$1 PROGRAM=$2 BIOS=$3 CUE=$4 WORK=$5
source "$(dirname "$0")/../../../cmake/program_test_lib.sh"
source "$(dirname "$0")/../../../cmake/debug_server_test_lib.sh"
M=$(dirname "$0")/picture_measure.py
DEBUG_REPLY_SECONDS=60

rm -rf "$WORK"
A=$WORK/app
mkdir -p "$A/bios" || fail "no work folder"
ln "$PROGRAM" "$A/halcyne" 2>/dev/null || cp "$PROGRAM" "$A/halcyne"
cp "$BIOS" "$A/bios/dazedude.bin"
SHOTS=$A/data/halcyne/screenshots

# The demo's words: the picture being drawn, and the picture to hold at.
picture() {
    local hex
    hex=$(ask '"cmd":"read_ram","id":80,"addr":"0x800F0000","len":4' | sed -n 's/.*"hex":"\([0-9a-f]*\)".*/\1/p')
    [ ${#hex} = 8 ] && echo $((16#${hex:6:2}${hex:4:2}${hex:2:2}${hex:0:2}))
}
hold_at() {
    local n=$1 hex
    hex=$(printf '%08x' "$n")
    ask "\"cmd\":\"write_bulk\",\"id\":81,\"addr\":\"0x800F0004\",\"hex\":\"${hex:6:2}${hex:4:2}${hex:2:2}${hex:0:2}\"" |
        grep -q '"ok":true' || { close_run $pid; fail "cannot hold the demo"; }
}
# start [NAME=VALUE | --unset=NAME]...: the program on the demo disc, once its scene plays.
start() {
    start_debug_run --unset=PSX_FRAME_GEN --unset=PSX_FRAME_GEN_METHOD --unset=PSX_PRESENT_THREAD --unset=PSX_RP_DEBUG \
        --unset=PSX_RP_NOPREV --unset=PSX_DYNRES --unset=PSX_INTERNAL_RESOLUTION --unset=PSX_FRAME_INTERPOLATION \
        --unset=PSX_FRAME_INTERPOLATION_CLOCK \
        --unset=PSX_OPENXR_ENABLE PSX_NO_LAUNCHER=1 "$@" -- --renderer opengl --disc "$CUE"
    playing() { [ "$(picture)" -ge 10 ] 2>/dev/null; }
    wait_for 1200 playing || { close_run $pid; fail "the demo's scene does not play: $(tail -5 "$A/run.out")"; }
}
quit_run() {
    local got
    got=$(ask '"cmd":"quit","id":99')
    case $got in *'"ok":true'*) ;; *) close_run $pid; fail "quit: $got" ;; esac
    wait_for 300 eval "! kill -0 $pid 2>/dev/null" || { close_run $pid; fail "quit did not end the program"; }
    wait $pid
    local rc=$?
    [ $rc -eq 0 ] || fail "quit ended the program with $rc: $(grep -v ALSA "$A/run.err" | tail -5)"
}

frame_generation() {
    local method=$1 reply kinds first try
    # The player's switch in settings.toml; the method, with no game.toml beside the program, from
    # the environment.
    printf '[video]\nrenderer = "opengl"\nframe_generation = true\n' >"$A/settings.toml"
    start PSX_FRAME_GEN_METHOD="$method" PSX_HOST_REFRESH_HZ=60 PSX_FRAME_GEN_FORCE=1 PSX_FRAME_GEN_CLOCK=vblank PSX_PRESENT_SHOT_BURST=6 \
        --unset=PSX_DISPLAY_RING PSX_RENDER_THREAD=1
    generated() {
        reply=$(ask '"cmd":"frame_gen","id":2')
        [ "$(printf '%s' "$reply" | member generated)" -ge 20 ] 2>/dev/null
    }
    wait_for 1500 generated || { close_run $pid; fail "too few in-between frames: $reply"; }
    for want in '"enabled":1' '"forced":1' '"vblank_clock":1'; do
        case $reply in *"$want"*) ;; *) close_run $pid; fail "frame_gen without $want: $reply" ;; esac
    done
    if [ "$method" = reprojection ]; then
        case $reply in *'"reproject":1'*) ;; *) close_run $pid; fail "not reprojecting: $reply" ;; esac
        [ "$(printf '%s' "$reply" | member reprojected)" -ge 10 ] || { close_run $pid; fail "none reprojected: $reply"; }
    fi
    # Six presents in a row, as composed: r, g, r, ... or g, r, g, ... (r a real frame, g an
    # in-between one). A real frame is shot when it is composed and held back, ahead of the
    # in-between frame drawn towards it, which the window shows first.
    for try in 1 2 3; do
        present_shots "fg$try"
        kinds=
        for i in 0 1 2 3 4 5; do
            f=$(ls "$SHOTS"/fg${try}_0${i}_[rg]_f[0-9]*.png 2>/dev/null)
            [ -n "$f" ] || { close_run $pid; fail "no present $i: $(ls "$SHOTS")"; }
            kinds=$kinds$(basename "$f" | cut -d_ -f3)
        done
        case $kinds in rgrgrg | grgrgr) ;; *) echo "presents $kinds: again"; continue ;; esac
        first=0
        [ "${kinds:0:1}" = g ] && first=1
        # Each real frame, the in-between frame shown after it (three presents on) and the next real
        # frame (two on): offsets from the first, measured over the wall's rows above the test
        # scenes. An in-between frame never lies
        # beyond its sources; one drawn from a recorded frame alone (a fallback) equals the newer
        # one; at least one is placed inside, well away from both.
        placed=
        for at in $first $((first + 2)); do
            [ $((at + 3)) -le 5 ] || break
            real_a=$(ls "$SHOTS"/fg${try}_0${at}_r_f[0-9]*.png)
            between=$(ls "$SHOTS"/fg${try}_0$((at + 3))_g_f[0-9]*.png)
            real_b=$(ls "$SHOTS"/fg${try}_0$((at + 2))_r_f[0-9]*.png)
            read -r d_g q_g d_b q_b <<<"$(python3 "$M" rows_offset 0.19 0.38 "$real_a" "$between" "$real_b" | tr '\n' ' ')"
            [ -n "${q_b:-}" ] || { close_run $pid; fail "no offsets measured"; }
            verdict=$(awk -v dg="$d_g" -v db="$d_b" -v qg="$q_g" -v qb="$q_b" 'BEGIN {
                if (qg > 0.3 || qb > 0.3) { print "unmatched"; exit }
                if (db < 0) { dg = -dg; db = -db }
                if (db < 3) { print "still"; exit }
                if (dg < -0.1 * db || dg > 1.1 * db) { print "beyond"; exit }
                print (dg >= 0.2 * db && dg <= 0.8 * db) ? "placed" : "source"
            }')
            echo "presents $at..$((at + 2)): in-between offset $d_g (match $q_g), next real $d_b (match $q_b): $verdict"
            case $verdict in
                placed) placed="$d_g of $d_b" ;;
                beyond | unmatched)
                    reply=$(ask '"cmd":"frame_gen","id":3')
                    close_run $pid
                    fail "$method: the in-between frame is offset $d_g (match $q_g), the next real frame $d_b (match $q_b): $reply" ;;
            esac
        done
        [ -n "$placed" ] || continue
        d_g=${placed% of *} d_b=${placed#* of }
        quit_run
        echo "PASS: $method on the demo: the in-between frame offset $d_g of the next real frame's $d_b"
        return
    done
    reply=$(ask '"cmd":"frame_gen","id":4')
    close_run $pid
    fail "$method: in three runs of presents no in-between frame was placed between its sources (last: $kinds): $reply"
}

# find_mix NAME: among twelve presents in a row (three tries), one that is a mix of an earlier and
# a later one which differ; sets found.
find_mix() {
    local try i j k
    found=
    for try in 1 2 3; do
        present_shots "$1$try"
        local shots=("$SHOTS"/$1${try}_*_r_f[0-9]*.png)
        [ ${#shots[@]} -eq 12 ] || { close_run $pid; fail "presents of $1$try: ${shots[*]}"; }
        for ((k = 1; k < 11 && !${#found}; ++k)); do
            for ((i = k - 1; i >= 0 && !${#found}; --i)); do
                for ((j = k + 1; j < 12 && !${#found}; ++j)); do
                    read -r w r d <<<"$(python3 "$M" between "${shots[i]}" "${shots[j]}" "${shots[k]}")"
                    awk -v w="$w" -v r="$r" -v d="$d" 'BEGIN { exit !(d >= 3 && w >= 0.2 && w <= 0.8 && r <= 0.25 * d && r <= 2) }' &&
                        found="present $k = (1 - $w) present $i + $w present $j, $r off the mix, the two $d apart"
                done
            done
        done
        [ -n "$found" ] && return
    done
}
# blending_runs: blending holds two captures, is not suspended and keeps capturing.
blending_runs() {
    local first
    first=$(ask '"cmd":"gl_interp","id":10')
    blending() {
        GL_INTERP=$(ask '"cmd":"gl_interp","id":11')
        case $GL_INTERP in *'"suspended":0,"history":2'*) ;; *) return 1 ;; esac
        [ "$(printf '%s' "$GL_INTERP" | member captures)" -gt "$(printf '%s' "$first" | member captures)" ]
    }
    wait_for 600 blending || { close_run $pid; fail "blending suspended or not capturing: $first / $(ask '"cmd":"gl_interp","id":12')"; }
}

blend() {
    start PSX_FRAME_INTERPOLATION=1 PSX_FRAME_INTERPOLATION_FPS=144 PSX_FRAME_INTERPOLATION_CLOCK=vblank \
        PSX_HOST_REFRESH_HZ=144 PSX_PRESENT_SHOT_BURST=12 --unset=PSX_RENDER_THREAD
    grep -q '^halcyne: GL temporal frame blending enabled: 144.0 presents/s' "$A/run.out" ||
        { close_run $pid; fail "blending not enabled: $(grep -a 'blending' "$A/run.out")"; }
    blending_runs
    # A present P that is a mix of an earlier present A and a later one B, which differ.
    find_mix b
    [ -n "$found" ] || { close_run $pid; fail "no present is a mix of two others in three runs of presents"; }
    quit_run
    echo "PASS: blending on the demo: $found"
}

# Blending turned on as the README says, at a 59.94 Hz panel's own rate: one present a vblank.
# The demo flips every second vblank, so blending follows its flips: the flip's vblank shows the
# mix halfway between the two pictures, the next one the new picture.
blend_display() {
    start PSX_FRAME_INTERPOLATION=1 PSX_HOST_REFRESH_HZ=59.94 PSX_FRAME_INTERPOLATION_CLOCK=vblank \
        PSX_PRESENT_SHOT_BURST=12 --unset=PSX_RENDER_THREAD --unset=PSX_FRAME_INTERPOLATION_FPS
    grep -q '^halcyne: GL temporal frame blending enabled: 59.9 presents/s from 59.940 guest frames/s' "$A/run.out" &&
        grep -q '^halcyne: GL temporal blending follows guest frame flips (flip-aware source)$' "$A/run.out" ||
        { close_run $pid; fail "blending not on at the panel's rate, following flips: $(grep -a 'blending' "$A/run.out")"; }
    blending_runs
    flips_learned() {
        GL_INTERP=$(ask '"cmd":"gl_interp","id":16')
        case $GL_INTERP in *'"source":"flip","flip_period":2,'*) ;; *) return 1 ;; esac
    }
    wait_for 600 flips_learned || { close_run $pid; fail "the flip period is not learned as 2 vblanks: $GL_INTERP"; }
    find_mix d
    [ -n "$found" ] || { close_run $pid; fail "at 59.94 Hz no present is a mix of two others in three runs of presents"; }
    quit_run
    echo "PASS: blending on the demo at a 59.94 Hz panel: $found"
}

dynres() {
    # (HOLD, not n: wait_for's own n would hide it from the checks it runs.)
    HOLD=100
    local shot_dyn shot_plain d
    printf '[video]\nrenderer = "opengl"\nwindow_width = 960\n' >"$A/settings.toml"
    # held SHOTNAME: the scene held at picture n, then two presents of it.
    held() {
        local p
        p=$(picture)
        [ "$p" -lt $((HOLD - 10)) ] 2>/dev/null || { close_run $pid; fail "the demo is at picture $p, past $HOLD"; }
        hold_at $HOLD
        there() { [ "$(picture)" = $HOLD ]; }
        wait_for 1200 there || { p=$(picture); close_run $pid; fail "the demo did not hold at $HOLD: $p"; }
        # Both buffers hold the picture two pictures (four vblanks) on; a few frames more.
        f0=$(ask '"cmd":"frame","id":82' | member frame)
        later() { [ "$(ask '"cmd":"frame","id":83' | member frame)" -ge "$((f0 + 12))" ] 2>/dev/null; }
        wait_for 600 later || { close_run $pid; fail "the held demo's frames stopped"; }
        present_shots "$1"
    }
    start PSX_INTERNAL_RESOLUTION=960 PSX_DYNRES=1 PSX_PRESENT_SHOT_BURST=2
    grep -q '^halcyne: dynamic resolution on: 3x..4x' "$A/run.out" ||
        { close_run $pid; fail "dynamic resolution not on: $(grep -a 'dynamic resolution\|internal' "$A/run.out")"; }
    got=$(ask '"cmd":"dynres_force","id":3,"scale":3')
    case $got in *'"level":3'*) ;; *) close_run $pid; fail "dynres_force: $got" ;; esac
    held dyn
    got=$(ask '"cmd":"dynres","id":4')
    case $got in *'"level":3'*) ;; *) close_run $pid; fail "dynres after the pictures: $got" ;; esac
    quit_run
    shot_dyn=$(ls "$SHOTS"/dyn_01_*.png)
    start PSX_INTERNAL_RESOLUTION=720 PSX_PRESENT_SHOT_BURST=2
    held plain
    quit_run
    shot_plain=$(ls "$SHOTS"/plain_01_*.png)
    d=$(python3 "$M" diff "$shot_dyn" "$shot_plain") || fail "the pictures do not compare: $d"
    # Not a blank picture: the demo's red and blue cells of the test scenes are there.
    red=$(python3 "$M" share "$shot_plain" 248 0 0)
    awk -v d="$d" -v r="$red" 'BEGIN { exit !(d <= 1.0 && r >= 0.001) }' ||
        fail "the picture at dynamic resolution level 3 differs from the plain 3x one by $d (red $red)"
    echo "PASS: dynamic resolution forced to 3x shows the plain 3x picture (mean difference $d)"
}

case $MODE in
    replay) frame_generation redraw ;;
    reprojection) frame_generation reprojection ;;
    blend) blend ;;
    blend_display) blend_display ;;
    dynres) dynres ;;
    *) fail "mode $MODE" ;;
esac
remove_work "$WORK"
