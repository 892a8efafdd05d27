#!/bin/bash
# The debug server in the running program: started by PSX_DEBUG_SERVER=1 on a headless run of a
# disc whose program prints its pad's buttons every frame, driven over loopback the way a
# developer's tool does (the token read from the file the server wrote): guest RAM written and
# read back, the registers, buttons held and pressed for a few frames (the guest must print
# them), every status command; then its quit command must end the program with status 0 and
# remove the token file.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

A=$WORK/app
new_app "$A"

# One request per connection: the line out, the reply until the server closes.
source "$(dirname "$0")/../../../cmake/debug_server_test_lib.sh"
expect_reply() {
    local got
    got=$(request "$1")
    [ "$got" = "$2" ] || { close_run $pid; fail "request $1: got '$got', want '$2'"; }
}

start_debug_run -- --headless --disc "$CUE"
[ "$(stat -c %a "$TOKEN_FILE")" = 600 ] || { close_run $pid; fail "token file mode $(stat -c %a "$TOKEN_FILE")"; }
[ "$(stat -c %a "$A/run/halcyne")" = 700 ] || { close_run $pid; fail "token folder mode"; }
# The game runs: its frames are served between.
some_frames() { [ "$(frames "$A/run.err")" -ge 3 ]; }
wait_for 600 some_frames || { close_run $pid; fail "the guest printed no frames: $(tail -5 "$A/run.err")"; }
grep -q "$TOKEN" "$A/run.out" "$A/run.err" && { close_run $pid; fail "the log shows the token"; }

expect_reply "{\"cmd\":\"nope\",\"id\":7,\"token\":\"$TOKEN\"}" '{"id":7,"ok":false,"error":"unknown command"}'
expect_reply '{"cmd":"nope","id":7}' '{"id":7,"ok":false,"error":"unauthorized"}'
expect_reply '{"cmd":"quit","token":"00000000000000000000000000000000"}' '{"id":0,"ok":false,"error":"unauthorized"}'
expect_reply "{\"cmd\":\"ping\",\"token\":\"$TOKEN\"}" '{"id":0,"ok":true,"pong":true,"io_thread":true}'
expect_reply "{\"cmd\":\"ping\",\"id\":3,\"token\":\"$TOKEN\"}" '{"id":0,"ok":true,"pong":true,"io_thread":true}'
# Plugin commands reach the plugin host (run on the emulation thread inside the server's poll).
expect_reply "{\"cmd\":\"mod_cmd\",\"id\":8,\"token\":\"$TOKEN\"}" '{"id":8,"ok":false,"error":"name required"}'
expect_reply "{\"cmd\":\"mod_cmd\",\"id\":9,\"name\":\"no.such.command\",\"token\":\"$TOKEN\"}" \
    '{"id":9,"ok":false,"error":"unknown mod command"}'
kill -0 $pid 2>/dev/null || fail "the program ended early: $(tail -5 "$A/run.err")"

# Guest RAM and registers.
expect_reply "{\"cmd\":\"write_ram\",\"id\":1,\"addr\":\"80100000\",\"val\":\"15A\",\"token\":\"$TOKEN\"}" '{"id":1,"ok":true}'
expect_reply "{\"cmd\":\"read_ram\",\"id\":2,\"addr\":\"0x80100000\",\"len\":1,\"token\":\"$TOKEN\"}" \
    '{"id":2,"ok":true,"addr":"0x80100000","len":1,"hex":"5a"}'
regs=$(request "{\"cmd\":\"get_registers\",\"id\":3,\"token\":\"$TOKEN\"}")
case $regs in '{"id":3,"ok":true,"frame":'*'"gpr":["0x00000000",'*'"pc":"0x'*) ;; *) close_run $pid; fail "registers: $regs" ;; esac

