#!/bin/bash
# The set-up self-check in the running program is a report for scripts: in a project without
# generated sources it answers with its JSON report and status 2, and leaves the user's toolchain
# caches as they were: a broken "latest" link in the cache stays, and the report carries no
# repair note.
# Arguments: the program and a work folder.
set -u
PROGRAM=$1 WORK=$2
source "$(dirname "$0")/../../../cmake/program_test_lib.sh"

rm -rf "$WORK"
A=$WORK/app R=$WORK/project D=$WORK/data
mkdir -p "$A" "$R/scripts" "$R/generated/game" "$WORK/home" "$D/corvath/toolchains/cmake-clang-v1" ||
    fail "no work folder"
ln "$PROGRAM" "$A/halcyne" 2>/dev/null || cp "$PROGRAM" "$A/halcyne"
printf '[game]\nname = "Ostrevan"\n' >"$R/generated/game/game.toml"
printf '#!/usr/bin/env python3\n' >"$R/scripts/halcyne_cli.py"
latest=$D/corvath/toolchains/cmake-clang-v1/latest
ln -s "$WORK/gone" "$latest"

(cd "$A" && exec env HOME="$WORK/home" XDG_DATA_HOME="$D" OSTREVAN_RECOMP_PROJECT_ROOT="$R" \
    ./halcyne --setup-selfcheck >"$WORK/check.out" 2>"$WORK/check.err")
rc=$?
[ $rc -eq 2 ] || fail "the self-check ended with $rc, not 2: $(cat "$WORK/check.out" "$WORK/check.err")"
grep -qx '  "sources_missing": true,' "$WORK/check.out" || fail "no missing sources reported: $(cat "$WORK/check.out")"
grep -qx '  "toolchain_note": ""' "$WORK/check.out" || fail "the report carries a note: $(cat "$WORK/check.out")"
[ -L "$latest" ] && [ "$(readlink "$latest")" = "$WORK/gone" ] || fail "the self-check changed the toolchain cache"
grep -q 'toolchain' "$WORK/check.err" && fail "the self-check said something of the toolchain: $(cat "$WORK/check.err")"
remove_work "$WORK"
echo "PASS"
