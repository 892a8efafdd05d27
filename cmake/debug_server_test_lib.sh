# Helpers of the program tests that talk to a run's debug server over loopback: sourced after
# program_test_lib.sh (round_trip_common.sh sources it), with the app folder in $A.

# Seconds a request waits for its reply at least (and on until the test's deadline).
DEBUG_REPLY_SECONDS=${DEBUG_REPLY_SECONDS:-20}

# Sends the line $1 to the server and prints its reply.
request() {
    exec 3<>"/dev/tcp/127.0.0.1/$PORT" || return 1
    printf '%s\n' "$1" >&3
    timeout "$(test_span "$DEBUG_REPLY_SECONDS")" cat <&3
    exec 3<&-
}
# A request with the run's token: $1 is the members before it ("cmd":"frame","id":1).
ask() { request "{$1,\"token\":\"$TOKEN\"}"; }
# The number member $1 of the reply on standard input.
member() { sed -n "s/.*\"$1\":\\([-0-9.]*\\).*/\\1/p"; }

debug_run_started() { [ -s "$TOKEN_FILE" ] || grep -q 'debug server bind' "$A/run.out"; }
debug_run_listening() { grep -q "^halcyne: debug server LISTENING on 127.0.0.1:$PORT\$" "$A/run.out"; }

# start_debug_run [--unset=NAME | NAME=VALUE]... -- [ARG]...: halcyne in $A with its debug server on
# a free port (five ports tried), the given environment over the tests' fixed one and the given
# arguments; output in $A/run.out and $A/run.err. Sets pid, PORT, TOKEN_FILE and, once the server
# says it listens, TOKEN.
start_debug_run() {
    local unsets=() sets=() attempt
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        case $1 in --unset=*) unsets+=("$1") ;; *) sets+=("$1") ;; esac
        shift
    done
    [ "${1:-}" = -- ] && shift
    pid=
    for attempt in 1 2 3 4 5; do
        PORT=$((20000 + (RANDOM * 7 + $$ + attempt * 101) % 40000))
        TOKEN_FILE=$A/run/halcyne/debug-$PORT.token
        # env takes its options before the first assignment.
        (cd "$A" && exec env --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT --unset=PSX_DEBUG_TOKEN_FILE "${unsets[@]}" \
            PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 PSX_DEBUG_SERVER=1 XDG_RUNTIME_DIR="$A/run" XDG_DATA_HOME="$A/data" \
            "${sets[@]}" ./halcyne "$@" --debug-port $PORT >run.out 2>run.err) &
        pid=$!
        wait_for 600 debug_run_started ||
            { close_run $pid; fail "no debug server: $(tail -5 "$A/run.out") $(tail -5 "$A/run.err")"; }
        [ -s "$TOKEN_FILE" ] && break
        close_run $pid  # the port was taken: another one
        pid=
    done
    [ -n "$pid" ] || fail "no free port for the debug server"
    # The token file is written just before the line is printed: a loaded machine can see it first.
    wait_for 300 debug_run_listening || { close_run $pid; fail "no listening line"; }
    TOKEN=$(cat "$TOKEN_FILE")
}

# present_shots NAME: the next presents the program shows (PSX_PRESENT_SHOT_BURST of them, in a
# row) into $A/data/halcyne/screenshots/NAME_*; fails the test when they are not taken or not
# written.
present_shots() {
    local got seq0
    got=$(ask "\"cmd\":\"present_shot\",\"id\":13,\"path\":\"$1\"")
    case $got in *'"ok":true'*) ;; *) close_run $pid; fail "present_shot: $got" ;; esac
    seq0=$(printf '%s' "$got" | member seq)
    shot_done() { [ "$(ask '"cmd":"present_shot_seq","id":14' | member seq)" -gt "$seq0" ]; }
    wait_for 600 shot_done || { close_run $pid; fail "the presents of $1 were not taken"; }
    case $(ask '"cmd":"present_shot_seq","id":15') in
        *'"wrote":1'*) ;;
        *) close_run $pid; fail "the presents of $1 were not written" ;;
    esac
}
