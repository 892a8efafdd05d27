#!/bin/bash
# Runs a test's command with a temporary folder of its own (TMPDIR), removed with all it holds when
# the command ends: what the program and the tools it starts leave there (a sound server's socket
# folder, a display's authority file) does not pile up in the system's temporary folder.
base=${TMPDIR:-/tmp}
[ -d "$base" ] || base=/tmp
dir=$(mktemp -d "$base/halcyne_test_XXXXXX") || exit 1
TMPDIR=$dir "$@"
rc=$?
rm -rf "$dir"
exit $rc
