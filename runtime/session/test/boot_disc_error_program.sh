#!/bin/bash
# A disc whose boot file cannot be read whole: its track file ends at the boot file's header
# sector, and its volume says it ends there too (an image merely cut short is refused before it
# boots, below). The BIOS reports the failed read as a disc error (system error D) and its boot
# goes on; the program must not start what it loaded but end the run as a boot error does: the
# bad-disc message on standard error (headless) and exit status 8.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

# Writes the 32-bit number $2 into the primary volume descriptor's volume size of raw image $1
# (both byte orders), so the volume ends where the file does.
set_volume_sectors() {
    local bin=$1 n=$2 at=$((16 * 2352 + 24 + 80))
    local le be
    le=$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((n & 255)) $((n >> 8 & 255)) $((n >> 16 & 255)) $((n >> 24 & 255)))
    be=$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((n >> 24 & 255)) $((n >> 16 & 255)) $((n >> 8 & 255)) $((n & 255)))
    printf "$le$be" | dd of="$bin" bs=1 seek=$at conv=notrunc status=none || fail "cannot set the volume size"
}

# The boot file sorts after SYSTEM.CNF, so cutting the track at it leaves the configuration whole.
R=$WORK/cut_root
mkdir -p "$R"
cp "$GUEST" "$R/ZBOOT.EXE"
printf 'BOOT = cdrom:\\ZBOOT.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n' >"$R/SYSTEM.CNF"

A=$WORK/app
new_app "$A"

# case NAME SECTORS_KEPT_OF_THE_BOOT_FILE
run_case() {
    local name=$1 kept=$2 cue=$WORK/$1.cue bin=$WORK/$1.bin
    "$MKDISC" "$R" "$cue" >/dev/null || fail "$name: halcyne-mkdisc failed"
    local at
    at=$(grep -obUa 'PS-X EXE' "$bin" | head -1 | cut -d: -f1)
    [ -n "$at" ] || fail "$name: no boot file header on the disc"
    truncate -s $(((at / 2352 + kept) * 2352)) "$bin"
    set_volume_sectors "$bin" $((at / 2352 + kept))
    (cd "$A" && exec env --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT \
        PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 XDG_DATA_HOME="$A/data" timeout "$(test_span 170)" ./halcyne --headless --disc "$cue" >"$name.out" 2>"$name.err")
    local rc=$?
    [ $rc -eq 8 ] || fail "$name: exit status $rc, not 8: $(grep -v '^ALSA' "$A/$name.err" | tail -5)"
    grep -q '^tty: system error D, code ' "$A/$name.err" || fail "$name: the BIOS reported no disc error"
    grep -q "^Disc Could Not Be Booted: The console's BIOS could not boot the disc (system error D, code [0-9a-f]*)\. " \
        "$A/$name.err" || fail "$name: no bad-disc message: $(grep -v '^ALSA' "$A/$name.err" | tail -5)"
    grep -qx "$cue" "$A/$name.err" || fail "$name: the message does not name the disc"
    grep -q 'execution completed' "$A/$name.out" && fail "$name: the run went on into the loaded program"
    return 0
}
run_case header_cut 0

# An image cut short (its volume spans more than its file holds, or its file ends inside a
# sector) never boots, on every road without the launcher: refused with the launcher's size
# message and status 6.
# refused NAME BYTES_KEPT ARGUMENTS...
refused() {
    local name=$1 bytes=$2 cue=$WORK/$1.cue bin=$WORK/$1.bin
    shift 2
    "$MKDISC" "$R" "$cue" >/dev/null || fail "$name: halcyne-mkdisc failed"
    local whole
    whole=$(stat -c %s "$bin")
    truncate -s $((whole - bytes)) "$bin"
    (cd "$A" && exec env --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT --unset=PSX_NO_LAUNCHER \
        XDG_DATA_HOME="$A/data" timeout "$(test_span 170)" ./halcyne "$@" --disc "$cue" >"$name.out" 2>"$name.err")
    local rc=$?
    [ $rc -eq 6 ] || fail "$name: exit status $rc, not 6: $(grep -v '^ALSA' "$A/$name.err" | tail -5)"
    grep -q '^halcyne: .*: the image is cut short\.$' "$A/$name.err" ||
        fail "$name: no size message: $(grep -v '^ALSA' "$A/$name.err" | tail -5)"
    grep -q '^tty: ' "$A/$name.err" && fail "$name: the BIOS ran"
    return 0
}
refused headless_short 4704 --headless
refused no_launcher_short 4704 --headless --no-launcher
refused mid_sector 100 --headless --no-launcher
grep -q '^halcyne: Track 1 in ".*" holds [0-9]* sectors, but its file system spans [0-9]* sectors: the image is cut short\.$' \
    "$A/headless_short.err" || fail "the size message is not the launcher's: $(grep 'cut short' "$A/headless_short.err")"
