#!/bin/bash
# Overlay capture in the running program: a headless run of a disc whose program loads an
# overlay by CD-ROM DMA, runs it, loads it again over itself and runs it again, with the overlay
# cache on in its game.toml. The second load first preserves the executed overlay; ending the run
# writes the capture document: the overlay's window with the words the interpreter executed. A
# second run appends to the history.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

# The overlay: v0 = 0x11111111, then return; one sector.
printf '\x11\x11\x02\x3c\x08\x00\xe0\x03\x11\x11\x42\x34\x00\x00\x00\x00' >"$WORK/disc_root/DATA.BIN"
head -c 2032 /dev/zero >>"$WORK/disc_root/DATA.BIN"
"$MKDISC" "$WORK/disc_root" "$WORK/game.cue" >/dev/null || fail "halcyne-mkdisc failed"

A=$WORK/app
new_app "$A"
guest_game_toml "$A" OVERLAY_LOAD "overlay_cache = true" "overlay_capture_history = true"

run_once() {
    # The second run must not count the first run's frames before its own output replaces them.
    rm -f "$A/run.out" "$A/run.err"
    (cd "$A" && exec env --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT XDG_DATA_HOME="$A/data" \
        ./halcyne --headless --disc "$CUE" >run.out 2>run.err) &
    local pid=$!
    some_frames() { [ "$(frames "$A/run.err")" -ge 3 ]; }
    wait_for 600 some_frames || { close_run $pid; fail "the program printed no frames: $(tail -5 "$A/run.err")"; }
    # Its end writes the capture document and drains the preserve writer, each file synced to disk:
    # on a busy disk that takes longer than a plain close waits.
    kill -TERM $pid
    wait_for 900 eval "! kill -0 $pid 2>/dev/null" || { close_run $pid; fail "the program did not end"; }
    wait $pid
    grep -q '^tty: overlay 1 returned 11111111$' "$A/run.err" || fail "overlay 1 did not run: $(head -20 "$A/run.err")"
    grep -q '^tty: overlay 2 returned 11111111$' "$A/run.err" || fail "the overlay loaded again did not run"
}

run_once
STORE=$(sed -n 's/^halcyne: additive overlay capture store = \(.*\) (+ .d history)$/\1/p' "$A/run.out")
[ -n "$STORE" ] || fail "no capture store line: $(head -20 "$A/run.out")"
[ -s "$STORE" ] || fail "no capture document at $STORE"
grep -q '"schema": "halcyne overlay capture v3"' "$STORE" || fail "not a capture document"
grep -q '"load_addr": "0x80100000"' "$STORE" || fail "no window of the overlay: $(head -c 400 "$STORE")"
grep -q '"executed_pcs": \["0x80100000", "0x80100004", "0x80100008"\]' "$STORE" || fail "the overlay's executed words"
grep -q '"dispatch_entry_segments": {"kuseg": \[' "$STORE" || fail "no entry lists"
HISTORY=$(dirname "$STORE")/overlay_captures.addendum.jsonl
# The second load over the executed overlay preserved it first.
grep -q '"reason":"preserve-outgoing"' "$HISTORY" || fail "nothing preserved before the second load"
grep -q '"captures":\[{"schema":"halcyne overlay capture v3","load_addr":"0x80100000"' "$HISTORY" ||
    fail "the preserved window of the overlay"
first=$(wc -l <"$HISTORY")

run_once
[ "$(wc -l <"$HISTORY")" -gt "$first" ] || fail "the second run appended nothing to the history"
grep -q '"schema":"halcyne overlay capture addendum v1","game":"UNKNOWN"' "$HISTORY" || fail "history record"
echo "overlay capture program test: PASS"
