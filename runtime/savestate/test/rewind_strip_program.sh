#!/bin/bash
# The rewind panel's thumbnails as a player sees them, in a window on the display this runs under:
# a disc made by the disc tool around a program that draws one still picture every frame, run with
# PSX_REWIND=1 on each renderer given (OpenGL first, the program's default in a window). Once it has
# printed 100 frames F8 opens the panel; once the panel has slid in, the window's pixels are taken.
# The selected card's thumbnail must show the picture: not black, and under every renderer close
# to the software renderer's, which draws into the GPU's own VRAM.
source "$(dirname "$0")/round_trip_common.sh"

RENDERERS=${RENDERERS:-"opengl vulkan software"}
# The program's own entry: under the build's game.toml the program would not be the game.
GAME_TOML='[game]
name = "Still"
exe = "GAME.EXE"
load_address = "80010000"
entry_pc = "80010000"
text_size = "1000"
stack_base = "801FFF00"

[recompiler]
seeds = "seeds.txt"
'

at_least_frames() { [ "$(frames "$1")" -ge "$2" ]; }
# The program has stopped printing (the panel holds the guest): no new frame line in 0.4 s.
stopped() {
    local a
    a=$(frames "$1")
    sleep 0.4
    [ "$(frames "$1")" = "$a" ]
}

# shot RENDERER: the window's pixels with the panel in, as $WORK/RENDERER/shot.rgb and its size in
# $WORK/RENDERER/size ("W H").
shot() {
    local renderer=$1
    local A=$WORK/$renderer
    new_app "$A"
    printf '%s' "$GAME_TOML" >"$A/game.toml"
    (cd "$A" && exec env --unset=PSX_REWIND_INTERVAL --unset=PSX_REWIND_DEPTH --unset=PSX_LOAD_SLOT \
        --unset=PSX_HEADLESS --unset=PSX_RENDER_THREAD PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 PSX_REWIND=1 \
        XDG_DATA_HOME="$A/data" ./halcyne --renderer "$renderer" --disc "$CUE" >run.out 2>run.err) &
    local pid=$!
    wait_for 900 at_least_frames "$A/run.err" 100 ||
        { close_run $pid; fail "$renderer: no frame 100: $(tail -5 "$A/run.err")"; }
    grep -q '^halcyne: rewind on (interval=15 ' "$A/run.err" ||
        { close_run $pid; fail "$renderer: rewind not on: $(grep rewind "$A/run.err")"; }
    local win
    win=$(timeout "$(test_span 20)" xdotool search --sync --onlyvisible --pid $pid | head -1)
    [ -n "$win" ] || { close_run $pid; fail "$renderer: no window"; }
    xdotool windowfocus --sync "$win" 2>/dev/null
    xdotool key --window "$win" F8
    wait_for 50 stopped "$A/run.err" || { close_run $pid; fail "$renderer: F8 did not open the panel"; }
    # The panel slides in over 180 ms; the paused loop keeps presenting.
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$win")"
    printf '%s %s' "$WIDTH" "$HEIGHT" >"$A/size"
    import -window "$win" -depth 8 "rgb:$A/shot.rgb" || { close_run $pid; fail "$renderer: no screenshot"; }
    close_run $pid
    local rc=$?
    [ $rc -eq 0 ] || fail "$renderer exited $rc: $(grep -v ALSA "$A/run.err" | tail -3)"
    [ -s "$A/shot.rgb" ] || fail "$renderer: empty screenshot"
}

for r in $RENDERERS; do shot "$r"; done

# The selected card spans x 260..379, y 20..109 of the 640 x 176 panel, which is drawn across the
# window's width at the bottom, its height scaled as the window's is from 480 lines; its inner
# thumbnail (inside the 3-pixel frame) is sampled with a margin of two panel pixels.
python3 - "$WORK" "$RENDERERS" <<'EOF' || fail "the rewind strip's thumbnail is not the picture"
import sys

work, renderers = sys.argv[1], sys.argv[2].split()

def thumb(name):
    w, h = map(int, open(f"{work}/{name}/size").read().split())
    rgb = open(f"{work}/{name}/shot.rgb", "rb").read()
    if len(rgb) != w * h * 3:
        sys.exit(f"{name}: {len(rgb)} bytes for {w} x {h}")
    top = h - 176 * h / 480
    px = []
    for py in range(24, 106, 2):
        y = int(top + py * h / 480)
        for pxx in range(264, 376, 2):
            x = int(pxx * w / 640)
            i = 3 * (y * w + x)
            px.append(tuple(rgb[i:i + 3]))
    return px

shots = {r: thumb(r) for r in renderers}
for r, px in shots.items():
    lit = sum(1 for p in px if max(p) > 16) / len(px)
    print(f"{r}: {lit:.0%} of the thumbnail is lit")
    if lit < 0.5:
        sys.exit(f"{r}: the thumbnail is dark ({lit:.0%} lit)")
if "software" in shots:
    ref = shots["software"]
    for r, px in shots.items():
        diff = sum(abs(a - b) for p, q in zip(px, ref) for a, b in zip(p, q)) / (3 * len(px))
        print(f"{r}: mean difference from the software renderer's thumbnail {diff:.1f}")
        if diff > 24:
            sys.exit(f"{r}: the thumbnail differs from the software renderer's by {diff:.1f} on average")
EOF
echo "PASS: the rewind strip's thumbnail shows the picture under $RENDERERS"
remove_work "$WORK"
