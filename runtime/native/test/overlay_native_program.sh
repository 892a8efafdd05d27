#!/bin/bash
# Overlays compiled while the program runs: a headless run of a disc whose program loads an
# overlay and then calls it many times a frame, with the overlay cache on and the overlay
# toolchain beside the program. Autocapture captures the busy overlay, the compile command builds
# a shard module of it, and once the module is published the calls run natively with the same
# results. A second run loads the module from the cache and runs the overlay natively from its
# first calls.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

# The overlay: v0 = a0 + 3, then return; one sector.
printf '\x03\x00\x82\x24\x08\x00\xe0\x03\x00\x00\x00\x00\x00\x00\x00\x00' >"$WORK/disc_root/DATA.BIN"
head -c 2032 /dev/zero >>"$WORK/disc_root/DATA.BIN"
"$MKDISC" "$WORK/disc_root" "$WORK/game.cue" >/dev/null || fail "halcyne-mkdisc failed"

A=$WORK/app
new_app "$A"
ln -s "$(dirname "$HALCYNE")/overlay_toolchain" "$A/overlay_toolchain"
guest_game_toml "$A" OVERLAY_REPEAT "overlay_cache = true"

# Starts a run; its output in run<N>.out and run<N>.err.
start_run() {
    (cd "$A" && exec env --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT XDG_DATA_HOME="$A/data" \
        PSX_RUNTIME_PERF_DIAG=1 PSX_RUNTIME_PERF_DIAG_MS=250 ./halcyne --headless --disc "$CUE" >"run$1.out" 2>"run$1.err") &
    RUN_PID=$!
}
native_calls() { grep -Eq 'overlay native=\+[1-9]' "$A/run$1.out"; }
end_run() {
    kill -TERM $RUN_PID
    wait_for 900 eval "! kill -0 $RUN_PID 2>/dev/null" || { close_run $RUN_PID; fail "the program did not end"; }
    wait $RUN_PID
}

start_run 1
wait_for 1200 native_calls 1 || {
    close_run $RUN_PID
    fail "no native calls in the first run: $(grep -i 'overlay\|autocompile' "$A/run1.out" | tail -8) $(tail -5 "$A/run1.err")"
}
end_run
grep -q '^halcyne: overlay autocompile enabled (gcc)' "$A/run1.out" || fail "autocompile was not enabled"
grep -q '^tty: frame [0-9]* 1770$' "$A/run1.err" || fail "the overlay's result: $(grep '^tty: frame' "$A/run1.err" | tail -3)"
[ -n "$(find "$A/cache" -path '*/gcc/linux-x64/cg19_*/00100000_*.so')" ] || fail "no shard module in the cache"

# The second run finds the module in the cache: native calls from the first frames on.
start_run 2
some_frames() { [ "$(frames "$A/run2.err")" -ge 3 ]; }
wait_for 600 some_frames || { close_run $RUN_PID; fail "the second run printed no frames"; }
wait_for 300 native_calls 2 || { close_run $RUN_PID; fail "no native calls in the second run"; }
end_run
first=$(grep -m1 '^tty: frame ' "$A/run2.err")
[ "$first" = "tty: frame 0 1770" ] || fail "the second run's first frame: $first"
echo "overlay native program test: PASS"