# Buttons: held until cleared, then pressed for three frames; the guest prints what it reads.
pad_lines() { grep -c "^tty: frame [0-9]* pad $1\$" "$A/run.err"; }
expect_reply "{\"cmd\":\"set_input\",\"id\":4,\"buttons\":\"BFFF\",\"token\":\"$TOKEN\"}" '{"id":4,"ok":true}'
held() { [ "$(pad_lines bfff)" -ge 5 ]; }
wait_for 300 held || { close_run $pid; fail "the held buttons never reached the guest: $(tail -3 "$A/run.err")"; }
expect_reply "{\"cmd\":\"clear_input\",\"id\":5,\"token\":\"$TOKEN\"}" '{"id":5,"ok":true}'
released() { tail -1 "$A/run.err" | grep -q ' pad ffff$'; }
wait_for 300 released || { close_run $pid; fail "the buttons stayed after clear_input: $(tail -3 "$A/run.err")"; }
expect_reply "{\"cmd\":\"press\",\"id\":6,\"buttons\":61439,\"frames\":3,\"token\":\"$TOKEN\"}" '{"id":6,"ok":true}'
pressed_and_gone() { [ "$(pad_lines efff)" -ge 1 ] && tail -1 "$A/run.err" | grep -q ' pad ffff$'; }
wait_for 300 pressed_and_gone || { close_run $pid; fail "the press did not come and go: $(tail -5 "$A/run.err")"; }
n=$(pad_lines efff)
[ "$n" -eq 3 ] || { close_run $pid; fail "a 3-frame press read on $n frames"; }

# Every status command answers.
for cmd in frame history savestate_status snapshot_status rewind_status overlay_status turbo_state perf pace_state \
    game_options xlate latency lockstep lockstep_func netplay_status idle_skip vsync_query_hle data_shards \
    warm_cd_route kernel_bless bios_info host_launch_timings mod_counters resident_events resident_status \
    func_override input_route_status menu_host runtime_menu; do
    got=$(request "{\"cmd\":\"$cmd\",\"id\":8,\"token\":\"$TOKEN\"}")
    case $got in '{"id":8,"ok":true'*) ;; *) close_run $pid; fail "$cmd: $got" ;; esac
done
# The trace and ring readers answer from the running machine.
for cmd in fntrace_armed fntrace_dump unknown_dispatch_log segment_misses dispatch_stats dirty_ram_stats \
    dirty_ram_unsupported dirty_break_state insn_freeze_status xprobe callret_watch irq_state imask_trace \
    irqctx_ring thread_ctx_ring bioscall_dump hle_dump thread_trace restore_trace fn_stats call_focus_stats \
    sreg_trace_stats pc_probe_dump cyc_watch_dump a0_history c0_history wtrace_stats wtrace_dump rtrace_ranges \
    cdrom_state cdrom_trace_dump cdrom_command_history dma_state dma_cdrom_history timers_state \
    cycles_to_next_event vblank_rate mdec_state fmv_state gpu_state gpu_opcodes gp1_dump sio_state pad_status \
    spu_status spu_voices; do
    got=$(request "{\"cmd\":\"$cmd\",\"id\":8,\"token\":\"$TOKEN\"}")
    case $got in '{"id":8,"ok":true'*) ;; *) close_run $pid; fail "$cmd: $got" ;; esac
done
# The guest's console output, read back while it runs: its pad lines, printed through the BIOS.
tty=$(request "{\"cmd\":\"guest_tty_dump\",\"id\":9,\"tail\":400,\"token\":\"$TOKEN\"}")
hex=${tty#*\"hex\":\"}
hex=${hex%%\"*}
text=$(printf "$(printf '%s' "$hex" | sed 's/../\\x&/g')")
case $text in *" pad ffff"*) ;; *) close_run $pid; fail "guest_tty_dump: $tty" ;; esac
kill -0 $pid 2>/dev/null || fail "the program ended during the requests: $(tail -5 "$A/run.err")"

expect_reply "{\"cmd\":\"quit\",\"id\":3,\"token\":\"$TOKEN\"}" '{"id":3,"ok":true}'
wait_for 200 eval "! kill -0 $pid 2>/dev/null" || { close_run $pid; fail "quit did not end the program"; }
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "quit ended the program with $rc: $(tail -5 "$A/run.err")"
[ ! -e "$TOKEN_FILE" ] || fail "the token file is left"
echo "debug server program test: PASS"
