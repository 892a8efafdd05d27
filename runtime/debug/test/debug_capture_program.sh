#!/bin/bash
# The capture and video commands in the running program: a headless run of a disc whose program
# turns the display on and prints its pad every frame, started with PSX_DEBUG_SERVER=1 and talked
# to over loopback. Screenshots land in the debug output folder (the run's working folder) as
# whole PNGs of the size the reply gives, a name leaving the folder writes nothing, the internal
# resolution and the projection aspect change live, and the frame trace answers its empty export.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

A=$WORK/app
new_app "$A"
# The guest's own configuration: the boot goes straight to the guest, past the shell's intro.
guest_game_toml "$A" "Pad frames"
# CAPTURE_WINDOW=1: the same run in a window on the OpenGL back end at 960 lines (4x).
mode=(--headless)
lines=native
[ "${CAPTURE_WINDOW:-0}" = 1 ] && mode=(--renderer opengl) && lines=960

source "$(dirname "$0")/../../../cmake/debug_server_test_lib.sh"
expect_ok() {
    local got
    got=$(ask "$1")
    case $got in *'"ok":true'*) ;; *) close_run $pid; fail "request $1: got '$got'" ;; esac
    printf '%s' "$got"
}
current_frame() { ask '"cmd":"frame"' | sed 's/.*"frame":\([0-9]*\).*/\1/'; }
frame_passed() { [ "$(current_frame)" -gt "$1" ]; }
# Width and height of a PNG file from its header.
png_size() { printf '%d %d' "0x$(od -An -tx1 -j16 -N4 "$1" | tr -d ' ')" "0x$(od -An -tx1 -j20 -N4 "$1" | tr -d ' ')"; }
expect_png() {
    local file=$1 w=$2 h=$3
    [ -f "$file" ] || { close_run $pid; fail "no file $file"; }
    [ "$(od -An -tx1 -N8 "$file" | tr -d ' ')" = 89504e470d0a1a0a ] || { close_run $pid; fail "$file is no PNG"; }
    [ "$(png_size "$file")" = "$w $h" ] || { close_run $pid; fail "$file is $(png_size "$file"), the reply said $w $h"; }
}

start_debug_run --unset=PSX_FRAME_TRACE PSX_INTERNAL_RESOLUTION=$lines -- "${mode[@]}" --disc "$CUE" \
    --memcard-dir "$A/cards"
some_frames() { [ "$(frames "$A/run.err")" -ge 3 ]; }
wait_for 600 some_frames || { close_run $pid; fail "the guest printed no frames: $(tail -5 "$A/run.err")"; }

# Native, high-resolution and plain screenshots, and the raw buffer.
for cmd in screenshot_file screenshot_hires screenshot; do
    got=$(expect_ok "\"cmd\":\"$cmd\",\"id\":1,\"path\":\"$cmd.png\"")
    w=$(printf '%s' "$got" | member width)
    h=$(printf '%s' "$got" | member height)
    [ "${w:-0}" -gt 0 ] && [ "${h:-0}" -gt 0 ] || { close_run $pid; fail "$cmd: $got"; }
    expect_png "$A/$cmd.png" "$w" "$h"
done
got=$(ask '"cmd":"dump_buffer","id":2,"path":"shots/buffer.png"')
[ "$got" = '{"id":2,"ok":false,"error":"cannot open file"}' ] || { close_run $pid; fail "no folder: $got"; }
mkdir -p "$A/shots"
expect_ok '"cmd":"dump_buffer","id":2,"path":"shots/buffer.png"' >/dev/null
expect_png "$A/shots/buffer.png" 512 240

# A name outside the folder writes nothing.
got=$(ask '"cmd":"screenshot_file","id":3,"path":"../escaped.png"')
[ "$got" = '{"id":3,"ok":false,"error":"cannot open file"}' ] || { close_run $pid; fail "escape: $got"; }
[ ! -e "$WORK/escaped.png" ] || { close_run $pid; fail "a file outside the debug output folder"; }
# The shots' own temporaries are hidden; the heartbeat's psx_* temporary (hidden too) comes and goes on
# its own.
left=$(find "$A" "$A/shots" -maxdepth 1 -name '*.tmp*' ! -name 'psx_*' ! -name '.psx_*')
[ -z "$left" ] || { close_run $pid; fail "a temporary file stayed: $left"; }

# VRAM words, and live video changes.
got=$(expect_ok '"cmd":"vram_peek","id":4,"w":0,"h":500')
hex=$(printf '%s' "$got" | sed -n 's/.*"hex":"\([0-9a-f]*\)".*/\1/p')
[ ${#hex} -eq 512 ] || { close_run $pid; fail "vram_peek: $got"; }
got=$(expect_ok '"cmd":"video_set","id":5,"internal_resolution":-2')
printf '%s' "$got" | grep -q '"internal_resolution":-2' || { close_run $pid; fail "video_set: $got"; }
expect_ok '"cmd":"ws_aspect","id":6,"num":16,"den":9' >/dev/null
expect_ok '"cmd":"ws_aspect","id":7,"num":4,"den":3' >/dev/null
got=$(ask '"cmd":"video_set","id":8,"internal_resolution":0')
case $got in *'"ok":false'*'invalid internal_resolution'*) ;; *) close_run $pid; fail "video_set 0: $got" ;; esac

# In a window the high-resolution shot is read back at the internal scale.
if [ "${CAPTURE_WINDOW:-0}" = 1 ]; then
    got=$(expect_ok '"cmd":"screenshot_hires","id":12,"path":"hires4.png"')
    [ "$(printf '%s' "$got" | member scale)" = 4 ] || { close_run $pid; fail "screenshot_hires at 960 lines: $got"; }
    w=$(printf '%s' "$got" | member width)
    h=$(printf '%s' "$got" | member height)
    native=$(png_size "$A/screenshot_file.png")
    [ "$w $h" = "$((4 * ${native% *})) $((4 * ${native#* }))" ] || { close_run $pid; fail "hires $w x $h over $native"; }
    expect_png "$A/hires4.png" "$w" "$h"
fi

# Nothing produces frame-trace records in a game without VR: the empty export.
got=$(expect_ok '"cmd":"frame_trace","id":9,"max":-5')
case $got in
    '{"id":9,"ok":true,"enabled":0,"capacity":2048,"count":0,"dropped":0,"missing":0,"format":"json","max":0,"trace":{"enabled":0,"capacity":2048,"count":0,"dropped":0,"missing":0,"runtime":"","target_period_us":0,"records":[]}}'*) ;;
    *) close_run $pid; fail "frame_trace: $got" ;;
esac
kill -0 $pid 2>/dev/null || fail "the program ended early: $(tail -5 "$A/run.err")"

got=$(ask '"cmd":"quit","id":10')
[ "$got" = '{"id":10,"ok":true}' ] || { close_run $pid; fail "quit: $got"; }
wait_for 200 eval "! kill -0 $pid 2>/dev/null" || { close_run $pid; fail "quit did not end the program"; }
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "quit ended the program with $rc: $(tail -5 "$A/run.err")"
echo "debug capture program test: PASS"
