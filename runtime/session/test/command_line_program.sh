#!/bin/bash
# The command line as a player types it: --help prints the usage and runs nothing; an unknown
# option, an option without its value, a renderer that does not exist and a disc image given
# where the BIOS goes each end the run at once with one line naming it and status 2; the options
# other readers of the command line take pass through.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

A=$WORK/app
new_app "$A"

# Runs the program headless in its folder; status in $rc, its streams in $A/$1.{out,err}.
run() {
    local name=$1
    shift
    (cd "$A" && exec env -u PSX_LOAD_SLOT PSX_NO_LAUNCHER=1 SDL_AUDIODRIVER=dummy PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 \
        timeout -s KILL 60 ./halcyne "$@" >"$name.out" 2>"$name.err")
    rc=$?
}
ran() { grep -q "^halcyne runtime: loading BIOS" "$A/$1.out"; }

run help --help --disc "$CUE"
[ $rc -eq 0 ] || fail "--help exited $rc: $(tail -3 "$A/help.err")"
grep -q "^usage: halcyne \[options\]" "$A/help.out" || fail "--help printed no usage: $(head -3 "$A/help.out")"
for o in --disc --bios --game --renderer --headless --launcher --no-launcher --mod-feature --debug-port --help; do
    grep -q -- "^  $o[ ,]" "$A/help.out" || fail "the usage does not list $o"
done
ran help && fail "--help ran the machine"
[ -s "$A/help.err" ] && fail "--help wrote start-up lines: $(head -3 "$A/help.err")"
grep -q '^osrv-' "$A/help.out" && fail "--help printed a plugin's line: $(grep '^osrv-' "$A/help.out")"
[ -e "$A/psx_last_run_report.json" ] && fail "--help wrote a run report"

# name | expected line | arguments
while IFS='|' read -r name line args; do
    # shellcheck disable=SC2086  # the arguments are words of the table
    run "$name" --headless $args
    [ $rc -eq 2 ] || fail "$name: exited $rc, not 2: $(tail -3 "$A/$name.err")"
    grep -qxF -- "$line" "$A/$name.err" || fail "$name: not said: $line; got: $(tail -3 "$A/$name.err")"
    ran "$name" && fail "$name: the machine ran"
done <<EOF
unknown|halcyne: unknown option: --frobnicate (halcyne --help lists the options)|--frobnicate --disc $CUE
renderer|halcyne: --renderer wants software, opengl or vulkan, got: foo|--renderer foo --disc $CUE
bare_cue|halcyne: $CUE is a disc image, not a BIOS: give it with --disc|$CUE
no_value|halcyne: --disc needs a value (halcyne --help lists the options)|--disc
EOF

# What the regional start-up and the set-up self-check read is not refused here.
run passed --headless --skip-launcher --regional-probe --disc "$CUE"
grep -q "unknown option" "$A/passed.err" && fail "another reader's option was refused: $(grep 'unknown option' "$A/passed.err")"
ran passed || fail "with other readers' options the run did not start: $(tail -3 "$A/passed.err")"

echo "PASS: --help prints the usage; unknown options, missing values, unknown renderers and a bare disc end with 2"
remove_work "$WORK"
