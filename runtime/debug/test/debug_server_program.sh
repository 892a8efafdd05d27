#!/bin/bash
# The debug server in the running program: started by PSX_DEBUG_SERVER=1 on a headless run of a
# disc whose program prints a line every frame, driven over loopback the way a developer's tool
# does (the token read from the file the server wrote), and ended by its quit command, which
# must end the program with status 0 and remove the token file.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

A=$WORK/app
new_app "$A"

# One request per connection: the line out, the reply until the server closes.
request() {
    exec 3<>"/dev/tcp/127.0.0.1/$PORT" || return 1
    printf '%s\n' "$1" >&3
    timeout 20 cat <&3
    exec 3<&-
}
expect_reply() {
    local got
    got=$(request "$1")
    [ "$got" = "$2" ] || { close_run $pid; fail "request $1: got '$got', want '$2'"; }
}

pid=
for attempt in 1 2 3 4 5; do
    PORT=$((20000 + (RANDOM * 7 + $$ + attempt * 101) % 40000))
    TOKEN_FILE=$A/run/halcyne/debug-$PORT.token
    (cd "$A" && exec env PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT \
        --unset=PSX_DEBUG_TOKEN_FILE PSX_DEBUG_SERVER=1 XDG_RUNTIME_DIR="$A/run" XDG_DATA_HOME="$A/data" \
        ./halcyne --headless --disc "$CUE" --debug-port $PORT >run.out 2>run.err) &
    pid=$!
    started() { [ -s "$TOKEN_FILE" ] || grep -q 'debug server bind' "$A/run.out"; }
    wait_for 600 started || { close_run $pid; fail "no debug server: $(tail -5 "$A/run.out")"; }
    [ -s "$TOKEN_FILE" ] && break
    close_run $pid  # the port was taken: another one
    pid=
done
[ -n "$pid" ] || fail "no free port for the debug server"
grep -q "^halcyne: debug server LISTENING on 127.0.0.1:$PORT\$" "$A/run.out" || { close_run $pid; fail "no listening line"; }
[ "$(stat -c %a "$TOKEN_FILE")" = 600 ] || { close_run $pid; fail "token file mode $(stat -c %a "$TOKEN_FILE")"; }
[ "$(stat -c %a "$A/run/halcyne")" = 700 ] || { close_run $pid; fail "token folder mode"; }
TOKEN=$(cat "$TOKEN_FILE")
# The game runs: its frames are served between.
some_frames() { [ "$(frames "$A/run.err")" -ge 3 ]; }
wait_for 600 some_frames || { close_run $pid; fail "the guest printed no frames: $(tail -5 "$A/run.err")"; }
grep -q "$TOKEN" "$A/run.out" "$A/run.err" && { close_run $pid; fail "the log shows the token"; }

expect_reply "{\"cmd\":\"nope\",\"id\":7,\"token\":\"$TOKEN\"}" '{"id":7,"ok":false,"error":"unknown command"}'
expect_reply '{"cmd":"nope","id":7}' '{"id":7,"ok":false,"error":"unauthorized"}'
expect_reply '{"cmd":"quit","token":"00000000000000000000000000000000"}' '{"id":0,"ok":false,"error":"unauthorized"}'
expect_reply "{\"cmd\":\"ping\",\"token\":\"$TOKEN\"}" '{"id":0,"ok":true,"pong":true,"io_thread":true}'
kill -0 $pid 2>/dev/null || fail "the program ended early: $(tail -5 "$A/run.err")"

expect_reply "{\"cmd\":\"quit\",\"id\":3,\"token\":\"$TOKEN\"}" '{"id":3,"ok":true}'
wait_for 200 eval "! kill -0 $pid 2>/dev/null" || { close_run $pid; fail "quit did not end the program"; }
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "quit ended the program with $rc: $(tail -5 "$A/run.err")"
[ ! -e "$TOKEN_FILE" ] || fail "the token file is left"
echo "debug server program test: PASS"
