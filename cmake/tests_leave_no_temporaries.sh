#!/bin/bash
# A sample of the suite run with a fresh, empty temporary folder (TMPDIR) as the system's: the
# folder holds as many entries afterwards as before, none; the folders of a test killed before it
# could remove them (its maker gone, or its number now another process's) go with the first test
# that starts beside them, a running maker's stay. Arguments: triples of a test executable, the
# folder it runs in and its filter, then commands (a program test, a benchmark's check), each after
# a "--".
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
gone=$(bash -c 'echo $$')
mkdir "$T/halcyne_test_gone" "$T/halcyne_test_reused" "$T/halcyne_test_running" || fail "no orphan folders"
echo "$gone 1" >"$T/halcyne_test_gone/.halcyne_owner"
echo "$$ 1" >"$T/halcyne_test_reused/.halcyne_owner"
echo "$$ $(cut -d' ' -f22 /proc/$$/stat)" >"$T/halcyne_test_running/.halcyne_owner"
first=1
while [ $# -ge 3 ] && [ "$1" != "--" ]; do
    exe=$1 dir=$2 filter=$3
    shift 3
    (cd "$dir" && run "$exe" "--gtest_filter=$filter") || exit 1
    if [ $first = 1 ]; then
        first=0
        left=$(cd "$T" && ls -A)
        [ "$left" = halcyne_test_running ] || fail "after the first test the orphans' folders are not the running one: $(echo $left)"
        rm -rf "$T/halcyne_test_running"
    fi
done
# The same of the wrapper that gives a program test its folder.
mkdir "$T/halcyne_test_gone" && echo "$gone 1" >"$T/halcyne_test_gone/.halcyne_owner" || fail "no orphan folder"
TMPDIR="$T" bash "$(dirname "${BASH_SOURCE[0]}")/with_own_tmpdir.sh" true || fail "the wrapper did not run its command"
[ ! -e "$T/halcyne_test_gone" ] || fail "the wrapper left an orphan's folder"
each_command run "$@"
left=$(ls -A "$T")
[ -z "$left" ] || fail "left in the temporary folder: $(echo $left)"
echo "the temporary folder holds nothing after the sample"
