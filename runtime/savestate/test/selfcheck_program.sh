#!/bin/bash
# The determinism self-check on the game disc, headless, with the game's configuration beside the
# program: windows every 120 frames of four recorded frames each and no warm-up replay. Six windows
# in a row snapshot, reload and replay, each passing with its replays matching the recording (no
# restore drift), and the game runs on: none lands the guest on a PC it cannot run.
# Arguments: halcyne, BIOS image, the game disc's cue sheet, the game's game.toml, a work folder.
set -u
HALCYNE=$1 BIOS=$2 GAME_DISC=$3 GAME_TOML=$4 WORK=$5

source "$(dirname "${BASH_SOURCE[0]}")/../../../cmake/program_test_lib.sh"

rm -rf "$WORK"
A=$WORK/app
mkdir -p "$A/bios" || fail "no work folder"
cp "$HALCYNE" "$A/halcyne"
cp "$BIOS" "$A/bios/dazedude.bin"
cp "$GAME_TOML" "$A/game.toml"
mkdir -p "$A/data" "$A/run" && chmod 700 "$A/run"

# env's options come before its first assignment: after one they would be taken as assignments.
(cd "$A" && exec env --unset=PSX_LOAD_SLOT --unset=PSX_DEBUG_SERVER --unset=PSX_REWIND PSX_RB_SELFCHECK=1 \
    PSX_RB_SELFCHECK_INTERVAL=120 PSX_RB_SELFCHECK_SPAN=4 PSX_RB_SELFCHECK_PRIME=0 SDL_AUDIODRIVER=dummy \
    XDG_DATA_HOME="$A/data" XDG_RUNTIME_DIR="$A/run" ./halcyne --headless --disc "$GAME_DISC" >run.out 2>run.err) &
pid=$!
passes() { grep -c '^halcyne: selfcheck win#[0-9]* PASS ' "$A/run.err" 2>/dev/null; }
ended() { ! kill -0 $pid 2>/dev/null; }
done_or_ended() { [ "$(passes)" -ge 6 ] || ended; }
wait_for 1800 done_or_ended
if ended; then
    wait $pid
    status=$?
    fail "the run ended after $(passes) windows (status $status): $(grep -a 'FATAL\|selfcheck win' "$A/run.err" | tail -3)"
fi
close_run $pid >/dev/null

grep -q '^halcyne: selfcheck enabled interval=120 span=4 fault=0 prime=0 ' "$A/run.err" ||
    fail "the self-check was not armed: $(grep -a selfcheck "$A/run.err" | head -2)"
[ "$(passes)" -ge 6 ] || fail "only $(passes) windows passed: $(grep -a 'selfcheck win' "$A/run.err" | tail -3)"
grep -a '^halcyne: selfcheck win#[1-6] \(FAIL\|aborted\)' "$A/run.err" &&
    fail "a window of the first six did not pass"
drift=$(grep -a '^halcyne: selfcheck win#[1-6] PASS ' "$A/run.err" | grep -v 'restore-drift 0/4 ')
[ -z "$drift" ] || fail "a replay drifted from its recording: $drift"
grep -qa 'FATAL' "$A/run.err" && fail "the run hit a fatal error: $(grep -a FATAL "$A/run.err" | head -1)"

echo "PASS: six self-check windows on the game disc, every replay as recorded"
remove_work "$WORK"
