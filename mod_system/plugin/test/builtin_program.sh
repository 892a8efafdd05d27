#!/bin/bash
# The built-in enhancements in the program as a new user meets them, on a disc made by the disc
# tool around a program that draws one still picture every frame and prints its frame counter:
# the plugin audit finds every enhancement declared by the bundled packages the build put beside
# the program; switching the rewind feature on from the command line arms rewind with the bundled
# package's snapshot count and interval (or the ones given with --mod-option); switching the CRT
# filter on draws scanlines: in the window's pixels, neighbouring rows differ in brightness where
# they did not.
source "$(dirname "$0")/../../../runtime/savestate/test/round_trip_common.sh"

BUNDLED=$(dirname "$HALCYNE")/mods/bundled
# The bundled packages declare every built-in enhancement and the game's plugins (mouse and
# keyboard, VR mode, achievements): the audit finds none that can never run.
out=$("$HALCYNE" --audit-mod-plugins "$BUNDLED" 2>/dev/null) || fail "audit: $out"
grep -q '^mod plugin audit: 16 manifest(s), 16 declared id(s), 16 registered id(s)$' <<<"$out" || fail "audit: $out"
grep -q 'UNDECLARED\|manifest error' <<<"$out" && fail "audit: $out"
grep -qx 'mod plugin audit: PASS' <<<"$out" || fail "audit: $out"

at_least_frames() { [ "$(frames "$1")" -ge "$2" ]; }

# run NAME FRAMES ARGS...: runs until the program has printed FRAMES frames; with a window
# (no --headless among ARGS) its pixels go to $WORK/NAME/shot.rgb and its width to shot.width.
run() {
    local name=$1 count=$2
    shift 2
    local A=$WORK/$name
    new_app "$A"
    # The guest's own configuration: the boot goes straight to the guest, past the shell's intro.
    guest_game_toml "$A" "Still scene"
    mkdir -p "$A/mods"
    cp -r "$BUNDLED" "$A/mods/bundled"
    # env's options come before its first assignment: after one they would be taken as assignments.
    (cd "$A" && exec env --unset=PSX_HEADLESS --unset=PSX_REWIND \
        --unset=PSX_REWIND_INTERVAL --unset=PSX_REWIND_DEPTH --unset=PSX_SCANLINES --unset=PSX_SCANLINE_STRENGTH \
        --unset=PSX_LOAD_SLOT PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 XDG_DATA_HOME="$A/data" ./halcyne --disc "$CUE" "$@" >run.out 2>run.err) &
    local pid=$!
    wait_for 900 at_least_frames "$A/run.err" "$count" || { close_run $pid; fail "$name printed no frames: $(tail -5 "$A/run.err")"; }
    if [[ " $* " != *" --headless "* ]]; then
        local win
        win=$(timeout "$(test_span 20)" xdotool search --sync --onlyvisible --pid $pid | head -1)
        [ -n "$win" ] || { close_run $pid; fail "$name: no window"; }
        xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p' >"$A/shot.width"
        import -window "$win" -depth 8 "rgb:$A/shot.rgb" || { close_run $pid; fail "$name: no screenshot"; }
    fi
    close_run $pid
    local rc=$?
    # Without a window the signal ends the program itself (143).
    [ $rc -eq 0 ] || [ $rc -eq 143 ] || fail "$name exited $rc: $(grep -v ALSA "$A/run.err" | tail -3)"
}

run rewind_off 30 --headless
! grep -q 'rewind on' "$WORK/rewind_off/run.err" || fail "rewind is on without the feature"
run rewind 30 --headless --mod-feature psx.feature.rewind/rewind=on
grep -q '^halcyne: rewind on (interval=15 fmv=[0-9]* depth=50 ' "$WORK/rewind/run.err" ||
    fail "no rewind banner with the bundled values: $(grep rewind "$WORK/rewind/run.err")"
run rewind_options 30 --headless --mod-feature psx.feature.rewind/rewind=on \
    --mod-option psx.feature.rewind/rewind/buffer=100 --mod-option psx.feature.rewind/rewind/interval=4
grep -q '^halcyne: rewind on (interval=4 fmv=[0-9]* depth=100 ' "$WORK/rewind_options/run.err" ||
    fail "the options did not reach rewind: $(grep rewind "$WORK/rewind_options/run.err")"

# The mean brightness of each pixel row of a run's window.
row_means() {
    local width
    width=$(cat "$1/shot.width")
    od -An -v -tu1 -w$((width * 3)) "$1/shot.rgb" | awk '{ s = 0; for (i = 1; i <= NF; ++i) s += $i; print s / NF }'
}
run crt_off 60
run crt 60 --mod-feature psx.enhancement.crt-filter/crt-filter=on
grep -q 'host enhancements: CRT Filter' "$WORK/crt/run.out" || fail "the CRT filter was not requested"
row_means "$WORK/crt_off" >"$WORK/off.rows"
row_means "$WORK/crt" >"$WORK/crt.rows"
# Scanlines darken every other row: how much a row lost against the picture without the filter
# changes from one row to the next. The share of rows where that change is 3 or more (of 255).
striped=$(paste "$WORK/crt.rows" "$WORK/off.rows" | awk '
    { d = $1 - $2; if (NR > 1 && (d - p >= 3 || p - d >= 3)) ++n; p = d }
    END { print (NR > 1) ? int(100 * n / (NR - 1)) : 0 }')
[ "$striped" -ge 30 ] || fail "no scanlines with the CRT filter on (only $striped% of rows alternate)"
echo "PASS: audit, rewind from the bundled package and its options, CRT scanlines ($striped% of rows alternate)"
remove_work "$WORK"
