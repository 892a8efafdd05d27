#!/bin/bash
# A disc whose boot file cannot be read whole: its track file ends at the boot file's header
# sector. The BIOS reports the failed read as a disc error (system error D) and its boot goes
# on; the program must not start what it loaded but end the run as a boot error does: the
# bad-disc message on standard error (headless) and exit status 8.
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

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
    (cd "$A" && exec env --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT \
        PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 XDG_DATA_HOME="$A/data" timeout 170 ./halcyne --headless --disc "$cue" >"$name.out" 2>"$name.err")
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

echo "PASS: a boot file cut at its header ends the run with the disc error and status 8"
rm -rf "$WORK"
