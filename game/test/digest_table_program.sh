#!/bin/bash
# The digest table the VR and mouse-aiming plugins need, made outside first-run set-up: the
# command line's --make-digest-table writes osrv_digests.txt beside the program from the game's
# disc, says so, and refuses a disc that does not boot the game (leaving what was there).
# The program runs from a folder of the test's own temporary folder: one in the build tree would
# find the game.toml beside the built program.
# Arguments: the program, the BIOS image, the game disc, the demo disc and a work folder (unused).
set -u
PROGRAM=$1 BIOS=$2 GAME_CUE=$3 DEMO_CUE=$4
WORK=${TMPDIR:?the test runs under with_own_tmpdir.sh}/digest_table
source "$(dirname "$0")/../../cmake/program_test_lib.sh"

rm -rf "$WORK"
A=$WORK/app
mkdir -p "$A/bios" || fail "no work folder"
ln "$PROGRAM" "$A/halcyne" 2>/dev/null || cp "$PROGRAM" "$A/halcyne"
cp "$BIOS" "$A/bios/dazedude.bin"

(cd "$A" && exec env -u PSX_LOAD_SLOT XDG_DATA_HOME="$A/data" timeout "$(test_span 60)" ./halcyne --make-digest-table \
    --disc "$GAME_CUE" >game.out 2>game.err)
rc=$?
[ $rc -eq 0 ] || fail "the game disc's table: exited $rc: $(tail -3 "$A/game.err")"
table=$A/osrv_digests.txt
[ -f "$table" ] || fail "no table beside the program"
grep -q "^osrv-digests: wrote [1-9][0-9]* rows to $table\$" "$A/game.err" || fail "the writer's line is missing: $(tail -3 "$A/game.err")"
grep -q '^DrawOTag 0x80018B48 112 0x[0-9A-F]\{8\}$' "$table" || fail "no DrawOTag row: $(cat "$table")"
grep -q "^halcyne runtime: loading BIOS" "$A/game.out" && fail "the machine ran"
[ "$(grep -c '^osrv-digests: left out' "$A/game.err")" -le 1 ] ||
    fail "the ranges left out take more than one line: $(grep -c '^osrv-digests: left out' "$A/game.err")"
kept=$(cat "$table")

(cd "$A" && exec env -u PSX_LOAD_SLOT XDG_DATA_HOME="$A/data" timeout "$(test_span 60)" ./halcyne --make-digest-table \
    --disc "$DEMO_CUE" >demo.out 2>demo.err)
rc=$?
[ $rc -eq 1 ] || fail "the demo disc: exited $rc, not 1"
grep -qF "halcyne: --make-digest-table: $DEMO_CUE does not boot the game this build was made from; no table written" \
    "$A/demo.err" || fail "the demo disc's refusal is not said: $(tail -3 "$A/demo.err")"
[ "$(cat "$table")" = "$kept" ] || fail "the refused disc changed the table"

echo "PASS: --make-digest-table writes the game disc's table and refuses another disc"
remove_work "$WORK"
