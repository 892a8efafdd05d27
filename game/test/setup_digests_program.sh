#!/bin/bash
# First-run set-up in the running program makes the plugins' digest table: the launcher's set-up
# window, driven by LNG_SCRIPT, runs the generate job over the game's disc with the project's own
# generator script and the built disc reader and translator; once the disc is verified,
# "osrv_digests.txt" is written beside the rebuilt program. Put beside the program, the table is
# taken by the VR plugin at its activation.
# Arguments: the program, the BIOS image, the game disc, the source tree, the build folder and a
# work folder (outside the temporary folder: the set-up refuses a project inside it).
set -u
PROGRAM=$1 BIOS=$2 CUE=$3 SOURCE=$4 BUILD=$5 WORK=$6
source "$(dirname "$0")/../../cmake/program_test_lib.sh"

rm -rf "$WORK"
A=$WORK/app R=$WORK/project
mkdir -p "$A/bios" "$A/mods/bundled" "$WORK/home" "$WORK/data" "$R/scripts" "$R/generated/game" \
    "$R/build/tools/recompiler" || fail "no work folder"
ln "$PROGRAM" "$A/halcyne" 2>/dev/null || cp "$PROGRAM" "$A/halcyne"
cp "$BIOS" "$A/bios/dazedude.bin"
cp -r "$(dirname "$PROGRAM")/mods/bundled/osrv.feature.vr" "$A/mods/bundled/" || fail "no bundled VR package"
# The project as the set-up finds it: the game's configuration and manifest, the generator script,
# and a build folder holding the two tools it runs.
cp "$SOURCE/generated/game/game.toml" "$SOURCE/generated/game/slus_900_00.toml" "$R/generated/game/"
cp "$SOURCE/scripts/halcyne_cli.py" "$R/scripts/"
ln -s "$BUILD/halcyne-boot-exe" "$R/build/halcyne-boot-exe"
ln -s "$BUILD/tools/recompiler/halcyne-recompiler" "$R/build/tools/recompiler/halcyne-recompiler"

# The set-up window at 1100 x 880: its "Generate & rebuild..." button.
generate="click:373,832"
(cd "$A" && exec env HOME="$WORK/home" XDG_DATA_HOME="$WORK/data" OSTREVAN_RECOMP_PROJECT_ROOT="$R" \
    OSTREVAN_RECOMP_FORCE_SETUP=1 LNG_SCRIPT="size:1100x880;wait:30;shot:$WORK/setup.png;$generate;wait:600;quit" \
    timeout "$(test_span 120)" ./halcyne --renderer opengl --disc "$CUE" >"$WORK/setup.out" 2>"$WORK/setup.err")
rc=$?
# The generate job ends the launcher for the rebuild; the rebuild helper it leaves fails at once
# (this project has no build files) and is waited for, so nothing outlives the test.
helper_done() { grep -q 'failed\|missing\|Traceback' "$R/build/recomp_deferred_rebuild.log" 2>/dev/null; }
[ -f "$R/build/recomp_deferred_rebuild.sh" ] && { wait_for 600 helper_done || fail "the rebuild helper never ended"; }
[ $rc -eq 0 ] || fail "set-up run ended with $rc: $(tail -5 "$WORK/setup.err")"
grep -q '^halcyne: relaunch after generate/rebuild' "$WORK/setup.out" ||
    fail "the generate job did not run (see $WORK/setup.png): $(grep -v '^\[' "$WORK/setup.err" | tail -5)"
table=$R/build/osrv_digests.txt
[ -f "$table" ] || fail "no digest table: $(grep 'osrv-digests' "$WORK/setup.err" | tail -3)"
grep -q "^osrv-digests: wrote [1-9][0-9]* rows to $table" "$WORK/setup.err" || fail "the writer's line is missing"
grep -q '^DrawOTag 0x80018B48 112 0x[0-9A-F]\{8\}$' "$table" || fail "no DrawOTag row: $(cat "$table")"
grep -q "^osrv-digests: left out [1-9][0-9]* guarded ranges the disc's boot executable does not hold (PSX_DIGEST_TABLE_DETAILS=1 names each)\$" \
    "$WORK/setup.err" || fail "the overlay roles left out were not reported"
[ "$(grep -c '^osrv-digests: left out' "$WORK/setup.err")" = 1 ] || fail "more than one line of ranges left out"

# The program with the table beside it: the VR plugin takes it and says nothing of a missing one.
cp "$table" "$A/"
(cd "$A" && exec env HOME="$WORK/home" XDG_DATA_HOME="$WORK/data" PSX_NO_LAUNCHER=1 PSX_RENDER_THREAD=0 \
    OSRV_VR_STEREO_PROOF=1 ./halcyne --renderer opengl --disc "$CUE" --mod-feature osrv.feature.vr/vr=on \
    >"$WORK/run.out" 2>"$WORK/run.err") &
pid=$!
active() { grep -q '^osrv-vr-diag: active bindings=20 ' "$WORK/run.out"; }
wait_for 900 active || { close_run $pid; fail "the VR plugin never activated: $(tail -5 "$WORK/run.err")"; }
close_run $pid
grep -q 'no digest table' "$WORK/run.out" && fail "the table was refused: $(grep 'no digest table' "$WORK/run.out")"
remove_work "$WORK"
echo "PASS"
