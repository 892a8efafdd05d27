#!/bin/bash
# The console text of a program reaches the run's log: a headless run of a disc whose program
# writes to descriptor 1 the way the game does, through the BIOS's character output and through
# its formatted output, and reads a file of the disc between them. Each line must appear in the
# log once and whole, as "tty: ..." lines on standard error, the file read must come back (every
# transfer polls the open console files) and the run must end by itself with status 0.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

head -c 2048 /dev/zero | tr '\0' 'Z' >"$WORK/disc_root/DATA.BIN"
"$MKDISC" "$WORK/disc_root" "$WORK/console.cue" >/dev/null || fail "halcyne-mkdisc failed"

A=$WORK/app
new_app "$A"
(cd "$A" && exec env --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT --unset=PSX_EXIT_HALT \
    PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 XDG_DATA_HOME="$A/data" timeout "$(test_span 170)" ./halcyne --headless --disc "$WORK/console.cue" >run.out 2>run.err)
rc=$?
[ $rc -eq 0 ] || fail "exit status $rc, not 0: $(grep -v '^ALSA' "$A/run.err" | tail -5)"

# want LINE: the log holds it exactly once
want() {
    local n
    n=$(grep -cxF -- "$1" "$A/run.err")
    [ "$n" -eq 1 ] || fail "the log holds '$1' $n times: $(grep '^tty: ' "$A/run.err" | tail -12)"
}
want 'tty: console: written'
want 'tty: console: split'
want 'tty: console: a\x09tab'
want 'tty: put     char'
want 'tty: console: read 2048, 5a'
# The BIOS's own text goes the same way, a line per line.
want 'tty: loading cdrom:\\GAME.EXE;1'

echo "PASS: the program's console text reaches the log, a line per line"
remove_work "$WORK"
