#!/bin/bash
# The launcher's start in the running program, for its dormant netplay parts: the flag sheet
# beside the program is loaded (its absence logged), and the moderation list is read from the
# program's own folder, never from the per-user data folder, and not rewritten by a start.
# Arguments: halcyne, the BIOS image, halcyne-mkdisc, a guest executable, a work folder.
source "$(dirname "$0")/../../runtime/savestate/test/round_trip_common.sh"

A=$WORK/app
DATA=$WORK/data
new_app "$A"
mkdir -p "$DATA/halcyne"
printf '[blocked]\nacc1 = Eve\n\n[ignored]\nacc2 = Bob\n' >"$A/moderation.ini"
cp "$A/moderation.ini" "$WORK/moderation.before"
printf '[blocked]\nstray = Not this one\n' >"$DATA/halcyne/moderation.ini"

# start NAME: the launcher for a few frames, then its script quits.
start() {
    (cd "$A" && exec env --unset=PSX_NO_LAUNCHER --unset=PSX_HEADLESS LNG_TEST_HIDDEN=1 LNG_SCRIPT="wait:5;quit" \
        XDG_DATA_HOME="$DATA" timeout "$(test_span 120)" ./halcyne >"$WORK/$1.out" 2>"$WORK/$1.err")
    local rc=$?
    [ $rc -eq 0 ] || fail "$1: the launcher ended with $rc: $(grep -v '^ALSA' "$WORK/$1.err" | tail -5)"
    cat "$WORK/$1.out" "$WORK/$1.err" >"$WORK/$1.log"
}

start bare
grep -qxF '[rui] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider' "$WORK/bare.log" ||
    fail "no word of the missing flag sheet: $(grep rui "$WORK/bare.log" | head -5)"
grep -qxF '[rui] color emoji backend: none; flags: provider' "$WORK/bare.log" ||
    fail "the emoji backend line: $(grep 'emoji backend' "$WORK/bare.log")"
grep -qxE "halcyne: moderation list: 2 entries from $A/+moderation.ini" "$WORK/bare.log" ||
    fail "the list was not read from the program's folder: $(grep -i moderation "$WORK/bare.log")"
cmp -s "$A/moderation.ini" "$WORK/moderation.before" || fail "a start rewrote the moderation list"

# A flag sheet beside the program: 520 x 520, one flag (U, S) opaque.
mkdir -p "$A/assets/img"
python3 - "$A/assets/img/flags.png" <<'PY'
import struct, sys, zlib
w = h = 520
rows = []
for y in range(h):
    row = bytearray(w * 4)
    if 20 * 20 <= y < 21 * 20:  # row U
        for x in range(18 * 20, 19 * 20):  # column S
            row[4 * x:4 * x + 4] = b'\xb0\x20\x30\xff'
    rows.append(b'\x00' + bytes(row))
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress(b''.join(rows))) + chunk(b'IEND', b'')
open(sys.argv[1], 'wb').write(png)
PY
start sheet
grep -qF 'no flag sheet' "$WORK/sheet.log" && fail "the flag sheet beside the program was not loaded"
grep -qxF '[rui] color emoji backend: none; flags: bundled sheet' "$WORK/sheet.log" ||
    fail "the emoji backend line with a sheet: $(grep 'emoji backend' "$WORK/sheet.log")"

echo "PASS: the launcher loads the flag sheet and the moderation list beside the program"
rm -rf "$WORK"
