#!/bin/bash
# The plugin audit of the packages that ship with the program, as a new user runs it: every
# plugin the program registers (the built-in enhancements and the game's own plugins) is
# declared by a bundled package, so none of them is one that can never run. Run on the source
# folder and on the copy the build puts beside the program.
set -u
HALCYNE=$1 BUNDLED=$2 WORK=$3
source "$(dirname "$0")/../../../cmake/program_test_lib.sh"

rm -rf "$WORK"
mkdir -p "$WORK/app" || fail "no work folder"
cp "$HALCYNE" "$WORK/app/halcyne"
packages=$(find "$BUNDLED" -name manifest.toml | wc -l)
for folder in "$BUNDLED" "$(dirname "$HALCYNE")/mods/bundled"; do
    out=$(cd "$WORK/app" && timeout -s KILL "$(test_span 60)" ./halcyne --audit-mod-plugins "$folder" 2>/dev/null)
    rc=$?
    [ $rc -eq 0 ] || fail "the audit of $folder exited $rc: $out"
    grep -q "^mod plugin audit: $packages manifest(s), $packages declared id(s), $packages registered id(s)\$" \
        <<<"$out" || fail "audit of $folder: $out"
    grep -q 'UNDECLARED\|manifest error' <<<"$out" && fail "audit of $folder: $out"
    grep -qx 'mod plugin audit: PASS' <<<"$out" || fail "audit of $folder: $out"
done
# The audit reads the folders and exits before anything starts: nothing appears beside the program.
extra=$(ls -A "$WORK/app" | grep -vx halcyne)
[ -z "$extra" ] || fail "the audit left files beside the program: $extra"
echo "PASS: the audit of the bundled packages ($packages manifests)"
