#!/bin/bash
# The diagnostics rings in the running program: a headless run with the debug server, the parity
# trace armed from the environment with seven watch addresses (six are kept) and the device trace
# with it. Over loopback: the event ring's file dump holds the machine's interrupts and DMA, the
# device trace holds vblanks, host frame stamps feed the spans' frame numbers, the latency ring
# counts host frames, the cadence and audio reports answer, the interrupt deliveries' records carry
# their handlers' end; then quit.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

A=$WORK/app
new_app "$A"

source "$(dirname "$0")/../../../cmake/debug_server_test_lib.sh"
expect_in() {
    local got
    got=$(ask "$1")
    case $got in *"$2"*) ;; *) close_run $pid; fail "request $1: got '${got:0:400}', want '$2' in it" ;; esac
}

start_debug_run --unset=PSX_DEVTRACE PSX_PARITY_TRACE=1 PSX_PARITY_TCB=0 \
    PSX_PARITY_WATCH="0x80010000,,0x80010004,0x80010008,0x8001000C,0x80010010,0x80010014,0x80010018" \
    -- --headless --disc "$CUE"
some_frames() { [ "$(frames "$A/run.err")" -ge 5 ]; }
wait_for 600 some_frames || { close_run $pid; fail "the guest printed no frames: $(tail -5 "$A/run.err")"; }

grep -q '^halcyne: parity trace ARMED tcb=0x00000000 trigger=0x800CD3F8 (6 watch)$' "$A/run.out" ||
    { close_run $pid; fail "no parity arming line: $(grep parity "$A/run.out")"; }
grep -q '^halcyne: device-event trace ARMED$' "$A/run.out" || { close_run $pid; fail "no device trace line"; }

# The event ring's file, in the debug output folder (the working folder here), replaced whole.
got=$(ask '"cmd":"event_ring_dump","id":1')
case $got in '{"id":1,"ok":true,"file":"event_ring.json","entries":'[1-9]*) ;;
    *) close_run $pid; fail "event_ring_dump: $got" ;; esac
for kind in ISTAT_RAISE DMA_KICK DMA_DONE ENQ DEQ; do
    grep -q "\"kind\":\"$kind\"" "$A/event_ring.json" || { close_run $pid; fail "no $kind in event_ring.json"; }
done
expect_in '"cmd":"event_ring_dump","id":2,"path":"../escape.json"' '"error":"event_ring file open failed"'
[ ! -e "$WORK/escape.json" ] || { close_run $pid; fail "the dump left its folder"; }

expect_in '"cmd":"devtrace_dump","id":3,"count":50' '"src":"vblank"'
expect_in '"cmd":"parity_ctl","id":4' '"armed":1'
expect_in '"cmd":"parity_dump","id":5,"count":2' '"kind":"dispatch"'
expect_in '"cmd":"latency","id":6' '"frames":'
frames_seen=$(ask '"cmd":"latency","id":7' | sed 's/.*"frames":\([0-9]*\).*/\1/')
[ "${frames_seen:-0}" -ge 5 ] || { close_run $pid; fail "the latency ring saw $frames_seen frames"; }
expect_in '"cmd":"perf","id":8,"window_ms":1000' '"measurement":"host_api_completion"'
expect_in '"cmd":"audio_stats","id":9' '"ok":true'
expect_in '"cmd":"host_span_ring","id":10,"n":4' '"ok":true,"total":'
expect_in '"cmd":"host_profile","id":11' '"supported":0,"seq":0,'

# The interrupt deliveries' records, each with the cycle its handler ended at.
got=$(ask '"cmd":"irqctx_ring","id":13,"count":4')
case $got in *'"exit_cycle":'[1-9]*) ;; *) close_run $pid; fail "irqctx_ring: ${got:0:600}" ;; esac

expect_in '"cmd":"quit","id":12' '"ok":true'
wait_for 200 eval "! kill -0 $pid 2>/dev/null" || { close_run $pid; fail "quit did not end the program"; }
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "quit ended the program with $rc: $(tail -5 "$A/run.err")"
echo "debug rings program test: PASS"
