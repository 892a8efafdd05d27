#!/bin/bash
# The diagnostics of a running program on the demo disc, in a window on OpenGL: over loopback the
# host present, GL present, coherence and GPU timeline rings are dumped, the GL frame timing is
# read, a widescreen census is written into the debug output folder (the working folder) and a
# census path outside it is refused; no frame is recorded (the fingerprint and display rings stay
# empty); then quit.
# Arguments: halcyne, the BIOS image, the demo disc's cue sheet, a work folder.
set -u
HALCYNE=$1 BIOS=$2 DEMO_CUE=$3 WORK=$4
source "$(dirname "$0")/../../../cmake/program_test_lib.sh"

rm -rf "$WORK"
A=$WORK/app
mkdir -p "$A/bios" || fail "no work folder"
cp "$HALCYNE" "$A/halcyne"
cp "$BIOS" "$A/bios/dazedude.bin"

source "$(dirname "$0")/../../../cmake/debug_server_test_lib.sh"
expect_in() {
    local got
    got=$(ask "$1")
    case $got in *"$2"*) ;; *) close_run $pid; fail "request $1: got '${got:0:400}', want '$2' in it" ;; esac
}

start_debug_run PSX_NO_LAUNCHER=1 -- --disc "$DEMO_CUE"
presented() { [ "$(ask '"cmd":"gl_present_ring","n":1' | member total)" -ge 30 ] 2>/dev/null; }
wait_for 900 presented || { close_run $pid; fail "no GL presents: $(tail -5 "$A/run.out")"; }

expect_in '"cmd":"present_ring","id":1,"n":5' '{"id":1,"ok":true,"total":'
expect_in '"cmd":"present_ring","id":1,"n":5' '"events":[['
expect_in '"cmd":"gl_present_ring","id":2,"n":5' '"now_ms":'
expect_in '"cmd":"gl_present_ring","id":2,"n":5' '"events":[['
expect_in '"cmd":"gl_coh_ring","id":3,"n":50,"frame_min":1' '"events":[['
expect_in '"cmd":"gl_coh_ring","id":3,"n":1' '"events":[['
expect_in '"cmd":"gpu_timeline","id":4' '"truncated":'
expect_in '"cmd":"gpu_timeline","id":4' '"vblank"'
# llvmpipe may lack timer queries: timed frames or the error that says so.
perf=$(ask '"cmd":"frame_perf","id":5')
case $perf in
    '{"id":5,"ok":true,"samples":'[1-9]*'"a4_3":{'*) ;;
    '{"id":5,"ok":false,"error":"no frame_perf samples (GL timer queries unavailable, or no GL frames yet)"}') ;;
    *) close_run $pid; fail "frame_perf: $perf" ;;
esac

# The census of a few frames, written whole into the working folder.
expect_in '"cmd":"ws_census","id":6,"action":"on"' '"on":1'
seq0=$(ask '"cmd":"ws_census","id":6,"action":"on"' | member seq)
counted() { [ "$(ask '"cmd":"ws_census","id":6,"action":"on"' | member seq)" -gt "$seq0" ]; }
wait_for 300 counted || { close_run $pid; fail "the census counted nothing"; }
expect_in '"cmd":"ws_census","id":7,"action":"off"' '"on":0'
rows=$(ask '"cmd":"ws_census","id":8,"start":0,"end":4294967295,"out":"census.csv"' | member rows)
[ "${rows:-0}" -gt 0 ] || { close_run $pid; fail "the census wrote no rows"; }
[ "$(head -1 "$A/census.csv")" = "frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged" ] ||
    { close_run $pid; fail "census header: $(head -1 "$A/census.csv")"; }
[ "$(($(wc -l <"$A/census.csv") - 1))" -eq "$rows" ] || { close_run $pid; fail "the census file holds other rows"; }
expect_in '"cmd":"ws_census","id":9,"start":0,"end":9,"out":"../escape.csv"' \
    '"error":"path outside the debug output folder"'
[ ! -e "$WORK/escape.csv" ] || { close_run $pid; fail "the census left its folder"; }

# No plugin renders pairs on this disc: the statistics answer with no captures, the dumps arm.
expect_in '"cmd":"stereo_stats","id":14' '"captures":[]}'
expect_in '"cmd":"stereo_dump","id":15,"path":"stereo","count":2' '{"id":15,"ok":true,"count":2}'
[ -d "$A/stereo" ] || { close_run $pid; fail "no stereo dump folder"; }
expect_in '"cmd":"stereo_dump","id":16,"path":"../stereo","count":2' '"error":"path outside the debug output folder"'
expect_in '"cmd":"render_pass_dump","id":17,"path":"passes","count":0' '{"id":17,"ok":true,"count":0}'

# No frame is recorded in this system: the fingerprint ring stays empty, and arming its reset
# for the next state load still answers.
fingerprints() { ask '"cmd":"frame_fingerprint","count":1' | member total; }
[ "$(fingerprints)" = 0 ] || { close_run $pid; fail "fingerprints recorded: $(fingerprints)"; }
expect_in '"cmd":"frame_fingerprint","id":11,"reset_on_load":1' '{"id":11,"ok":true,"armed":1}'
expect_in '"cmd":"display_ring_get","id":12,"frame":1,"path":"ring.png"' '"error":"display ring not started"'

expect_in '"cmd":"quit","id":13' '"ok":true'
wait_for 200 eval "! kill -0 $pid 2>/dev/null" || { close_run $pid; fail "quit did not end the program"; }
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "quit ended the program with $rc: $(tail -5 "$A/run.err")"
echo "debug diagnostics program test: PASS"
