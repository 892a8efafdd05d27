#!/bin/bash
# The first other console's bindings and settings in a real window over a virtual gamepad:
# config.ini's settings load into the block (the page shows its deadzone), the pad label rows
# come from the file's order, the controller's profile names it, an unplugged pad is let go and taken back when plugged in again,
# and closing writes exactly the two values the user changed, every other byte kept (also past a
# comment with a NUL that fills the reader's line buffer). Then the
# page's other-console cards over the same file: the source card's profile buttons, the camera
# card of an enabled camera mod and the binding table whose Auto Map steps through the buttons,
# waits for the pad's release and ends by Escape or "Cancel Auto Map".
# Arguments: the program, a folder of its own.
set -u
PROGRAM=$1
WORK=$2
rm -rf "$WORK"
mkdir -p "$WORK"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

guid=$("$PROGRAM" --guid 2>/dev/null) || fail "no virtual gamepad"
[ ${#guid} -eq 32 ] || fail "the gamepad's GUID is \"$guid\""
order="Rb, Lb, DpadLeft, DpadRight, Back, Start, B, A, Y, X, L2, R2"
cat >"$WORK/config.ini" <<INI
; written by the game runtime
[Graphics]
WindowScale = 3   # big
Shader = crt#1.glsl

[Sound]
Volume = 80
AudioFreq = 7000

[Controller]
SourceP1 = 2
GuidP1 = $guid

[GamepadMap]
Controls = $order
Deadzone = 20

[Controller.$guid]
Controls = $order
Name = Arcade Stick
NameCustom = 1
INI
cp "$WORK/config.ini" "$WORK/before.ini"

"$PROGRAM" "$WORK" >"$WORK/out.txt" 2>"$WORK/err.txt" || fail "the program ended with $?: $(tail -5 "$WORK/err.txt")"
grep -q '^halcyne: schedule reached step 3$' "$WORK/out.txt" || fail "the schedule did not run: $(cat "$WORK/out.txt")"

# The pad: matched by its GUID, named by its profile, let go when unplugged, taken back after.
mapfile -t handles < <(sed -n 's/^halcyne: player 1 handle \([0-9]*\) id [0-9]* name .*/\1/p' "$WORK/out.txt")
[ "${#handles[@]}" -ge 3 ] || fail "player 1's pad changed fewer than three times: $(cat "$WORK/out.txt")"
first=${handles[0]}
[ "$first" -gt 0 ] || fail "the connected pad was not matched to player 1: $(cat "$WORK/out.txt")"
seen_zero=0
taken_back=0
for h in "${handles[@]:1}"; do
    [ "$h" -eq 0 ] && seen_zero=1
    [ "$seen_zero" -eq 1 ] && [ "$h" -gt 0 ] && [ "$h" -ne "$first" ] && taken_back=1
done
[ $seen_zero -eq 1 ] || fail "the unplugged pad was not let go: $(cat "$WORK/out.txt")"
[ $taken_back -eq 1 ] || fail "the pad plugged in again was not taken back: $(cat "$WORK/out.txt")"
grep -q '^halcyne: player 1 handle [1-9][0-9]* id [0-9]* name Arcade Stick$' "$WORK/out.txt" ||
    fail "the profile's name does not win over the pad's: $(cat "$WORK/out.txt")"

# The labels: rows up, down, left, right, a, b, x, y, l, r, start, select of the file's order,
# the "a" row captured as X. The configuration page shows the player's controller by its
# profile name and the deadzone the file gave.
want="R1|L1|D-Pad Left|D-Pad Right|X|A|Y|X|L2|R2|Start|Back"
grep -qxF "halcyne: labels $want" "$WORK/out.txt" || fail "pad labels: $(grep labels "$WORK/out.txt")"
for text in "CONTROLLER - PLAYER 1" "Arcade Stick" "20%"; do
    grep -qxF -- "$text" "$WORK/screen.txt" || fail "\"$text\" is not on the screen: $(tr '\n' '|' <"$WORK/screen.txt")"
done

# Saved: the volume and the captured button, nothing else (the loaded scale and shader kept, the
# rate of 7000 that did not load left alone).
expected=$(sed -e 's/^Volume = 80$/Volume = 55/' \
    -e "0,/^Controls = /s/^Controls = .*/Controls = Rb, Lb, DpadLeft, DpadRight, Back, Start, X, A, Y, X, L2, R2/" \
    "$WORK/before.ini")
[ "$(cat "$WORK/config.ini")" = "$expected" ] ||
    fail "config.ini after closing: $(diff <(printf '%s\n' "$expected") "$WORK/config.ini")"
cmp -s <(printf '%s\n' "$expected") "$WORK/config.ini" || fail "config.ini's bytes differ beyond the two values"

# A comment whose NUL and padding fill the reader's line buffer, then the value the user is about
# to choose: one line for the writer, so one for the reader too. The change is saved (a reader
# that took the text behind the NUL for a line of its own saw no change and saved nothing).
HIDDEN=$WORK/hidden
mkdir -p "$HIDDEN"
behind_a_nul() { printf '#\0%2045s' ''; printf 'Volume = 55\n'; }
at=$(grep -n '^Volume = ' "$WORK/before.ini" | cut -d: -f1)
{ head -n "$at" "$WORK/before.ini"; behind_a_nul; tail -n +$((at + 1)) "$WORK/before.ini"; } >"$HIDDEN/config.ini"
{ head -n "$at" "$WORK/config.ini"; behind_a_nul; tail -n +$((at + 1)) "$WORK/config.ini"; } >"$HIDDEN/expected.ini"
"$PROGRAM" "$HIDDEN" >"$HIDDEN/out.txt" 2>"$HIDDEN/err.txt" || fail "the run over the hidden line ended with $?"
cmp -s "$HIDDEN/expected.ini" "$HIDDEN/config.ini" ||
    fail "config.ini after closing, over a line behind a NUL: $(grep -a '^Volume' "$HIDDEN/config.ini" | tr -d '\0')"


# The cards run, over the file as it was before.
CARDS=$WORK/cards
mkdir -p "$CARDS"
cp "$WORK/before.ini" "$CARDS/config.ini"
"$PROGRAM" "$CARDS" cards >"$CARDS/out.txt" 2>"$CARDS/err.txt" ||
    fail "the cards run ended with $?: $(cat "$CARDS/out.txt") $(tail -5 "$CARDS/err.txt")"
names="Up|Down|Left|Right|B|A|Y|X|L|R|Start|Select"
want_lines=("cards drawn" "rename dialog open" "renamed Couch Pad" "profile saved with deadzone 20" "camera listening" "camera capture ended")
IFS='|' read -r -a rows <<<"$names"
for k in "${!rows[@]}"; do
    want_lines+=("automap armed Auto Map $((k + 1))/12 - press ${rows[$k]} on the controller")
    [ "$k" -eq 0 ] && want_lines+=("automap waits for release")
done
want_lines+=("automap done D-Pad Up|D-Pad Down|D-Pad Left|D-Pad Right|A|B|X|Y|L1|R1|Start|Back"
    "automap ended by escape while listening" "automap ended by escape while waiting for release" "automap cancelled"
    "reset to defaults D-Pad Up|D-Pad Down|D-Pad Left|D-Pad Right|B|A|Y|X|L1|R1|Start|Back")
got=$(sed -n 's/^halcyne: //p' "$CARDS/out.txt" | grep -v '^player 1 handle \|^labels \|^schedule ')
[ "$got" = "$(printf '%s\n' "${want_lines[@]}")" ] ||
    fail "the cards run: $(diff <(printf '%s\n' "${want_lines[@]}") <(printf '%s\n' "$got"))"
# The cards as drawn: the profile buttons, the camera table and the binding table's buttons.
for text in "Save Profile" "Rename" "Delete Profile" "Action" "Keyboard" "Gamepad default" \
    "Toggle Zorov 3D" "Right stick right" "Reset Camera Bindings" "INPUT BINDINGS - PLAYER 1" "Auto Map All" \
    "Reset to Defaults" "Select"; do
    grep -qxF -- "$text" "$CARDS/cards.txt" || fail "\"$text\" is not on the cards' screen: $(tr '\n' '|' <"$CARDS/cards.txt")"
done
for text in "Auto Map - release the controller to continue" "Cancel Auto Map"; do
    grep -qxF -- "$text" "$CARDS/release.txt" || fail "\"$text\" is not shown while the pad is held"
done
grep -q "Auto Map [0-9]\|release the controller\|Listening" "$CARDS/end.txt" &&
    fail "a status line is left after the sequence ended: $(tr '\n' '|' <"$CARDS/end.txt")"
# The rename and the save reached the pad's profile; the player's button order, which Auto Map
# wrote (the labels above are read back from the file), is the default one again.
section=$(sed -n "/^\[Controller.$guid\]/,/^\[/p" "$CARDS/config.ini")
for line in "Name = Couch Pad" "NameCustom = 1" "Deadzone = 20"; do
    grep -qxF -- "$line" <<<"$section" || fail "the profile lacks \"$line\": $section"
done
reset_order=$(sed -n '/^\[GamepadMap\]/,/^\[/s/^Controls = //p' "$CARDS/config.ini")
[ "$reset_order" = "DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb" ] ||
    fail "the order after the reset: $reset_order"

echo "PASS: config.ini loaded, pad labels shown, a replugged pad taken back, only the user's changes saved; the other console's cards drawn, Auto Map steps, waits and ends"
