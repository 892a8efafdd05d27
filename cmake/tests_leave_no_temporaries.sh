#!/bin/bash
# A sample of the suite run with a fresh, empty temporary folder (TMPDIR) as the system's: the
# folder holds as many entries afterwards as before, none. Arguments: triples of a test
# executable, the folder it runs in and its filter, then commands (a program test, a benchmark's
# check), each after a "--".
set -u
source "$(dirname "${BASH_SOURCE[0]}")/program_test_lib.sh"
T=$(mktemp -d "${TMPDIR:-/tmp}/halcyne_fresh_tmp_XXXXXX") || fail "no fresh temporary folder"
trap 'rm -rf "$T"' EXIT
[ -z "$(ls -A "$T")" ] || fail "the fresh folder is not empty"
LOG=$(mktemp "${TMPDIR:-/tmp}/halcyne_fresh_tmp_log_XXXXXX") || fail "no log file"
trap 'rm -rf "$T" "$LOG"' EXIT
run() {
    env -u HALCYNE_TEST_TMP -u HALCYNE_TEST_SCRATCH TMPDIR="$T" "$@" >"$LOG" 2>&1 || {
        tail -30 "$LOG" >&2
        fail "the sample did not pass: $*"
    }
}
while [ $# -ge 3 ] && [ "$1" != "--" ]; do
    exe=$1 dir=$2 filter=$3
    shift 3
    (cd "$dir" && run "$exe" "--gtest_filter=$filter") || exit 1
done
each_command run "$@"
left=$(ls -A "$T")
[ -z "$left" ] || fail "left in the temporary folder: $(echo $left)"
echo "the temporary folder holds nothing after the sample"
