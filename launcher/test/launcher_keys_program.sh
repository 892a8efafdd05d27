#!/bin/bash
# The launcher as a player meets it with the keyboard alone and with a gamepad alone, driven by
# LNG_SCRIPT in the display this runs under (scripted keys and pad buttons arrive as events, each
# press and release in one frame). The first-run set-up: Tab reaches "Browse Disc", Enter opens the
# file browser, the path typed and "Use selected file" pressed pick the disc, Tab and Enter press
# "Continue to launcher", and the window, titled after game.toml's game before, is titled after
# the picked disc's boot file. The dashboard: Tab stops on every control, those inside the
# panels too, and comes round; Enter presses them (a panel's "Browse For Disc (built-in)" and the
# file browser it opens, the footer's checkbox and its dialog's button, PLAY). The gamepad: its
# D-pad moves the focus into the panels, Start puts it on PLAY and the south button plays. The
# arrows go to the nearest control their way or nowhere. The window destroyed by another program
# closes the launcher as its close box does.
# Arguments: halcyne, the BIOS image, halcyne-mkdisc, a guest executable, a work folder.
source "$(dirname "$0")/../../runtime/savestate/test/round_trip_common.sh"

# The program outside the source tree, as a player has it (within it the set-up also offers to
# generate the game's code, another page).
A=$(mktemp -d "${TMPDIR:-/tmp}/launcher_keys_XXXXXX") || fail "no folder for the program"
trap 'rm -rf "$A"' EXIT
new_app "$A"
mkdir -p "$A/discs/other"
cp "$WORK/game.bin" "$CUE" "$A/discs/"
CUE=$A/discs/game.cue
cp "$WORK/game.bin" "$A/discs/other/game.bin"
cp "$CUE" "$A/discs/other/other.cue"
OTHER=$A/discs/other/other.cue

# The box "x0 y0 x1 y1" of the focus cursor's colour (the theme's focus cyan) in each shot given,
# one line a shot, "-" for a shot without it. ImageMagick decodes, Python finds the rows and
# columns with byte operations (a loop over the pixels in Python takes seconds a shot).
focus_boxes() {
    python3 - "$@" <<'EOF'
import subprocess, sys
want = (56, 225, 230)
near = [bytes(1 if abs(i - v) <= 3 else 0 for i in range(256)) for v in want]
for path in sys.argv[1:]:
    size = subprocess.run(['identify', '-format', '%w %h', path], check=True, capture_output=True).stdout.split()
    w, h = int(size[0]), int(size[1])
    raw = subprocess.run(['convert', path, '-depth', '8', 'rgb:-'], check=True, capture_output=True).stdout
    m = [raw[k::3].translate(near[k]) for k in range(3)]
    hit = bytes(a & b & c for a, b, c in zip(*m))
    rows = [y for y in range(h) if hit.find(1, y * w, (y + 1) * w) >= 0]
    if not rows:
        print('-')
        continue
    x0 = min(hit.find(1, y * w, (y + 1) * w) - y * w for y in rows)
    x1 = max(hit.rfind(1, y * w, (y + 1) * w) - y * w for y in rows)
    print(x0, rows[0], x1, rows[-1])
EOF
}

# start NAME SCRIPT [ARGS...]: the launcher over a fresh folder state in the background ($pid);
# its output goes to $WORK/NAME.out and .err.
start() {
    local name=$1 script=$2
    shift 2
    rm -f "$A/settings.toml" "$A/disc.cfg" "$A/bios.cfg"
    (cd "$A" && exec env --unset=PSX_NO_LAUNCHER --unset=PSX_HEADLESS SDL_AUDIODRIVER=dummy LNG_TEST_HIDDEN=1 LNG_SCRIPT="$script" \
        XDG_DATA_HOME="$A/data" timeout "$(test_span 240)" ./halcyne "$@" >"$WORK/$name.out" 2>"$WORK/$name.err") &
    pid=$!
}
finish() {
    wait "$pid"
    local rc=$?
    pid=
    [ $rc -eq 124 ] && fail "$1: the run did not end: $(grep -v '^ALSA' "$WORK/$1.err" | tail -5)"
    return 0
}
played() { grep -q "^halcyne runtime: loading BIOS" "$WORK/$1.out"; }
# The launcher window's title (the display is this test's own: its one launcher).
title() { xdotool search --name ' - Launcher$' 2>/dev/null | while read -r w; do xdotool getwindowname "$w"; done | head -1; }
wait_file() { wait_for 600 test -s "$1"; }
# setting SECTION KEY: its value in settings.toml as written.
setting() { awk -v s="[$1]" -v k="$2" '$0 == s { on = 1; next } /^\[/ { on = 0 } on && $1 == k { sub(/^[^=]*= */, ""); print; exit }' "$A/settings.toml"; }
shot() { printf 'shot:%s/%s.png' "$WORK" "$1"; }

