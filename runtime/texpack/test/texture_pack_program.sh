#!/bin/bash
# A texture pack in the program as a new user meets it, on a disc made by the disc tool around a
# program that uploads a 16 x 16 texture of 4 bits every frame and draws it over the whole screen:
# with the bundled HD textures feature on and dumping on, the software renderer's run leaves the
# texture's dump in the pack folder the feature made; a magenta image named as that dump, put into
# the pack's replacements, turns the OpenGL window's picture magenta; without it the picture is
# the game's own green. The same picture comes from a hash-named pack in that folder: its
# "Hashes.ini" and a magenta image named after the CRC-32s of the texture's and palette's words;
# and a state saved in slot 0 after the guest stopped uploading shows it again as soon as it is
# loaded (the slot's residency file carries the pack's tracking).
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

BUNDLED=$(dirname "$HALCYNE")/mods/bundled
FEATURE=psx.enhancement.hd-textures/hd-textures
# 32 x 32 pixels of magenta, RGB.
MAGENTA_PNG=iVBORw0KGgoAAAANSUhEUgAAACAAAAAgCAIAAAD8GO2jAAAAJ0lEQVR42u3NMQkAAAwDsPo33anoMQjkT5pORSAQCAQCgUAgEHwJDmDu+Gr4yaoqAAAAAElFTkSuQmCC

at_least_frames() { [ "$(frames "$1")" -ge "$2" ]; }
RUN_ENV=()  # the environment of the next run

# run NAME FRAMES ARGS...: one program folder (its pack folder carried over from the previous
# run), run until it printed FRAMES frames; with a window (no --headless) its pixels go to
# $WORK/NAME/shot.rgb and its width to shot.width.
A=$WORK/app
new_app "$A"
# The guest's own configuration, as a game's is beside the program: its boot goes straight to the
# guest (the boot shell's intro would be drawn in every windowed run).
guest_game_toml "$A" "Textured quad"
mkdir -p "$A/mods"
cp -r "$BUNDLED" "$A/mods/bundled"
run() {
    local name=$1 count=$2
    shift 2
    mkdir -p "$WORK/$name"
    # env's options come before its first assignment: after one they would be taken as assignments.
    (cd "$A" && exec env --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT --unset=PSX_RENDER_THREAD \
        PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 XDG_DATA_HOME="$A/data" "${RUN_ENV[@]}" ./halcyne --disc "$CUE" \
        --mod-feature "$FEATURE=on" "$@" \
        >"$WORK/$name/run.out" 2>"$WORK/$name/run.err") &
    local pid=$!
    wait_for 900 at_least_frames "$WORK/$name/run.err" "$count" ||
        { close_run $pid; fail "$name printed no frames: $(tail -5 "$WORK/$name/run.err")"; }
    if [[ " $* " != *" --headless "* ]]; then
        local win
        win=$(timeout "$(test_span 20)" xdotool search --sync --onlyvisible --pid $pid | head -1)
        [ -n "$win" ] || { close_run $pid; fail "$name: no window"; }
        xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p' >"$WORK/$name/shot.width"
        import -window "$win" -depth 8 "rgb:$WORK/$name/shot.rgb" || { close_run $pid; fail "$name: no screenshot"; }
    fi
    close_run $pid
    local rc=$?
    [ $rc -eq 0 ] || [ $rc -eq 143 ] || fail "$name exited $rc: $(grep -v ALSA "$WORK/$name/run.err" | tail -3)"
}
# The pack folder the feature's run reported.
pack_of() { sed -n 's/^halcyne: HD textures: \(.*\) (replacements .*/\1/p' "$WORK/$1/run.out" | head -1; }
# The share (percent) of the window's pixels that are magenta: red and blue high, green low.
magenta_share() {
    od -An -v -tu1 -w3 "$WORK/$1/shot.rgb" |
        awk '{ ++n; if ($1 > 200 && $2 < 60 && $3 > 200) ++m } END { print n ? int(100 * m / n) : 0 }'
}
# The share of the game's own greens.
green_share() {
    od -An -v -tu1 -w3 "$WORK/$1/shot.rgb" |
        awk '{ ++n; if ($2 > 60 && $1 < 60 && $3 < 60) ++m } END { print n ? int(100 * m / n) : 0 }'
}

