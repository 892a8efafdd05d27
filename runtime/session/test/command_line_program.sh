#!/bin/bash
# The command line as a player types it: --help prints the usage and runs nothing; an unknown
# option, an option whose value is missing at the end and a renderer that does not exist are
# ignored (the renderer's value consumed) and the run goes on with the rest; the options other
# readers of the command line take pass through.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

A=$WORK/app
new_app "$A"

# Runs the program headless in its folder; status in $rc, its streams in $A/$1.{out,err}.
run() {
    local name=$1
    shift
    (cd "$A" && exec env -u PSX_LOAD_SLOT PSX_NO_LAUNCHER=1 SDL_AUDIODRIVER=dummy PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 \
        timeout -s KILL "$(test_span 60)" ./halcyne "$@" >"$name.out" 2>"$name.err")
    rc=$?
}
ran() { grep -q "^halcyne runtime: loading BIOS" "$A/$1.out"; }

run help --help --disc "$CUE"
[ $rc -eq 0 ] || fail "--help exited $rc: $(tail -3 "$A/help.err")"
grep -q "^usage: halcyne \[options\]" "$A/help.out" || fail "--help printed no usage: $(head -3 "$A/help.out")"
for o in --disc --bios --game --renderer --headless --launcher --no-launcher --mod-feature --debug-port --help; do
    grep -q -- "^  $o[ ,]" "$A/help.out" || fail "the usage does not list $o"
done
grep -A2 -- "^  --bios PATH, BIOS " "$A/help.out" | grep -q "ignores the one given" ||
    fail "the usage offers a BIOS this edition does not run: $(grep -A2 -- '--bios' "$A/help.out")"
ran help && fail "--help ran the machine"
[ -s "$A/help.err" ] && fail "--help wrote start-up lines: $(head -3 "$A/help.err")"
grep -q '^osrv-' "$A/help.out" && fail "--help printed a plugin's line: $(grep '^osrv-' "$A/help.out")"
[ -e "$A/psx_last_run_report.json" ] && fail "--help wrote a run report"

# name | arguments: each run boots the disc and ends with the guest, saying nothing of the option.
while IFS='|' read -r name args; do
    # shellcheck disable=SC2086  # the arguments are words of the table
    run "$name" --headless $args
    [ $rc -eq 0 ] || fail "$name: exited $rc: $(tail -3 "$A/$name.err")"
    ran "$name" || fail "$name: the machine did not run: $(tail -3 "$A/$name.err")"
    grep -q -- "--frobnicate\|foo\|--memcard-dir" "$A/$name.err" && fail "$name: said: $(tail -3 "$A/$name.err")"
done <<EOF
unknown|--frobnicate --disc $CUE
renderer|--renderer foo --disc $CUE
no_value|--disc $CUE --memcard-dir
passed|--skip-launcher --regional-probe --disc $CUE
EOF

# A BIOS of the player's own, as an option or as the first plain argument: one line says it is
# ignored, and the built-in BIOS boots the disc.
echo x >"$A/mine.bin"
for args in "--bios mine.bin" "mine.bin"; do
    # shellcheck disable=SC2086  # the arguments are words
    run bios --headless $args --disc "$CUE"
    [ $rc -eq 0 ] || fail "$args: exited $rc: $(tail -3 "$A/bios.err")"
    grep -q "^halcyne: this edition runs its built-in BIOS; ignoring --bios mine.bin$" "$A/bios.err" ||
        fail "$args: no line says the BIOS is ignored: $(grep -i bios "$A/bios.err")"
    grep -q "^halcyne runtime: loading BIOS from .*/bios/dazedude.bin$" "$A/bios.out" ||
        fail "$args: not the built-in BIOS: $(grep 'loading BIOS' "$A/bios.out")"
done

echo "PASS: --help prints the usage; unknown options, missing values and unknown renderers are ignored; a BIOS given is ignored with one line"
remove_work "$WORK"