# 1. The first-run set-up by keys: no disc, so it opens over the dashboard.
S="wait:10;$(shot setup_start);wait:150;key:Tab;wait:2;key:Return;wait:15;text:$CUE;wait:5;key:Tab;wait:5"
S="$S;key:Return;wait:8;key:Tab;wait:2;key:Tab;wait:2;key:Tab;wait:2;key:Return;wait:8;$(shot setup_done);wait:400"
S="$S;key:Backspace;wait:2;key:Return;wait:60;quit"
start setup "$S"
wait_file "$WORK/setup_start.png" || fail "setup: no first shot: $(grep -v '^ALSA' "$WORK/setup.err" | tail -5)"
before=$(title)
wait_file "$WORK/setup_done.png" || fail "setup: no shot after the set-up: $(grep -v '^ALSA' "$WORK/setup.err" | tail -5)"
# A busy display server takes seconds to apply what the launcher sent behind its frames.
titled() {
    after=$(title)
    [ "$after" = "GAME.EXE - Launcher" ]
}
wait_for 150 titled
finish setup
[ "$before" = "SLUS_900.00 - Launcher" ] || fail "setup: the window was titled \"$before\" at start"
[ "$after" = "GAME.EXE - Launcher" ] || fail "setup: after the disc was picked the window is titled \"$after\""
played setup || fail "setup: PLAY did not start the game after the set-up: $(grep -v '^ALSA' "$WORK/setup.err" | tail -5)"
# (settings.toml keeps a disc beside the program by its relative path)
[ "$(setting disc path)" = '"discs/game.cue"' ] || fail "setup: the disc picked is not the one played: $(cat "$A/settings.toml")"

# 2. Tab round the dashboard: every stop a box of its own, the round closed on the first one (a
# script holds 64 commands: 20 Tabs with their shots).
S="wait:10"
for i in $(seq 1 20); do S="$S;key:Tab;wait:2;$(shot tab$i)"; done
start tabs "$S;quit" --disc "$CUE"
finish tabs
mapfile -t boxes < <(focus_boxes $(for i in $(seq 1 20); do echo "$WORK/tab$i.png"; done))
n=0
for ((i = 1; i < 20; i++)); do [ "${boxes[$i]}" = "${boxes[0]}" ] && { n=$i; break; }; done
[ $n -ge 12 ] || fail "tabs: Tab came round after $n stops: ${boxes[*]}"
[ "$(printf '%s\n' "${boxes[@]:0:n}" | sort -u | wc -l)" -eq $n ] || fail "tabs: a stop is visited twice: ${boxes[*]}"
for ((i = 0; i < n; i++)); do [ "${boxes[$i]}" != "-" ] || fail "tabs: stop $((i + 1)) shows no focus cursor"; done
for ((i = n; i < 20; i++)); do
    [ "${boxes[$i]}" = "${boxes[$((i - n))]}" ] || fail "tabs: the second round differs at stop $((i - n + 1))"
done
# Stops in the game panel (left), the controller and card panels (right) and the footer (PLAY last).
read -r _ _ wx wy <<<"$(identify -format '0 0 %w %h' "$WORK/tab1.png")"
left=0 right=0
for ((i = 0; i < n; i++)); do
    read -r x0 y0 x1 y1 <<<"${boxes[$i]}"
    [ "$y0" -gt $((wy / 10)) ] && [ "$y1" -lt $((wy * 4 / 5)) ] || continue
    [ "$x1" -lt $((wx * 2 / 5)) ] && left=$((left + 1))
    [ "$x0" -gt $((wx * 2 / 5)) ] && right=$((right + 1))
done
[ $left -ge 2 ] && [ $right -ge 5 ] || fail "tabs: $left stops in the game panel, $right in the right panels: ${boxes[*]}"
play_box=${boxes[$((n - 1))]}
read -r _ py0 _ _ <<<"$play_box"
[ "$py0" -gt $((wy * 4 / 5)) ] || fail "tabs: the last stop is not PLAY's: $play_box"

# 3. Enter on a panel's button and in the browser it opens, on the footer's checkbox and in its
# dialog, then on PLAY (which keeps the disc chosen over the one given at start). Backspace puts
# the focus on PLAY, the last stop: four Tabs on is the game panel's second button, n - 1 the
# checkbox.
S="wait:10;key:Backspace;wait:2"
for i in 1 2 3 4; do S="$S;key:Tab;wait:2"; done
S="$S;key:Return;wait:15;text:$OTHER;wait:5;key:Tab;wait:5;key:Return;wait:10;key:Backspace;wait:3"
for ((i = 1; i < n; i++)); do S="$S;key:Tab;wait:1"; done
S="$S;key:Return;wait:5;key:Tab;wait:2;key:Return;wait:5;key:Backspace;wait:3;key:Return;wait:60;quit"
start press "$S" --disc "$CUE"
finish press
[ "$(setting disc path)" = '"discs/other/other.cue"' ] ||
    fail "press: the panel's browser did not pick the other disc: $(grep -A2 '^\[disc\]' "$A/settings.toml")"
[ "$(setting launcher skip_launcher)" = "true" ] || fail "press: skip-launcher was not confirmed: $(grep -A1 '^\[launcher\]' "$A/settings.toml")"
played press || fail "press: PLAY did not start the game: $(grep -v '^ALSA' "$WORK/press.err" | tail -5)"

