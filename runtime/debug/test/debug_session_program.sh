#!/bin/bash
# The debug server driving a session of the running program: a headless run of a disc whose
# program prints its pad's buttons every frame, started with PSX_DEBUG_SERVER=1 and talked to over
# loopback with the run's token. The function filter given at start-up with blanks around its
# dash is in force. Buttons are held, bulk writes land, the frame history stays empty (nothing
# records frames in this system: read_frame_ram and frame_range find none), a slot is saved and
# loaded, and a route waiting for that load plays its steps frame by frame (the guest must print
# each word on exactly as many frames as the route gives it).
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

A=$WORK/app
new_app "$A"

source "$(dirname "$0")/../../../cmake/debug_server_test_lib.sh"
expect_reply() {
    local got
    got=$(ask "$1")
    [ "$got" = "$2" ] || { close_run $pid; fail "request $1: got '$got', want '$2'"; }
}
expect_ok() {
    local got
    got=$(ask "$1")
    case $got in *'"ok":true'*) ;; *) close_run $pid; fail "request $1: got '$got'" ;; esac
}
current_frame() { ask '"cmd":"frame"' | sed 's/.*"frame":\([0-9]*\).*/\1/'; }

# A range no function of the run lies in, so the traces stay as without it.
start_debug_run --unset=PSX_DISPLAY_RING "PSX_FN_FILTER=0x1F000000 - 0x1F000100" -- \
    --headless --disc "$CUE" --memcard-dir "$A/cards"
some_frames() { [ "$(frames "$A/run.err")" -ge 3 ]; }
wait_for 600 some_frames || { close_run $pid; fail "the guest printed no frames: $(tail -5 "$A/run.err")"; }
pad_lines() { grep -c "^tty: frame [0-9]* pad $1\$" "$A/run.err"; }
stats=$(ask '"cmd":"fn_stats","id":20')
case $stats in *'"filter_lo":"0x1F000000","filter_hi":"0x1F000100","active":1,'*) ;;
    *) close_run $pid; fail "the start-up function filter: $stats" ;; esac

# Held buttons reach the guest until cleared.
expect_reply '"cmd":"set_input","id":1,"buttons":"DFFF"' '{"id":1,"ok":true}'
held() { [ "$(pad_lines dfff)" -ge 3 ]; }
wait_for 300 held || { close_run $pid; fail "the held buttons never reached the guest"; }
expect_reply '"cmd":"clear_input","id":2' '{"id":2,"ok":true}'

# Snapshot regions are named and bulk writes land, but no frame is recorded: the frame history
# holds nothing to read back.
expect_reply '"cmd":"set_snapshot","id":3,"slot":0,"addr":"80180000"' '{"id":3,"ok":true,"slot":0,"addr":"0x80180000"}'
expect_reply '"cmd":"write_bulk","id":4,"addr":"0x80180000","hex":"11223344"' '{"id":4,"ok":true}'
expect_reply '"cmd":"read_ram","id":5,"addr":"0x80180000","len":4' '{"id":5,"ok":true,"addr":"0x80180000","len":4,"hex":"11223344"}'
# A text with a character that is not hex writes nothing.
expect_reply '"cmd":"write_bulk","id":21,"addr":"0x80180000","hex":"5566zz"' \
    '{"id":21,"ok":false,"error":"bad hex"}'
before=$(current_frame)
frame_passed() { [ "$(current_frame)" -gt "$1" ]; }
wait_for 300 frame_passed $((before + 2)) || { close_run $pid; fail "no frames after the write"; }
old=$((before + 1))
expect_reply "\"cmd\":\"read_frame_ram\",\"id\":6,\"frame\":$old,\"addr\":\"80180001\",\"len\":2" \
    '{"id":6,"ok":false,"error":"frame not in buffer"}'
expect_reply "\"cmd\":\"frame_range\",\"id\":8,\"start\":$old,\"end\":$((old + 1))" \
    "{\"id\":8,\"ok\":true,\"frames\":[{\"frame\":$old,\"available\":false},{\"frame\":$((old + 1)),\"available\":false}]}"

# A slot saved, a route armed for the next load, the slot loaded: the route plays from the load.
expect_reply '"cmd":"savestate","id":9,"slot":"02","op":"save"' '{"id":9,"ok":true,"op":"save","slot":2}'
saved() { ask '"cmd":"savestate_status"' | grep -q '"pending":0,"last_ok":1,"last_op":"save","last_slot":2'; }
wait_for 300 saved || { close_run $pid; fail "the save never finished: $(ask '"cmd":"savestate_status"')"; }
expect_ok '"cmd":"input_route_append","id":10,"frames":3,"buttons":61439'
expect_ok '"cmd":"input_route_append","id":11,"frames":2,"buttons":49151'
expect_reply '"cmd":"input_route_start","id":12,"after_load":1' \
    '{"id":12,"ok":true,"steps":2,"port":1,"waiting_for_load":true,"start_frame":0}'
[ "$(pad_lines efff)" -eq 0 ] || { close_run $pid; fail "the route played before the load"; }
expect_reply '"cmd":"savestate","id":13,"slot":2,"op":"load"' '{"id":13,"ok":true,"op":"load","slot":2}'
route_done() { ask '"cmd":"input_route_status"' | grep -q '"active":false' && [ "$(pad_lines bfff)" -ge 2 ]; }
wait_for 300 route_done || { close_run $pid; fail "the route did not play: $(ask '"cmd":"input_route_status"')"; }
grep -q "savestate: LOADED slot 2" "$A/run.err" || { close_run $pid; fail "no load: $(tail -5 "$A/run.err")"; }
some_more() { tail -1 "$A/run.err" | grep -q ' pad ffff$'; }
wait_for 300 some_more || { close_run $pid; fail "the route's last word stayed"; }
[ "$(pad_lines efff)" -eq 3 ] || { close_run $pid; fail "the route's first step read on $(pad_lines efff) frames"; }
[ "$(pad_lines bfff)" -eq 2 ] || { close_run $pid; fail "the route's second step read on $(pad_lines bfff) frames"; }
kill -0 $pid 2>/dev/null || fail "the program ended early: $(tail -5 "$A/run.err")"

expect_reply '"cmd":"quit","id":14' '{"id":14,"ok":true}'
wait_for 200 eval "! kill -0 $pid 2>/dev/null" || { close_run $pid; fail "quit did not end the program"; }
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "quit ended the program with $rc: $(tail -5 "$A/run.err")"
echo "debug session program test: PASS"
