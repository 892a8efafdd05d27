#!/bin/bash
# Runs started side by side each get a display of their own that answers its cookie and no other
# client; the command's status is the runner's; a server that cannot start is an error.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/program_test_lib.sh"
runner="$(dirname "${BASH_SOURCE[0]}")/own_display.sh"
T=$(mktemp -d "${TMPDIR:-/tmp}/halcyne_own_display_XXXXXX") || fail "no folder"
trap 'rm -rf "$T"' EXIT
# Each run keeps its display until all twelve have one (or a minute has passed), so the numbers
# are compared between servers that run at the same time: a number freed by a run that ended may
# rightly be taken again.
for i in $(seq 12); do
    TMPDIR="$T" READY="$T/ready_$i" ALL="$T" bash "$runner" -a -s "-screen 0 640x480x24" bash -c \
        'xdpyinfo >/dev/null && ! XAUTHORITY=/nonexistent xdpyinfo >/dev/null 2>&1 && echo "$DISPLAY" &&
         touch "$READY" && for _ in $(seq 1200); do [ "$(ls "$ALL" | grep -c "^ready_")" -ge 12 ] && break; sleep 0.05; done' \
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
left=$(cd "$T" && ls -A | grep -v '^out_\|^err_\|^ready_')
[ -z "$left" ] || fail "the runner left: $left"
echo "side-by-side runs had displays of their own"
