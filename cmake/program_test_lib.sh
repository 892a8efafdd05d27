# Helpers of the shell tests that run the program: sourced, not run.

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# Waits up to $1 tenths of a second for the command in the rest to succeed.
wait_for() {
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
    wait_for 100 eval "! kill -0 $1 2>/dev/null" || kill -KILL "$1" 2>/dev/null
    wait "$1"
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
