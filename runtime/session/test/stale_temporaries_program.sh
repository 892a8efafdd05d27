#!/bin/bash
# Kill trials for the folders the program's durable writers write into: a run killed in the
# middle of a write leaves the writer's temporary (".NAME.tmp.XXXXXX", written before the next
# run starts) in the target's folder. The next start must remove it in every such folder: the
# mod store and its derived-disc cache, the debug output folder (the working folder), the
# overlay capture store with its history folders, the loader's data shards and the diagnostics
# folder. Freeze dumps go in the working folder, where a dump killed before its rename leaves a
# temporary too (earlier versions left "<dump>.json.tmp"). A file of another name, a whole dump
# and a temporary written after the start stay.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

A=$WORK/app
new_app "$A"
guest_game_toml "$A" STALE_TRIAL "overlay_cache = true" "overlay_capture_history = true"
sed -i 's|^\[game\]$|[game]\nid = "STALE_TRIAL"|' "$A/game.toml"
CWD=$WORK/working
mkdir -p "$CWD"

# The first run makes the folders and names the capture store.
start_run() {
    (cd "$CWD" && exec env --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT \
        --unset=PSX_OVERLAY_CAPTURES --unset=PSX_OVERLAY_CAPTURE_ROOT PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 XDG_DATA_HOME="$A/data" \
        timeout "$(test_span 170)" "$A/halcyne" --headless --disc "$CUE" >"$WORK/$1.out" 2>"$WORK/$1.err")
}
start_run first
STORE=$(sed -n 's/^halcyne: additive overlay capture store = \(.*\) (+ .d history)$/\1/p' "$WORK/first.out")
[ -n "$STORE" ] || fail "no capture store line: $(head -20 "$WORK/first.out")"
SHARDS=$A/cache/STALE_TRIAL/datashards
[ -d "$SHARDS" ] || fail "the first run made no data shard folder $SHARDS"
HISTORY=$(find "$A" "$CWD" -type d -name '*.d' | head -1)

DIAG=$A/data/halcyne/diagnostics
folders=("$A/mods" "$A/mods/cache" "$CWD" "$(dirname "$STORE")" "$STORE.d" "$SHARDS" "$DIAG")
[ -n "$HISTORY" ] && folders+=("$HISTORY")
# What a killed writer leaves: its temporary, an hour old.
for dir in "${folders[@]}"; do
    mkdir -p "$dir"
    printf 'half' >"$dir/.state.toml.tmp.Ab12Cd"
    touch -d '1 hour ago' "$dir/.state.toml.tmp.Ab12Cd"
    printf 'keep' >"$dir/state.toml.tmp.Ab12Cd"
    touch -d '1 hour ago' "$dir/state.toml.tmp.Ab12Cd"
done
# A freeze dump whose writer of an earlier version was killed before its rename (every dump has a
# name of its own, so no later writer comes back for it), beside a whole dump.
printf '{"backend":' >"$CWD/psx_freeze_dump_psx-runtime_1700000000_0.json.tmp"
printf '{}\n' >"$CWD/psx_freeze_dump_psx-runtime_1700000000_1.json"
touch -d '1 hour ago' "$CWD/psx_freeze_dump_psx-runtime_1700000000_0.json.tmp" \
    "$CWD/psx_freeze_dump_psx-runtime_1700000000_1.json"
# A write in flight when the run starts: newer than the start, it stays.
printf 'new' >"$A/mods/.fresh.tmp.Zz99Yy"
touch -d '1 hour' "$A/mods/.fresh.tmp.Zz99Yy"

start_run second
for dir in "${folders[@]}"; do
    [ -e "$dir/.state.toml.tmp.Ab12Cd" ] && fail "the temporary in $dir is still there after the next start"
    [ -e "$dir/state.toml.tmp.Ab12Cd" ] || fail "a file that is no temporary went from $dir"
done
[ -e "$A/mods/.fresh.tmp.Zz99Yy" ] || fail "a temporary newer than the start was removed"
[ -e "$CWD/psx_freeze_dump_psx-runtime_1700000000_0.json.tmp" ] &&
    fail "the killed freeze dump's temporary is still there after the next start"
[ -e "$CWD/psx_freeze_dump_psx-runtime_1700000000_1.json" ] || fail "a whole freeze dump went"
grep -q "^halcyne: removed 1 unfinished temporary file of $A/mods\$" "$WORK/second.err" ||
    fail "no line for the mod store's temporary: $(grep 'unfinished' "$WORK/second.err")"

echo "PASS: the next start removes the temporaries of killed writes in ${#folders[@]} folders"
remove_work "$WORK"