grep -q 'ends inside a sector: the image is cut short\.$' "$A/mid_sector.err" || fail "no half-sector message"

# A disc that is no file (a device through a link, a pipe, a folder) is refused before the machine
# starts, at once: "Disc Image Not Found" and status 5. Nothing reads the device for ever, nor
# waits at the pipe for a writer (the time limit only ends a run that would).
# not_a_file NAME PATH KIND
not_a_file() {
    local name=$1 path=$2 kind=$3
    (cd "$A" && exec env --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT XDG_DATA_HOME="$A/data" \
        timeout "$(test_span 60)" ./halcyne --headless --disc "$path" >"$name.out" 2>"$name.err")
    local rc=$?
    [ $rc -eq 5 ] || fail "$name: exit status $rc, not 5: $(grep -v '^ALSA' "$A/$name.err" | tail -5)"
    grep -q "^Disc Image Not Found: \"$(basename "$path")\" is $kind, not a disc image: " "$A/$name.err" ||
        fail "$name: no refusal: $(grep -v '^ALSA' "$A/$name.err" | tail -5)"
    grep -q '^tty: ' "$A/$name.err" && fail "$name: the BIOS ran"
    return 0
}
mkdir -p "$WORK/no_files"
ln -s /dev/zero "$WORK/no_files/game.bin"
mkfifo "$WORK/no_files/game.iso"
not_a_file device "$WORK/no_files/game.bin" "a device"
not_a_file pipe "$WORK/no_files/game.iso" "a pipe"
not_a_file folder "$R" "a folder"
# A cue sheet that is no file: nothing waits at the pipe for a writer or reads the device before
# the check, with --disc or from game.toml (whose refused disc ends a headless start).
mkfifo "$WORK/no_files/pipe.cue"
ln -s /dev/zero "$WORK/no_files/zero.cue"
not_a_file pipe_cue "$WORK/no_files/pipe.cue" "a pipe"
not_a_file device_cue "$WORK/no_files/zero.cue" "a device"
G=$WORK/toml_app
new_app "$G"
sed -i "s|^\[game\]\$|[game]\ndisc = \"$WORK/no_files/pipe.cue\"|" "$G/game.toml"
grep -q '^disc = ' "$G/game.toml" || fail "no disc line in game.toml"
(cd "$G" && exec env --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT XDG_DATA_HOME="$G/data" \
    timeout 60 ./halcyne --headless >toml.out 2>toml.err)
rc=$?
[ $rc -eq 5 ] || fail "game.toml's pipe: exit status $rc, not 5: $(grep -v '^ALSA' "$G/toml.err" | tail -5)"
grep -q '^Disc Image Not Found: "pipe.cue" is a pipe, not a disc image: ' "$G/toml.err" ||
    fail "game.toml's pipe: no refusal: $(grep -v '^ALSA' "$G/toml.err" | tail -5)"

# An image beside which lie a pipe and a link to a device named as cue sheets boots at once: the
# search for the sheet that names it reads neither, and memory stays small (the run has 2 GiB).
B=$WORK/beside
mkdir -p "$B"
"$MKDISC" "$R" "$WORK/whole.cue" >/dev/null || fail "beside: halcyne-mkdisc failed"
mv "$WORK/whole.bin" "$B/whole.bin"
mkfifo "$B/other.cue"
ln -s /dev/zero "$B/zero.cue"
(cd "$A" && ulimit -v 2097152 && exec env --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT XDG_DATA_HOME="$A/data" \
    PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 timeout 60 ./halcyne --headless --disc "$B/whole.bin" >beside.out 2>beside.err)
rc=$?
[ $rc -eq 0 ] || fail "beside: exit status $rc, not 0: $(grep -v '^ALSA' "$A/beside.err" | tail -5)"
grep -q 'execution completed' "$A/beside.out" || fail "beside: the disc did not run to its end"

echo "PASS: a boot file cut at its header ends the run with the disc error and status 8; cut images, devices, pipes, folders and cue sheets that are none are refused; an image beside such sheets boots"
remove_work "$WORK"
