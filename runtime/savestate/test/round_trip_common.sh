# Sourced by the windowed round trips: their arguments (halcyne, BIOS image, halcyne-mkdisc, guest
# executable, work folder), the disc made around the guest ($CUE), copies of the program with its
# BIOS, and waiting for and closing a run.
set -u
HALCYNE=$1 BIOS=$2 MKDISC=$3 GUEST=$4 WORK=$5

source "$(dirname "${BASH_SOURCE[0]}")/../../../cmake/program_test_lib.sh"

rm -rf "$WORK"
mkdir -p "$WORK/disc_root" || fail "no work folder"
cp "$GUEST" "$WORK/disc_root/GAME.EXE"
printf 'BOOT = cdrom:\\GAME.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n' >"$WORK/disc_root/SYSTEM.CNF"
"$MKDISC" "$WORK/disc_root" "$WORK/game.cue" >/dev/null || fail "halcyne-mkdisc failed"
CUE=$WORK/game.cue

# A copy of the program with its BIOS and the game's configuration, as the build installs them
# (the configuration comes from the sources: the copy beside the built program is a launcher's to
# edit); its slot files go beside it, named by the entry they are bound to: the disc's boot
# executable's (the game's configuration is another program's).
GAME_TOML=$(dirname "${BASH_SOURCE[0]}")/../../../generated/game/game.toml
ENTRY=$(od -An -tx4 -j16 -N4 "$GUEST" | tr -d ' ' | tr a-f A-F)
new_app() {
    mkdir -p "$1/bios"
    cp "$HALCYNE" "$1/halcyne"
    cp "$BIOS" "$1/bios/dazedude.bin"
    if [ -f "$GAME_TOML" ]; then cp "$GAME_TOML" "$1/game.toml"; fi
}
# Writes the game.toml of app folder $1 for the guest program under the name $2, its entry, load
# address and text size read from the executable's header; the further arguments are lines of its
# [runtime] table.
guest_game_toml() {
    local app="$1" name="$2"
    shift 2
    local entry load size
    entry=$(od -An -tx4 -j16 -N4 "$GUEST" | tr -d ' ')
    load=$(od -An -tx4 -j24 -N4 "$GUEST" | tr -d ' ')
    size=$(od -An -tx4 -j28 -N4 "$GUEST" | tr -d ' ')
    {
        printf '[game]\nname = "%s"\nexe = "GAME.EXE"\nload_address = "0x%s"\nentry_pc = "0x%s"\n' \
            "$name" "$load" "$entry"
        printf 'text_size = "0x%s"\nstack_base = "0x801FFF00"\n\n[recompiler]\nseeds = "none.toml"\n\n' "$size"
        printf '[runtime]\n'
        printf '%s\n' "$@"
    } >"$app/game.toml"
}
# The frame lines printed so far in a run's log.
frames() { grep -c '^tty: frame ' "$1" 2>/dev/null; }
