#!/bin/bash
# The program tests' waits: CTest hands the test its timeout and the wrapper its deadline; a wait
# for what has to happen goes on past its own span until the deadline, a span does not, and
# without a deadline (a script run by hand) both last their span. Counted in tries, not seconds.
# Arguments: the timeout CTest was given for this test.
set -u
want_timeout=$1
source "$(dirname "${BASH_SOURCE[0]}")/program_test_lib.sh"

[ "${HALCYNE_TEST_TIMEOUT:-}" = "$want_timeout" ] ||
    fail "CTest handed the test the timeout '${HALCYNE_TEST_TIMEOUT:-}', not its own $want_timeout"
left=$((${HALCYNE_TEST_DEADLINE:-0} - EPOCHSECONDS))
((left > 0 && left < want_timeout)) || fail "the deadline is $left s away, not inside the test's $want_timeout s"

T=$(mktemp -d "${TMPDIR:-/tmp}/halcyne_wait_XXXXXX") || fail "no folder"
trap 'rm -rf "$T"' EXIT
# ready_on N: true from the Nth try on (the tries counted in a file: wait_for may run it in a
# subshell of its own).
ready_on() {
    echo x >>"$T/tries"
    [ "$(wc -l <"$T/tries")" -ge "$1" ]
}
tries() { wc -l <"$T/tries"; }

# With the deadline ahead: a wait of one tenth goes on to the fifth try; a span of one tenth
# gives up after one.
: >"$T/tries"
wait_for 1 ready_on 5 || fail "wait_for gave up before the deadline after $(tries) tries"
[ "$(tries)" = 5 ] || fail "wait_for tried $(tries) times, not 5"
: >"$T/tries"
wait_span 1 ready_on 5 && fail "wait_span went past its span"
[ "$(tries)" = 1 ] || fail "wait_span tried $(tries) times, not 1"
[ "$(test_span 5)" -gt 5 ] || fail "test_span 5 gave $(test_span 5) with the deadline $left s away"
[ "$(test_span 100000)" = 100000 ] || fail "test_span shortened a span beyond the deadline"

# A deadline already past, as a script run by hand has none: both stop at their span.
for deadline in "$((EPOCHSECONDS - 1))" ""; do
    : >"$T/tries"
    HALCYNE_TEST_DEADLINE=$deadline wait_for 2 ready_on 5 && fail "wait_for went past its span without a deadline ahead"
    [ "$(tries)" = 2 ] || fail "wait_for tried $(tries) times without a deadline ahead, not 2"
    [ "$(HALCYNE_TEST_DEADLINE=$deadline test_span 5)" = 5 ] || fail "test_span 5 without a deadline ahead"
done
echo "waits last until the test's deadline, spans their own"