# 4. The gamepad alone: the D-pad walks up into the panels, Start puts the focus on PLAY and the
# south button presses it.
S="wait:10"
for i in 1 2 3 4 5; do S="$S;padbutton:11;wait:2;$(shot pad$i)"; done
S="$S;padbutton:6;wait:2;$(shot pad_play);padbutton:0;wait:60;quit"
start pad "$S" --disc "$CUE"
finish pad
mapfile -t walk < <(focus_boxes "$WORK"/pad[1-5].png "$WORK/pad_play.png")
inside=0
for ((i = 0; i < 5; i++)); do
    [ "${walk[$i]}" != "-" ] && [ "${walk[$i]}" != "$play_box" ] && inside=$((inside + 1))
done
[ $inside -eq 5 ] && [ "$(printf '%s\n' "${walk[@]:0:5}" | sort -u | wc -l)" -ge 3 ] ||
    fail "pad: the D-pad did not walk the panels: ${walk[*]}"
[ "${walk[5]}" = "$play_box" ] || fail "pad: Start did not put the focus on PLAY: ${walk[5]} (PLAY: $play_box)"
played pad || fail "pad: the south button did not press PLAY: $(grep -v '^ALSA' "$WORK/pad.err" | tail -5)"

# 5. The arrows go to the nearest control their way, or nowhere: right from PLAY stays, left
# goes to the footer's check box, up from it to the game panel's button straight above, and right
# from that one leaves the panel for a card's.
S="wait:10;key:Backspace;wait:2;$(shot arrow0);key:Right;wait:3;$(shot arrow1);key:Left;wait:3;$(shot arrow2)"
start arrows "$S;key:Up;wait:3;$(shot arrow3);key:Right;wait:3;$(shot arrow4);quit" --disc "$CUE"
finish arrows
mapfile -t arrow < <(focus_boxes "$WORK"/arrow[0-4].png)
[ "${arrow[0]}" = "$play_box" ] || fail "arrows: Backspace did not put the focus on PLAY: ${arrow[*]}"
[ "${arrow[1]}" = "$play_box" ] || fail "arrows: right from PLAY, where nothing lies, moved to ${arrow[1]}"
read -r x0 y0 x1 _ <<<"${arrow[2]}"
[ "$y0" -gt $((wy * 4 / 5)) ] && [ "$x1" -lt $((wx / 2)) ] || fail "arrows: left from PLAY is not the footer's check box: ${arrow[2]}"
read -r ux0 uy0 ux1 uy1 <<<"${arrow[3]}"
[ "$uy1" -lt "$y0" ] && [ "$ux1" -lt $((wx * 2 / 5)) ] && [ "$ux0" -le "$x1" ] ||
    fail "arrows: up from the check box is not the game panel's button above it: ${arrow[3]} (box ${arrow[2]})"
read -r rx0 _ _ _ <<<"${arrow[4]}"
[ "$rx0" -gt "$ux1" ] || fail "arrows: right from the game panel's button stays in the panel: ${arrow[4]} (from ${arrow[3]})"

# 6. The window closed by another program (xdotool windowclose destroys it): the launcher ends as
# closed with status 0 and keeps the choice made just before (skip-launcher confirmed), as its
# close box does; the same with the first-run set-up open. A shot after the long wait means the
# close went unseen.
closed_by_other() {
    local name=$1 win
    wait_file "$WORK/${name}_ready.png" || fail "$name: no shot before the close: $(grep -v '^ALSA' "$WORK/$name.err" | tail -5)"
    win=$(xdotool search --name ' - Launcher$' 2>/dev/null | head -1)
    [ -n "$win" ] || fail "$name: no launcher window"
    xdotool windowclose "$win"
    wait "$pid"
    rc=$?
    pid=
    [ $rc -eq 0 ] || fail "$name: closed by another program, status $rc: $(grep -v '^ALSA' "$WORK/$name.err" | tail -5)"
    [ ! -e "$WORK/${name}_late.png" ] || fail "$name: the launcher ran on after its window was destroyed"
    ! played "$name" || fail "$name: the game started"
}
S="wait:10;key:Backspace;wait:2"
for ((i = 1; i < n; i++)); do S="$S;key:Tab;wait:1"; done
S="$S;key:Return;wait:5;key:Tab;wait:2;key:Return;wait:5;$(shot close_skip_ready);wait:3000;$(shot close_skip_late);quit"
start close_skip "$S" --disc "$CUE"
closed_by_other close_skip
[ "$(setting launcher skip_launcher)" = "true" ] ||
    fail "close_skip: the skip-launcher choice was lost: $(grep -A1 '^\[launcher\]' "$A/settings.toml" 2>/dev/null)"
start close_setup "wait:10;$(shot close_setup_ready);wait:3000;$(shot close_setup_late);quit"
closed_by_other close_setup

echo "PASS: the set-up, the dashboard and its panels work with keys alone and with a gamepad alone; the title follows the disc"
rm -rf "$WORK"
