#!/bin/bash
# A package's patch of the boot executable on a disc without a game configuration: it is written
# at the entry of the program the disc boots, as with one; on a disc whose boot executable cannot
# be read, the run says why the patch cannot apply. The program runs from a folder of the test's
# own temporary folder: one in the build tree would find the game.toml beside the built program.
# Arguments: halcyne, the BIOS image, halcyne-mkdisc, the guest (mod_patch_print), a work folder
# (unused: see above).
set -u
HALCYNE=$1 BIOS=$2 MKDISC=$3 GUEST=$4
source "$(dirname "$0")/../../cmake/program_test_lib.sh"
W=${TMPDIR:?the test runs under with_own_tmpdir.sh}/mod_entry
rm -rf "$W"
A=$W/app
mkdir -p "$W/disc_root" "$W/bare_root" "$A/bios" "$A/mods/installed/any/1.0.0" || fail "no work folder"
cp "$HALCYNE" "$A/halcyne"
cp "$BIOS" "$A/bios/dazedude.bin"
cp "$GUEST" "$W/disc_root/GAME.EXE"
cp "$GUEST" "$W/bare_root/GAME.EXE"
printf 'BOOT = cdrom:\\GAME.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n' >"$W/disc_root/SYSTEM.CNF"
# A SYSTEM.CNF naming a file the disc does not hold.
printf 'BOOT = cdrom:\\NONE.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n' >"$W/bare_root/SYSTEM.CNF"
"$MKDISC" "$W/disc_root" "$W/game.cue" >/dev/null || fail "halcyne-mkdisc failed"
"$MKDISC" "$W/bare_root" "$W/bare.cue" >/dev/null || fail "halcyne-mkdisc failed on the bare disc"

# The word the guest prints, in RAM: the header's load address + its file offset - 2048.
load=$(od -An -tx4 -j24 -N4 "$GUEST" | tr -d ' ')
offset=$(grep -obUaP '\x11\x11\x11\x11' "$GUEST" | head -1 | cut -d: -f1)
[ -n "$offset" ] || fail "the guest holds no 11111111 word"
address=$((0x$load + offset - 2048))
{
    printf 'format_version = 13\nid = "any"\nversion = "1.0.0"\nname = "Any"\n'
    printf '[[target]]\ngame_id = "*"\n'
    printf '[[feature]]\nid = "f"\nname = "F"\ndefault_enabled = true\n'
    printf '[[patch]]\nfeature = "f"\ntarget = "main_exe"\naddress = %d\nexpected = "11111111"\nreplace = "33333333"\n' \
        "$address"
} >"$A/mods/installed/any/1.0.0/manifest.toml"

run() {  # name, disc
    (cd "$W" && exec env -u PSX_HEADLESS -u PSX_LOAD_SLOT PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 XDG_DATA_HOME="$W/data" \
        timeout -s KILL "$(test_span 100)" "$A/halcyne" --headless --disc "$2" >"$1.out" 2>"$1.err")
}
run plain "$W/game.cue"
grep -q '^halcyne: loaded game config' "$W/plain.out" && fail "a game configuration was found: $(grep 'game config' "$W/plain.out")"
grep -q '^halcyne: applied mod plan [0-9a-f]*$' "$W/plain.out" ||
    fail "without a configuration the plan was not applied: $(grep -i 'mod' "$W/plain.out" "$W/plain.err" | tail -5)"
grep -q 'mod words 33333333 ' "$W/plain.err" || fail "the guest did not see the patched word: $(grep 'mod words' "$W/plain.err")"

run bare "$W/bare.cue"
grep -q "^halcyne: mod plan [0-9a-f]*: 1 boot-executable patch(es) not applied: the disc's boot executable is unknown" \
    "$W/bare.err" || fail "the bare disc does not say why the patch cannot apply: $(grep -v '^tty' "$W/bare.err" | tail -5)"

echo "PASS: a boot-executable patch applies without a configuration and says why where it cannot"
rm -rf "$W"
