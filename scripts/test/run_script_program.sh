#!/bin/bash
# scripts/run.sh as a first run uses it, on a copy of the built program laid out as the build lays
# it out (the game's configuration beside the program, the demo disc and the game disc with its
# own configuration), its build step standing aside: without --disc the demo disc boots through
# the BIOS's boot shell and its intro's music comes out of SDL's disk audio driver; with the game
# disc the disc's own game.toml is taken and the shell is skipped for the game's entry.
# Arguments: run.sh, halcyne, BIOS image, the demo disc's cue sheet, the game disc's, the game's
# configuration, a work folder.
set -u
RUN_SH=$1 HALCYNE=$2 BIOS=$3 DEMO_CUE=$4 GAME_CUE=$5 GAME_TOML=$6 WORK=$7

source "$(dirname "${BASH_SOURCE[0]}")/../../cmake/program_test_lib.sh"
stop() { close_run "$1"; }
copy_disc() {  # cue sheet, folder: the sheet and the files it names
    mkdir -p "$2"
    cp "$1" "$2/"
    sed -n 's/^ *FILE *"\{0,1\}\([^"]*\)"\{0,1\} .*/\1/p' "$1" | while read -r f; do cp "$(dirname "$1")/$f" "$2/"; done
}

rm -rf "$WORK"
ROOT=$WORK/root BUILD=$WORK/build
mkdir -p "$ROOT/scripts" "$BUILD/bios" || fail "no work folder"
cp "$RUN_SH" "$ROOT/scripts/run.sh"
printf '#!/usr/bin/env bash\nexit 0\n' >"$ROOT/scripts/build.sh"
cp "$HALCYNE" "$BUILD/halcyne"
cp "$BIOS" "$BUILD/bios/dazedude.bin"
cp "$GAME_TOML" "$BUILD/game.toml"
copy_disc "$DEMO_CUE" "$BUILD/demo"
copy_disc "$GAME_CUE" "$BUILD/game_disc"
cp "$GAME_TOML" "$BUILD/game_disc/game.toml"
[ -f "$BUILD/demo/$(basename "$DEMO_CUE")" ] || fail "no demo disc copy"

# Non-zero samples above a whisper in the disk driver's file (signed 16-bit).
loud() { [ -s "$1" ] && od -An -td2 -v -w2 "$1" | awk '$1 > 2000 || $1 < -2000 { n++ } END { exit !(n >= 1000) }'; }

# ---- No --disc: the demo disc, its boot shell and the intro's music ----
(cd "$WORK" && exec env PSX_NO_LAUNCHER=1 HALCYNE_BUILD_DIR="$BUILD" SDL_AUDIODRIVER=disk \
    SDL_DISKAUDIOFILE="$WORK/demo.raw" --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT --unset=PSX_FAIL_FAST_UNKNOWN_DISPATCH \
    bash "$ROOT/scripts/run.sh" >demo.out 2>demo.err) &
pid=$!
shell() { grep -q "^tty: DazeDUDE boot shell" "$WORK/demo.err"; }
wait_for 600 shell || { stop $pid; fail "no boot shell: $(grep -a 'bios_boot\|game config' "$WORK/demo.out")"; }
wait_for 600 loud "$WORK/demo.raw" || { stop $pid; fail "the intro is silent"; }
stop $pid
grep -q "^halcyne: bios_backend=.*bios_boot=LLE (real intro)" "$WORK/demo.out" || fail "the shell was skipped"
grep -q "is for another program" "$WORK/demo.out" || fail "no line about the game's configuration"

# ---- --disc the game disc: its own configuration, the shell skipped ----
(cd "$WORK" && exec env PSX_NO_LAUNCHER=1 HALCYNE_BUILD_DIR="$BUILD" SDL_AUDIODRIVER=dummy \
    --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT --unset=PSX_FAIL_FAST_UNKNOWN_DISPATCH \
    bash "$ROOT/scripts/run.sh" --disc "$BUILD/game_disc/$(basename "$GAME_CUE")" >game.out 2>game.err) &
pid=$!
booted() { grep -q "^halcyne: bios_backend=" "$WORK/game.out" || ! kill -0 $pid 2>/dev/null; }
wait_for 600 booted || { stop $pid; fail "the game disc did not boot"; }
stop $pid
grep -q "^halcyne: loaded game config $BUILD/game_disc/game.toml " "$WORK/game.out" ||
    fail "the game disc's own game.toml was not taken: $(grep -a 'game config' "$WORK/game.out")"
grep -q "bios_boot=HLE (shell skipped)" "$WORK/game.out" || fail "the game disc played the shell"
grep -q "is for another program" "$WORK/game.out" && fail "the game disc was judged another program"

# ---- --netplay: this build has none; the session is started once the machine is up, and the
# run ends there with status 1 before the guest runs ----
(cd "$WORK" && exec env PSX_NO_LAUNCHER=1 HALCYNE_BUILD_DIR="$BUILD" SDL_AUDIODRIVER=dummy \
    --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT timeout -s KILL "$(test_span 120)" bash "$ROOT/scripts/run.sh" --netplay \
    >netplay.out 2>netplay.err)
rc=$?
[ $rc -eq 137 ] && fail "run.sh --netplay did not end by itself"
[ $rc -eq 1 ] || fail "run.sh --netplay exited $rc: $(tail -3 "$WORK/netplay.err")"
grep -q "^halcyne: netplay start failed (-1) .* This build has no netplay" "$WORK/netplay.err" ||
    fail "run.sh --netplay does not say why: $(tail -3 "$WORK/netplay.err")"
grep -q "^halcyne runtime: executing from PC=" "$WORK/netplay.out" && fail "run.sh --netplay ran the guest"
echo "run.sh: the demo disc's intro plays with its music; the game disc keeps its configuration; --netplay ends with 1"
