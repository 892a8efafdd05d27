# Helpers of the shell tests that run the program: sourced, not run.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# The test's deadline, in seconds since the epoch: CTest hands each test its timeout
# (HALCYNE_TEST_TIMEOUT), and the test's wrapper (with_own_tmpdir.sh) or, without one, the first
# script that sources this sets the deadline that much after the start, less room to say what
# failed before CTest stops the test. A script run by hand has none.
if [ -z "${HALCYNE_TEST_DEADLINE:-}" ] && [[ "${HALCYNE_TEST_TIMEOUT:-}" =~ ^[0-9]+$ ]]; then
    export HALCYNE_TEST_DEADLINE=$((EPOCHSECONDS + HALCYNE_TEST_TIMEOUT - HALCYNE_TEST_TIMEOUT / 10 - 20))
fi
# The seconds a wait for something that has to happen may take: $1, or what is left to the
# test's deadline when that is longer. A loaded machine then waits longer instead of failing.
test_span() {
    local left=$((${HALCYNE_TEST_DEADLINE:-0} - EPOCHSECONDS))
    echo $((left > $1 ? left : $1))
}
# Waits for the command in the rest to succeed: $1 tenths of a second, and on until the test's
# deadline.
wait_for() {
    local n=$1 i
    shift
    for ((i = 0; ; ++i)); do
        "$@" && return 0
        ((i + 1 >= n && EPOCHSECONDS >= ${HALCYNE_TEST_DEADLINE:-0})) && return 1
        sleep 0.1
    done
}
# Waits up to $1 tenths of a second, never longer, for the command in the rest to succeed: one
# try of several, or a bound that is part of what the test checks.
wait_span() {
    local n=$1 i
    shift
    for ((i = 0; i < n; ++i)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
# Ends a run as the window's close does (SDL turns the signal into its quit event), killing it
# when it does not end within ten seconds; returns the run's status.
close_run() {
    kill -TERM "$1" 2>/dev/null
    wait_span 100 eval "! kill -0 $1 2>/dev/null" || kill -KILL "$1" 2>/dev/null
    wait "$1"
}
# The processes (other than this shell) whose working folder, or a file they hold open, lies in
# folder $1: what a run the test started may leave behind it for a moment (a helper it spawned).
# One find over /proc; run from a shell that is not itself in the folder (remove_work leaves it).
folder_users() {
    local dir
    dir=$(cd "$1" 2>/dev/null && pwd -P) || return 0
    find /proc/[0-9]*/cwd /proc/[0-9]*/fd -maxdepth 1 \( -lname "$dir" -o -lname "$dir/*" \) 2>/dev/null |
        cut -d/ -f3 | grep -vx "$$" | sort -u
}
# Removes the test's folder $1 once every process the test started there is gone: processes
# still working in the folder get a minute to end (then they are killed, by id). Fails when the
# folder cannot be removed.
remove_work() {
    local dir left try
    dir=$(cd "$1" 2>/dev/null && pwd -P) || return 0
    # Out of the folder first: this shell and what it starts from now on are no users of it.
    cd / || fail "cannot leave $dir"
    # A scan takes up to a second on a busy machine: the waits count seconds, not tries.
    local until=$((SECONDS + 60))
    left=$(folder_users "$dir")
    while [ -n "$left" ] && [ $SECONDS -lt $until ]; do
        sleep 0.2
        left=$(folder_users "$dir")
    done
    if [ -n "$left" ]; then
        echo "processes still in $dir after a minute: $(for p in $left; do tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null; echo; done)" >&2
        for p in $left; do kill -KILL "$p" 2>/dev/null; done
        until=$((SECONDS + 10))
        while [ -n "$(folder_users "$dir")" ] && [ $SECONDS -lt $until ]; do sleep 0.2; done
    fi
    for try in 1 2 3; do
        rm -rf "$dir" 2>/dev/null && return 0
        sleep 1
    done
    rm -rf "$dir" || fail "cannot remove $dir"
}
# Calls the function named first once for each command of the "-- COMMAND..." groups that follow;
# fails when any call failed, after making every call.
each_command() {
    local fn=$1 status=0
    shift
    while [ "${1:-}" = "--" ]; do
        shift
        local cmd=()
        while [ $# -gt 0 ] && [ "$1" != "--" ]; do
            cmd+=("$1")
            shift
        done
        if [ ${#cmd[@]} -gt 0 ]; then "$fn" "${cmd[@]}" || status=1; fi
    done
    return $status
}
# Behind the OpenXR validation layer (cmake/xr_validation_run.sh runs the test with it), a run
# that has ended must show the layer loaded (its first line, on standard error) and no validation
# error (on standard output). Arguments: the run's standard output and standard error files, and
# "no-runtime" for a run that had no OpenXR runtime to load the layer in front of.
xr_validation_verdict() {
    [ -n "${HALCYNE_XR_VALIDATION:-}" ] || return 0
    [ "${3:-}" = no-runtime ] || grep -q '^Core Validation output type: ' "$2" ||
        fail "the OpenXR validation layer did not load: $(grep -i 'openxr\|layer' "$2" | head -5)"
    ! grep -q 'VALID_ERROR' "$1" || fail "OpenXR validation errors: $(grep -A4 'VALID_ERROR' "$1" | head -60)"
    echo "OpenXR validation: no error ($(grep -c 'VALID_WARNING' "$1") warnings)"
}