# Dumping on, replacing off, software renderer: the dump appears within the run (its draws
# retire the texture each frame as the next upload replaces it).
run dump 120 --headless --mod-option "$FEATURE/dump=true" --mod-option "$FEATURE/replacements=false"
PACK=$(pack_of dump)
[ -n "$PACK" ] && [ -d "$PACK/replacements" ] || fail "no pack folder: $(grep 'HD textures' "$WORK/dump/run.out" "$WORK/dump/run.err")"
wait_for 50 eval 'ls "$PACK"/dumps/*.png >/dev/null 2>&1' || fail "no dump in $PACK/dumps"
DUMPS=("$PACK"/dumps/*.png)
[ ${#DUMPS[@]} -eq 1 ] || fail "expected one dump: ${DUMPS[*]}"
NAME=$(basename "${DUMPS[0]}")
[[ $NAME == texupload-P4-*-4x16-0-0-16x16-* ]] || fail "the dump's name: $NAME"

# The game's own picture in the OpenGL window, with the feature on and an empty pack.
run plain 60
[ "$(magenta_share plain)" -eq 0 ] && [ "$(green_share plain)" -ge 50 ] || fail "not the game's picture without a replacement"

# The replacement named after the dump.
base64 -d <<<"$MAGENTA_PNG" >"$PACK/replacements/$NAME"
run replaced 60
grep -q "^halcyne: texture pack '$PACK': 1 replacements" "$WORK/replaced/run.out" ||
    fail "the pack did not take the image: $(grep 'texture pack' "$WORK/replaced/run.out" "$WORK/replaced/run.err")"
share=$(magenta_share replaced)
[ "$share" -ge 50 ] || fail "the picture is not magenta with the replacement ($share% of pixels)"
# The same with the render thread drawing.
RUN_ENV=(PSX_RENDER_THREAD=1)
run replaced_rt 60
RUN_ENV=()
grep -q 'render thread on' "$WORK/replaced_rt/run.out" "$WORK/replaced_rt/run.err" || fail "no render thread"
[ "$(magenta_share replaced_rt)" -ge 50 ] || fail "not magenta with the render thread drawing"

# The CRC-32 of the little-endian 16-bit words given (gzip's trailer carries it).
crc_of_words() {
    local w bytes=""
    for w in "$@"; do bytes+=$(printf '\\x%02x\\x%02x' $((w & 255)) $((w >> 8))); done
    printf "$bytes" | gzip -c | tail -c8 | od -An -tx4 -N4 | tr -d ' '
}
# The guest's texture: texel (u, v) is 1 + (u + v) % 15, four to a word, the first in the low bits.
words=()
for ((v = 0; v < 16; ++v)); do
    for ((w = 0; w < 4; ++w)); do
        word=0
        for ((t = 0; t < 4; ++t)); do word=$((word | (1 + (w * 4 + t + v) % 15) << (4 * t))); done
        words+=("$word")
    done
done
palette=(0)
for ((k = 1; k < 16; ++k)); do palette+=($((4 | (8 + k) << 5 | 4 << 10))); done
HASHED=$(crc_of_words "${words[@]}")-$(crc_of_words "${palette[@]}").png
rm "$PACK/replacements/$NAME"
: >"$PACK/Hashes.ini"
base64 -d <<<"$MAGENTA_PNG" >"$PACK/$HASHED"
run hashed 60
grep -q "^halcyne: texture pack '$PACK': 1 replacements" "$WORK/hashed/run.out" ||
    fail "the hash-named pack did not take $HASHED: $(grep 'texture pack' "$WORK/hashed/run.out" "$WORK/hashed/run.err")"
hashed_share=$(magenta_share hashed)
[ "$hashed_share" -ge 50 ] || fail "the picture is not magenta with $HASHED ($hashed_share% of pixels)"

# Save slot 0 once the uploads are over (F7, S, Escape), then load it in a new run.
has() { grep -q "$2" "$1"; }
frames_after() { awk -v m="$2" 'seen && /^tty: frame / { ++n } index($0, m) { seen = 1 } END { print n + 0 }' "$1"; }
after_at_least() { [ "$(frames_after "$1" "$2")" -ge "$3" ]; }
slot_run() {
    local name=$1
    shift
    mkdir -p "$WORK/$name"
    (cd "$A" && exec env --unset=PSX_HEADLESS "$@" PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 XDG_DATA_HOME="$A/data" \
        ./halcyne --disc "$CUE" --mod-feature "$FEATURE=on" >"$WORK/$name/run.out" 2>"$WORK/$name/run.err") &
    SLOT_PID=$!
    wait_for 900 at_least_frames "$WORK/$name/run.err" 1 || { close_run $SLOT_PID; fail "$name printed no frames"; }
    SLOT_WIN=$(timeout "$(test_span 20)" xdotool search --sync --onlyvisible --pid $SLOT_PID | head -1)
    [ -n "$SLOT_WIN" ] || { close_run $SLOT_PID; fail "$name: no window"; }
}
slot_run save --unset=PSX_LOAD_SLOT
wait_for 900 at_least_frames "$WORK/save/run.err" 150 || { close_run $SLOT_PID; fail "the saving run stopped"; }
# F7, S, Escape save slot 0; on a loaded machine a key can come before the menu is up, so the
# sequence is made again while no save is seen.
for attempt in 1 2 3; do
    xdotool windowfocus --sync "$SLOT_WIN" 2>/dev/null
    for key in F7 s Escape; do
        xdotool key --window "$SLOT_WIN" $key
        sleep 0.5
    done
    wait_span 100 has "$WORK/save/run.err" '^savestate: SAVED slot 0 ' && break
done
# The last one may still be on its way.
wait_for 100 has "$WORK/save/run.err" '^savestate: SAVED slot 0 ' ||
    { close_run $SLOT_PID; fail "no save: $(grep savestate "$WORK/save/run.err")"; }
close_run $SLOT_PID
ls "$A"/dazedude/*slot00*.hdres >/dev/null 2>&1 || fail "no residency file beside the slot: $(ls "$A"/dazedude)"
# load NAME: a run that loads slot 0, its window taken well after the load.
load() {
    slot_run "$1" PSX_LOAD_SLOT=0
    wait_for 600 after_at_least "$WORK/$1/run.err" 'savestate: LOADED slot 0 ' 120 ||
        { close_run $SLOT_PID; fail "no load: $(grep -i 'savestate' "$WORK/$1/run.err")"; }
    import -window "$SLOT_WIN" -depth 8 "rgb:$WORK/$1/shot.rgb" || { close_run $SLOT_PID; fail "$1: no screenshot"; }
    close_run $SLOT_PID
}
load loaded
! grep -q 'HD texture residency not restored' "$WORK/loaded/run.err" || fail "the residency was refused"
loaded_share=$(magenta_share loaded)
[ "$loaded_share" -ge 50 ] || fail "not magenta after the slot load ($loaded_share% of pixels)"
# Without the residency file the loaded state shows the game's texture: nothing uploads it again.
rm "$A"/dazedude/*slot00*.hdres
load no_residency
[ "$(magenta_share no_residency)" -eq 0 ] && [ "$(green_share no_residency)" -ge 50 ] ||
    fail "not the game's picture after a slot load without its residency file"
echo "PASS: dumped $NAME; the replacement named after it draws magenta over $share% of the window, $HASHED over" \
    "$hashed_share%, and $loaded_share% right after a slot load"
remove_work "$WORK"
