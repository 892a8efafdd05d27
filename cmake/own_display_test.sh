#!/bin/bash
# Runs started side by side each get a display of their own that answers its cookie and no other
# client; the command's status is the runner's; a server that cannot start is an error.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/program_test_lib.sh"
runner="$(dirname "${BASH_SOURCE[0]}")/own_display.sh"
T=$(mktemp -d "${TMPDIR:-/tmp}/halcyne_own_display_XXXXXX") || fail "no folder"
trap 'rm -rf "$T"' EXIT
for i in $(seq 12); do
    TMPDIR="$T" bash "$runner" -a -s "-screen 0 640x480x24" bash -c \
        'xdpyinfo >/dev/null && ! XAUTHORITY=/nonexistent xdpyinfo >/dev/null 2>&1 && echo "$DISPLAY"' \
        >"$T/out_$i" 2>"$T/err_$i" &
done
wait
for i in $(seq 12); do
    [ -s "$T/out_$i" ] || fail "run $i found no display of its own: $(cat "$T/err_$i")"
done
[ "$(cat "$T"/out_* | sort -u | wc -l)" = 12 ] || fail "two runs shared a display: $(cat "$T"/out_*)"
TMPDIR="$T" bash "$runner" bash -c 'exit 7'
[ $? = 7 ] || fail "the command's status was not the runner's"
TMPDIR="$T" bash "$runner" -s "-no-such-option" true 2>"$T/err_bad" && fail "a server that did not start passed"
grep -q "the X server did not start" "$T/err_bad" || fail "no word of the server that did not start"
left=$(cd "$T" && ls -A | grep -v '^out_\|^err_')
[ -z "$left" ] || fail "the runner left: $left"
echo "side-by-side runs had displays of their own"
