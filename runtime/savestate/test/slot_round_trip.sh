#!/bin/bash
# The save slot round trip as a player makes it, in a window on the display this runs under: a
# disc made by the disc tool around a program that prints its frame counter and a RAM digest each
# frame; F7, S and Escape save slot 0 while it runs; a second start with PSX_LOAD_SLOT=0 must go on
# printing exactly the lines the first run printed after its save; another slot's files are pipes
# there, which the menu shows as a new slot without waiting at them. Every section of the slot file
# with bytes is compressed. Then four damaged slot files (a byte flipped in the first compressed
# section or in the short interrupt section, cut in half, another entry PC in the header) and a
# pipe in the slot file's place are each refused with their reason, the program boots as if none
# were there and the file stays as it was.
# The window is closed by SIGTERM, which SDL turns into the quit event a window close gives.
source "$(dirname "$0")/round_trip_common.sh"

SLOT_NAME=dazedude/state_${ENTRY}_slot00.pst

has() { grep -q "$2" "$1"; }
frames_after() {  # frame lines after the first line matching $2
    awk -v m="$2" 'seen && /^tty: frame / { print } index($0, m) { seen = 1 }' "$1"
}
at_least() { [ "$(frames_after "$1" "$2" | wc -l)" -ge "$3" ]; }
at_least_frames() { [ "$(frames "$1")" -ge "$2" ]; }

# ---- The first run: F7, S, Escape once it prints, then on for a while ----
A=$WORK/first
new_app "$A"
# The guest's own configuration in every run: the boot goes straight to the guest, past the
# shell's intro.
guest_game_toml "$A" "Frame digests"
# Slot 1's files are pipes, whose opening would wait for a writer: the menu reads neither.
mkdir -p "$A/dazedude"
for ext in pst thumb hdres; do mkfifo "$A/dazedude/state_${ENTRY}_slot01.$ext"; done
# env's options come before its first assignment: after one they would be taken as assignments.
(cd "$A" && exec env --unset=PSX_LOAD_SLOT --unset=PSX_HEADLESS PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 ./halcyne --disc "$CUE" \
    >run.out 2>run.err) &
pid=$!
wait_for 600 at_least_frames "$A/run.err" 20 || { close_run $pid; fail "the first run printed no frames: $(tail -5 "$A/run.err")"; }
win=$(timeout "$(test_span 20)" xdotool search --sync --onlyvisible --pid $pid | head -1)
[ -n "$win" ] || { close_run $pid; fail "no window"; }
xdotool windowfocus --sync "$win" 2>/dev/null
for key in F7 s Escape; do
    xdotool key --window "$win" $key
    sleep 0.3
done
wait_for 100 has "$A/run.err" '^savestate: SAVED slot 0 ' || { close_run $pid; fail "no save: $(grep savestate "$A/run.err")"; }
wait_for 300 at_least "$A/run.err" 'savestate: SAVED slot 0 ' 60 || { close_run $pid; fail "stopped after the save"; }
close_run $pid
rc=$?
[ $rc -eq 0 ] || fail "the first run exited $rc"

# Each frame's line reached the log once and whole, in order from frame 0.
awk '/^tty: frame / { if ($0 !~ /^tty: frame [0-9]+ digest [0-9a-f]+$/ || $3 != n) { print; exit 1 } ++n }' \
    "$A/run.err" || fail "a frame line broken, repeated or missing"
[ -f "$A/$SLOT_NAME" ] || fail "no slot file $SLOT_NAME"
GOOD=$WORK/good.pst
cp "$A/$SLOT_NAME" "$GOOD"
frames_after "$A/run.err" 'savestate: SAVED slot 0 ' >"$WORK/after_save.txt"

# ---- The second run loads the slot ----
B=$WORK/load
new_app "$B"
guest_game_toml "$B" "Frame digests"
mkdir -p "$B/dazedude"
cp "$GOOD" "$B/$SLOT_NAME"
(cd "$B" && exec env --unset=PSX_HEADLESS PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 PSX_LOAD_SLOT=0 ./halcyne --disc "$CUE" \
    >run.out 2>run.err) &
pid=$!
wait_for 600 at_least "$B/run.err" 'savestate: LOADED slot 0 ' 40 ||
    { close_run $pid; fail "no load: $(grep -i 'savestate\|slot' "$B/run.err" "$B/run.out")"; }
close_run $pid
rc=$?
[ $rc -eq 0 ] || fail "the loading run exited $rc"
frames_after "$B/run.err" 'savestate: LOADED slot 0 ' >"$WORK/after_load.txt"
n=$(wc -l <"$WORK/after_load.txt")
[ "$n" -le "$(wc -l <"$WORK/after_save.txt")" ] || n=$(wc -l <"$WORK/after_save.txt")
cmp <(head -n "$n" "$WORK/after_save.txt") <(head -n "$n" "$WORK/after_load.txt") >/dev/null ||
    fail "the lines after the load differ from those after the save:
$(diff <(head -n "$n" "$WORK/after_save.txt") <(head -n "$n" "$WORK/after_load.txt") | head -6)"

