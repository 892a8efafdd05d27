#!/bin/bash
# The launcher as a player meets it with a bad --disc, driven by LNG_SCRIPT in the display this
# runs under: a cue sheet of garbage, one naming a track file that is not there, and a folder are
# each said with the text the road without the launcher writes, the path named in the log and on
# the screen; an image cut short is not "verified" and its dashboard says why; a --disc that is not
# there leaves the launcher its remembered disc.
# Arguments: halcyne, the BIOS image, halcyne-mkdisc, a guest executable, a work folder.
source "$(dirname "$0")/../../runtime/savestate/test/round_trip_common.sh"

A=$WORK/app
new_app "$A"
D=$WORK/discs
mkdir -p "$D/folder"
printf 'garbage\n' >"$D/garbage.cue"
printf 'FILE "gone.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n' >"$D/orphan.cue"

# The good disc and a copy cut four sectors short of its ISO9660 volume (the header stays).
sectors=$(($(stat -c %s "$WORK/game.bin") / 2352))
[ "$sectors" -ge 21 ] || fail "the guest's disc has only $sectors sectors"
cp "$WORK/game.bin" "$D/cut.bin"
sed 's/game\.bin/cut.bin/' "$WORK/game.cue" >"$D/cut.cue"
truncate -s $(((sectors - 4) * 2352)) "$D/cut.bin"

# Pixels of the shot $1 within 2 of the colour $2 $3 $4: ImageMagick decodes, Python counts with
# byte operations (a loop over the pixels in Python takes seconds a shot).
count_colour() {
    python3 - "$@" <<'EOF'
import subprocess, sys
path, want = sys.argv[1], [int(v) for v in sys.argv[2:5]]
raw = subprocess.run(['convert', path, '-depth', '8', 'rgb:-'], check=True, capture_output=True).stdout
# Per channel a byte table: 1 where the value is within 2 of the wanted one, else 0.
near = [bytes(1 if abs(i - v) <= 2 else 0 for i in range(256)) for v in want]
r, g, b = (int.from_bytes(raw[k::3].translate(near[k]), 'little') for k in range(3))
print((r & g & b).bit_count())
EOF
}

# launch NAME [ARGS...]: the launcher over a fresh folder state, its script taking one shot.
launch() {
    local name=$1
    shift
    rm -f "$A/settings.toml" "$A/disc.cfg" "$A/bios.cfg"
    (cd "$A" && exec env --unset=PSX_NO_LAUNCHER --unset=PSX_HEADLESS LNG_TEST_HIDDEN=1 \
        LNG_SCRIPT="wait:6;shot:$WORK/$name.png;quit" XDG_DATA_HOME="$A/data" timeout "$(test_span 120)" ./halcyne "$@" \
        >"$WORK/$name.out" 2>"$WORK/$name.err")
    local rc=$?
    [ $rc -eq 0 ] || fail "$name: the launcher ended with $rc: $(grep -v '^ALSA' "$WORK/$name.err" | tail -5)"
    [ -s "$WORK/$name.png" ] || fail "$name: no screenshot"
}

# The warning colour of the launcher's theme, in which the refusal is written.
warn() { count_colour "$WORK/$1.png" 245 178 60; }

launch none
base=$(warn none)
for name in garbage orphan folder; do
    disc=$D/$name.cue
    [ $name = folder ] && disc=$D/folder
    # What the road without the launcher says: the title line through the path line.
    (cd "$A" && env PSX_NO_LAUNCHER=1 XDG_DATA_HOME="$A/data" timeout "$(test_span 60)" ./halcyne --headless --disc "$disc" \
        >/dev/null 2>"$WORK/$name.plain")
    said=$(sed -n "/^Disc Image Not Found: /,\\|^$disc\$|p" "$WORK/$name.plain")
    [ -n "$said" ] && [ "$(printf '%s\n' "$said" | tail -1)" = "$disc" ] ||
        fail "$name: the road without the launcher does not name the path: $(tail -4 "$WORK/$name.plain")"
    launch $name --disc "$disc"
    grep -qxF -- "$(printf '%s\n' "$said" | head -1)" "$WORK/$name.err" && grep -qxF -- "$disc" "$WORK/$name.err" ||
        fail "$name: the launcher's log does not say what the road without it says: $(grep -v '^ALSA' "$WORK/$name.err" | head -8)"
    shown=$(warn $name)
    [ "$shown" -gt $((base + 100)) ] || fail "$name: the refusal is not on the screen ($shown warning pixels, $base without)"
done

