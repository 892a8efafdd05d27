#!/bin/bash
# Runs a test's command with a temporary folder of its own (TMPDIR), removed with all it holds when
# the command ends: what the program and the tools it starts leave there (a sound server's socket
# folder, a display's authority file) does not pile up in the system's temporary folder. A folder
# whose maker was killed (a test's timeout) is removed by the next test that starts beside it. It
# also hands the test its deadline.
base=${TMPDIR:-/tmp}
[ -d "$base" ] || base=/tmp
# The maker's start time told apart from the same number taken by a later process.
start_of() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    # shellcheck disable=SC2086
    set -- $stat
    echo "${20}"
}
for old in "$base"/halcyne_test_*; do
    [ -f "$old/.halcyne_owner" ] || continue
    read -r pid start <"$old/.halcyne_owner" 2>/dev/null || continue
    [[ "$pid" =~ ^[0-9]+$ ]] || continue
    [ "$(start_of "$pid")" = "$start" ] || rm -rf "$old"
done
# The test's deadline, counted from its start (cmake/program_test_lib.sh).
if [ -z "${HALCYNE_TEST_DEADLINE:-}" ] && [[ "${HALCYNE_TEST_TIMEOUT:-}" =~ ^[0-9]+$ ]]; then
    export HALCYNE_TEST_DEADLINE=$((EPOCHSECONDS + HALCYNE_TEST_TIMEOUT - HALCYNE_TEST_TIMEOUT / 10 - 20))
fi
dir=$(mktemp -d "$base/halcyne_test_XXXXXX") || exit 1
echo "$$ $(start_of $$)" >"$dir/.halcyne_owner"
TMPDIR=$dir "$@"
rc=$?
rm -rf "$dir"
exit $rc