# ---- Damaged slot files ----
flip_byte() {  # file offset
    local b
    b=$(od -A n -t u1 -j "$2" -N 1 "$1" | tr -d ' ')
    printf "\\$(printf %03o $((b ^ 0xFF)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
# The first compressed section's payload: the sections follow the 36-byte header, each with a
# 16-byte header (id, compression, 64-bit length).
compressed_payload() {
    local at=36 size comp len
    size=$(stat -c %s "$1")
    while ((at + 16 <= size)); do
        comp=$(od -A n -t u4 -j $((at + 4)) -N 4 "$1" | tr -d ' ')
        len=$(od -A n -t u8 -j $((at + 8)) -N 8 "$1" | tr -d ' ')
        if [ "$comp" = 1 ] && ((len > 8)); then
            echo $((at + 16)) "$len"
            return 0
        fi
        at=$((at + 16 + len))
    done
    return 1
}
# The payload of the section with id $2; fails when a section with bytes is stored, since then
# nothing checks those bytes.
section_payload() {
    local at=36 size id comp len found=
    size=$(stat -c %s "$1")
    while ((at + 16 <= size)); do
        id=$(od -A n -t u4 -j "$at" -N 4 "$1" | tr -d ' ')
        comp=$(od -A n -t u4 -j $((at + 4)) -N 4 "$1" | tr -d ' ')
        len=$(od -A n -t u8 -j $((at + 8)) -N 8 "$1" | tr -d ' ')
        [ "$comp" = 1 ] || [ "$len" = 0 ] || { echo "section $id stored"; return 1; }
        [ "$id" = "$2" ] && found="$((at + 16)) $len"
        at=$((at + 16 + len))
    done
    [ -n "$found" ] && echo "$found"
}
read -r payload len < <(compressed_payload "$GOOD") || fail "no compressed section in the slot file"
cp "$GOOD" "$WORK/flipped.pst"
flip_byte "$WORK/flipped.pst" $((payload + len / 2))
# The interrupt registers: 12 bytes, once stored and loaded with a flipped byte as if whole.
short=$(section_payload "$GOOD" 4) || fail "the slot file: $short"
read -r payload len <<<"$short"
cp "$GOOD" "$WORK/short.pst"
flip_byte "$WORK/short.pst" $((payload + len / 2))
head -c $(($(stat -c %s "$GOOD") / 2)) "$GOOD" >"$WORK/half.pst"
cp "$GOOD" "$WORK/entry.pst"
BAD=$(printf %08X $((0x$ENTRY + 4)))  # another entry
printf "\\x${BAD:6:2}\\x${BAD:4:2}\\x${BAD:2:2}\\x${BAD:0:2}" | dd of="$WORK/entry.pst" bs=1 seek=12 conv=notrunc status=none

reasons=(
    "flipped|^boot_state: reject .* compressed section does not inflate to its length"
    "short|^boot_state: reject .* compressed section does not inflate to its length"
    "half|^boot_state: reject .* section payload outside the container"
    "entry|^boot_state: reject .* entry=${BAD}(want ${ENTRY})"
    "pipe|^boot_state: reject .* not a regular file .*${SLOT_NAME}\$"
)
pids=()
for r in "${reasons[@]}"; do
    k=${r%%|*}
    D=$WORK/refuse_$k
    new_app "$D"
    guest_game_toml "$D" "Frame digests"
    mkdir -p "$D/dazedude"
    if [ "$k" = pipe ]; then mkfifo "$D/$SLOT_NAME"; else cp "$WORK/$k.pst" "$D/$SLOT_NAME"; fi
    # The refusal is the loader's alone: these run without a window, side by side.
    (cd "$D" && exec env PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 PSX_LOAD_SLOT=0 ./halcyne --headless --disc "$CUE" \
        >run.out 2>run.err) &
    pids+=($!)
done
for ((i = 0; i < ${#reasons[@]}; ++i)); do
    k=${reasons[i]%%|*}
    D=$WORK/refuse_$k
    wait_for 600 at_least_frames "$D/run.err" 20 || { close_run "${pids[i]}"; fail "$k: no frames after the refusal"; }
    close_run "${pids[i]}"
done
for r in "${reasons[@]}"; do
    k=${r%%|*}
    D=$WORK/refuse_$k
    grep -q "${r#*|}" "$D/run.err" || fail "$k: no reason line: $(grep -i 'boot_state\|savestate' "$D/run.err")"
    grep -q "^savestate: LOAD FAILED slot 0 " "$D/run.err" || fail "$k: the load was not refused"
    grep -q "^savestate: LOADED" "$D/run.err" && fail "$k: loaded"
    # From boot: the first frames are the first run's first frames.
    cmp <(grep '^tty: frame ' "$D/run.err" | head -n 20) <(grep '^tty: frame ' "$A/run.err" | head -n 20) >/dev/null ||
        fail "$k: did not start from boot"
    if [ "$k" = pipe ]; then
        [ -p "$D/$SLOT_NAME" ] || fail "$k: the pipe went"
    else
        cmp "$WORK/$k.pst" "$D/$SLOT_NAME" >/dev/null || fail "$k: the slot file changed"
    fi
done
echo "round trip: $(wc -l <"$WORK/after_load.txt") lines after the load match; four damaged files and a pipe refused"