# A cut image: refused by the check the launcher makes, with why; the whole one is verified.
(cd "$A" && ./halcyne --launcher-disc-check --disc "$CUE" >"$WORK/check_good.out" 2>&1)
grep -q '^launcher-disc-check .* verdict=1 ' "$WORK/check_good.out" || fail "the whole disc: $(cat "$WORK/check_good.out")"
(cd "$A" && ./halcyne --launcher-disc-check --disc "$D/cut.cue" >"$WORK/check_cut.out" 2>&1) &&
    fail "the cut disc passed the launcher's check"
grep -q '^launcher-disc-check .* verdict=3 ' "$WORK/check_cut.out" || fail "the cut disc: $(cat "$WORK/check_cut.out")"
grep -q '^halcyne: launcher-disc-check note: Track 1 in "cut.bin" holds [0-9]* sectors, but its file system spans' \
    "$WORK/check_cut.out" || fail "the cut disc's check says no why: $(cat "$WORK/check_cut.out")"
# On the dashboard: the failed heading's red, and the why in the warning colour.
launch good --disc "$CUE"
launch cut --disc "$D/cut.cue"
[ "$(count_colour "$WORK/good.png" 241 82 82)" -lt 5 ] || fail "the whole disc's dashboard shows a failure"
[ "$(count_colour "$WORK/cut.png" 241 82 82)" -gt 20 ] || fail "the cut disc's dashboard does not say it failed"
[ "$(warn cut)" -gt $(($(warn good) + 100)) ] || fail "the cut disc's dashboard does not say why"

# A garbage cue sheet with an image beside it: the resolution tries the image, and what is said
# names the file given (and the one tried).
mkdir -p "$D/rand"
head -c 65536 /dev/urandom >"$D/rand/random.cue"
head -c 262144 /dev/urandom >"$D/rand/random.bin"
(cd "$A" && env PSX_NO_LAUNCHER=1 XDG_DATA_HOME="$A/data" timeout "$(test_span 60)" ./halcyne --headless --disc "$D/rand/random.cue" \
    >/dev/null 2>"$WORK/random.plain")
grep -qxF -- "$D/rand/random.cue" "$WORK/random.plain" ||
    fail "random: the refusal does not name the file given: $(grep -v '^ALSA' "$WORK/random.plain" | tail -6)"
grep -q 'The cue sheet "random.cue" .* falling back to "random.bin"' "$WORK/random.plain" ||
    fail "random: the refusal does not say which file was tried: $(grep -v '^ALSA' "$WORK/random.plain" | tail -6)"
launch random --disc "$D/rand/random.cue"
grep -qxF -- "$D/rand/random.cue" "$WORK/random.err" ||
    fail "random: the launcher's refusal does not name the file given: $(grep -v '^ALSA' "$WORK/random.err" | head -8)"

# A remembered disc and a --disc that is not there: the launcher starts from the remembered disc,
# verified and without a refusal, and keeps it remembered.
ok() { count_colour "$WORK/$1.png" 70 227 155; }
rm -f "$A/settings.toml" "$A/disc.cfg" "$A/bios.cfg"
printf '[disc]\npath = "%s"\n' "$CUE" >"$A/settings.toml"
printf '%s\n' "$CUE" >"$A/disc.cfg"
(cd "$A" && exec env --unset=PSX_NO_LAUNCHER --unset=PSX_HEADLESS LNG_TEST_HIDDEN=1 SDL_AUDIODRIVER=dummy \
    LNG_SCRIPT="wait:6;shot:$WORK/remembered.png;quit" \
    XDG_DATA_HOME="$A/data" timeout "$(test_span 120)" ./halcyne --disc "$D/nope.cue" >"$WORK/remembered.out" 2>"$WORK/remembered.err")
rc=$?
[ $rc -eq 0 ] || fail "remembered: the launcher ended with $rc: $(grep -v '^ALSA' "$WORK/remembered.err" | tail -5)"
grep -qxF -- "$D/nope.cue" "$WORK/remembered.err" && fail "remembered: the missing disc was refused in the launcher"
[ "$(warn remembered)" -lt $((base + 100)) ] || fail "remembered: a refusal is on the screen"
[ "$(ok remembered)" -gt $(($(ok good) / 2)) ] ||
    fail "remembered: the dashboard shows no verified disc ($(ok remembered) pixels of the verified colour, $(ok good) for the good disc)"
grep -q "$CUE" "$A/disc.cfg" || fail "remembered: the remembered disc was forgotten: $(cat "$A/disc.cfg")"

echo "PASS: each bad --disc is said by the launcher as without it, naming the path; a cut image is refused with why; a missing one leaves the remembered disc"
rm -rf "$WORK"
