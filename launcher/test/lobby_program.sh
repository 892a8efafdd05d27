#!/bin/bash
# The lobby room in the launcher window over a scripted netplay host (lobby_program.cpp), driven
# by LNG_SCRIPT at 1280 x 720, every file choice in the launcher's own browser.
# Host: the room fills (the screenshot shows the side column right of the 20-pixel gap), the game
# copy and the mod's file are chosen, Gus is dragged from P2 to P3, Tia's swap request is
# accepted, the connection type and a mod are picked, and PLAY sends the delay and prediction of
# the highest remote latency (Tia's 130 ms with rollback: 8 and 12) and the launch plays.
# Guest: the Room Info popup follows the host's delay live; a press on Download All starts one
# download at once.
# Arguments: the program, a folder of its own.
set -u
PROGRAM=$(readlink -f "$1")
WORK=$2
rm -rf "$WORK"
mkdir -p "$WORK/media" "$WORK/data"
source "$(dirname "$0")/../../cmake/program_test_lib.sh"

# The browser opens in the home folder and lists its files in name order: game.bin, game.cue,
# soundtrack.cue.
printf 'FILE "game.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n' >"$WORK/media/game.cue"
head -c 2352000 /dev/zero >"$WORK/media/game.bin"
: >"$WORK/media/soundtrack.cue"

# run NAME SCRIPT ARGS...
run() {
    local name=$1 script=$2
    shift 2
    (cd "$WORK" && exec env LNG_SCRIPT="$script" HOME="$WORK/media" XDG_DATA_HOME="$WORK/data" timeout "$(test_span 120)" \
        "$PROGRAM" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err")
    local rc=$?
    [ $rc -eq 0 ] || fail "$name: the program ended with $rc: $(grep -v '^ALSA' "$WORK/$name.err" | tail -5)"
}

# Host. The first popup asks for the game copy, then one for the mod's file.
select_disc="click:391,477"
second_file="click:366,310"
third_file="click:380,310"
use_file="click:394,658"
select_file="click:439,404"
drag="press:38,246;wait:3;move:60,260;wait:3;move:200,292;wait:3;release:200,292"
swap="click:549,403"
settings="click:248,658"
combo="click:572,330"
relay="click:441,406"
close_settings="click:463,582"
mods="click:388,658"
skin="click:420,297"
close_mods="click:439,565"
play="click:1150,658"
script="size:1280x720;wait:30;shot:$WORK/room.png;$select_disc;wait:10;$second_file;wait:3;$use_file;wait:15"
script="$script;$select_file;wait:10;$third_file;wait:3;$use_file;wait:10;$drag;wait:10;$swap;wait:5"
script="$script;$settings;wait:10;$combo;wait:5;$relay;wait:5;$close_settings;wait:5;$mods;wait:10;$skin;wait:5"
script="$script;$close_mods;wait:5;$play;wait:30;quit"
run host "$script" host
out=$(cat "$WORK/host.out")
expected="halcyne: joined Gus
halcyne: joined Tia
halcyne: joined Sam
halcyne: file bgm $WORK/media/soundtrack.cue
halcyne: moved 1 2
halcyne: swap answered 1
halcyne: connection type 2
halcyne: feature skin.pack/skin on
halcyne: mods changed
halcyne: delay 8
halcyne: prediction 12
halcyne: mods ready 1
halcyne: start match
halcyne: outcome 0 session 77 media $WORK/media/game.cue"
got=$(grep -v '^halcyne: settings read' "$WORK/host.out")
[ "$got" = "$expected" ] || fail "the host's room: $out"

# The wide room at 1280 x 720: the seats column, a 20-pixel gap, then the side column whose
# chat log is framed by a border. Its left edge is a line of its own; the gap is plain.
python3 - "$WORK/room.png" <<'PY' || fail "the side column is not right of the 20-pixel gap"
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
i, w, h, idat = 8, 0, 0, b''
while i < len(data):
    n, kind = struct.unpack('>I', data[i:i + 4])[0], data[i + 4:i + 8]
    body = data[i + 8:i + 8 + n]
    i += 12 + n
    if kind == b'IHDR':
        w, h, depth, colour = struct.unpack('>IIBB', body[:10])
        channels = {2: 3, 6: 4}[colour]
    elif kind == b'IDAT':
        idat += body
raw = zlib.decompress(idat)
stride = w * channels
rows, prev = [], bytearray(stride)
for y in range(h):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for x in range(stride):
        a = line[x - channels] if x >= channels else 0
        b, c = prev[x], prev[x - channels] if x >= channels else 0
        p = a + b - c
        pred = a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else (b if abs(p - b) <= abs(p - c) else c)
        line[x] = (line[x] + [0, a, b, (a + b) // 2, pred][f]) & 0xFF
    rows.append(line)
    prev = line
def px(x, y):
    return tuple(rows[y][x * channels:x * channels + 3])
def differs(p, q):
    return sum(abs(a - b) for a, b in zip(p, q)) > 24
span = range(160, 520)
# The body starts 24 pixels in; 1232 wide: seats 832, gap 20, side column at 876.
edge = sum(differs(px(876, y), px(866, y)) for y in span)
gap = sum(differs(px(866, y), px(860, y)) for y in span)
print(f"edge rows {edge}, gap rows {gap} of {len(span)}")
sys.exit(0 if edge > 0.9 * len(span) and gap < 0.05 * len(span) else 1)
PY

# Guest: Room Info open across the host's change, then View Mods and Download All.
room_info="click:248,658"
download_all="click:479,569"
guest="size:1280x720;wait:20;$room_info;wait:60;$close_settings;wait:5;$mods;wait:10;$download_all;wait:10"
run guest "$guest;wait:10;quit" guest "$WORK/media/game.cue"
grep -qxF "halcyne: settings read with delay 9" "$WORK/guest.out" ||
    fail "the guest's popup did not follow the host's delay: $(cat "$WORK/guest.out")"
[ "$(grep -c '^halcyne: download all$' "$WORK/guest.out")" = 1 ] ||
    fail "Download All did not start one download: $(cat "$WORK/guest.out")"

echo "PASS: the room filled, a guest moved, a swap answered, files chosen, PLAY sent delay 8 and prediction 12; a guest followed the host and Download All started one download"
rm -rf "$WORK"
