#!/bin/bash
# The launcher of this edition's program never reads or writes another console's settings file:
# a config.ini beside the program in the first other console's layout (a gamepad source for
# player 1, a volume, a rate) is left byte for byte, and none of its values reaches the
# PlayStation's settings the launcher saves.
# Arguments: halcyne, the BIOS image, halcyne-mkdisc, a guest executable, a work folder.
source "$(dirname "$0")/../../runtime/savestate/test/round_trip_common.sh"

A=$WORK/app
new_app "$A"
printf '; another console\r\n[Sound]\nVolume = 7\nAudioFreq = 22050\n[Controller]\nSourceP1 = 2\nGuidP1 = abc\n' \
    >"$A/config.ini"
cp "$A/config.ini" "$WORK/before.ini"
(cd "$A" && exec env --unset=PSX_NO_LAUNCHER --unset=PSX_HEADLESS LNG_TEST_HIDDEN=1 LNG_SCRIPT="wait:4;quit" \
    XDG_DATA_HOME="$A/data" timeout "$(test_span 120)" ./halcyne --launcher >"$WORK/run.out" 2>"$WORK/run.err")
rc=$?
[ $rc -eq 0 ] || fail "the launcher ended with $rc: $(grep -v '^ALSA' "$WORK/run.err" | tail -5)"
cmp -s "$WORK/before.ini" "$A/config.ini" || fail "config.ini changed: $(diff "$WORK/before.ini" "$A/config.ini")"
[ -f "$A/settings.toml" ] || fail "the launcher saved no settings.toml"
grep -q '^p1_device = "keyboard"$' "$A/settings.toml" ||
    fail "player 1's source came from config.ini: $(grep p1_device "$A/settings.toml")"

echo "PASS: the PlayStation launcher leaves another console's config.ini alone"
