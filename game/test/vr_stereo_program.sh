#!/bin/bash
# The VR plugin in the running program, on a disc made around the synthetic game, with the digest
# table of its routines beside the program, the bundled VR feature switched on and OpenXR
# requested on the test runtime, whose controllers the test scripts: the headset must receive
# stereo projection frames; the sticks must move the player; the held weapon must follow the
# right grip in both eye images, and the weapon pose command must turn it with no hand tracked;
# drawn through the single-player scene draw, whose arena is full, it must follow the grip too;
# the HUD's wrist panels must be drawn at the grips in both eye images without the game's prompt,
# follow a grip and go with its hand, and the HUD captures must count;
# the laser sight held on the squeeze must hit the level in both eye images; in a two-player
# match a fired shot must leave along the weapon's direction and be listed; in the game's pause
# menu the flat picture must go to the headset as a quad; the pose command must answer over the
# debug server.
# Arguments: the program, the BIOS image, halcyne-mkdisc, the synthetic game, the test runtime's
# manifest and a work folder.
set -u
HALCYNE=$1 BIOS=$2 MKDISC=$3 GUEST=$4 XR_JSON=$5 WORK=$6
source "$(dirname "$0")/../../cmake/program_test_lib.sh"
source "$(dirname "$0")/../../cmake/debug_server_test_lib.sh"

rm -rf "$WORK"
A=$WORK/app
mkdir -p "$WORK/disc_root" "$A/bios" "$A/mods/bundled" || fail "no work folder"
cp "$GUEST" "$WORK/disc_root/GAME.EXE"
printf 'BOOT = cdrom:\\GAME.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n' >"$WORK/disc_root/SYSTEM.CNF"
"$MKDISC" "$WORK/disc_root" "$WORK/game.cue" >/dev/null || fail "halcyne-mkdisc failed"
# A hard link where it can be: the program is large and only its folder matters.
ln "$HALCYNE" "$A/halcyne" 2>/dev/null || cp "$HALCYNE" "$A/halcyne"
cp "$BIOS" "$A/bios/dazedude.bin"
cp -r "$(dirname "$HALCYNE")/mods/bundled/osrv.feature.vr" "$A/mods/bundled/" || fail "no bundled VR package"

# The digest table, computed as the set-up writer computes it: FNV-1a over whole words of the
# boot executable's own bytes at each range the plugin checks (the synthetic game's image holds
# its routines at their addresses), and the weapon's model digests over the node table and
# vertices in that image (each node's vertex count as four bytes, then eight bytes a vertex, or
# six for the position digest).
EXE=$WORK/disc_root/GAME.EXE
LOAD=$(od -An -tu4 -j 24 -N 4 "$EXE" | tr -d ' ')
fnv_bytes() {
    local h=2166136261 b
    for b in "$@"; do h=$(((((h ^ b) * 16777619)) & 0xFFFFFFFF)); done
    echo $h
}
exe_bytes() { od -An -v -tu1 -j $((2048 + $1 - LOAD)) -N "$2" "$EXE"; }
exe_word() { od -An -tu4 -j $((2048 + $1 - LOAD)) -N 4 "$EXE" | tr -d ' '; }
range() { printf '%s 0x%08X 0x%X 0x%08X\n' "$1" "$2" "$3" "$(fnv_bytes $(exe_bytes "$2" $(($3 / 4 * 4))))"; }
model_digests() {
    local header=$1 nodes count n at vcount g=() p=() bytes v
    nodes=$(exe_word "$header")
    count=$(exe_word $((header + 4)))
    for ((n = 0; n < count; n++)); do
        at=$(exe_word $((nodes + 8 * n)))
        vcount=$(exe_word $((nodes + 8 * n + 4)))
        bytes=($((vcount & 255)) $((vcount >> 8 & 255)) $((vcount >> 16 & 255)) $((vcount >> 24 & 255)))
        g+=("${bytes[@]}")
        p+=("${bytes[@]}")
        ((vcount)) || continue
        bytes=($(exe_bytes "$at" $((8 * vcount))))
        g+=("${bytes[@]}")
        for ((v = 0; v < vcount; v++)); do p+=("${bytes[@]:$((8 * v)):6}"); done
    done
    # Model rows name the model's node table; their length is not used.
    printf 'weapon 0 geometry 0x%08X 0x4 0x%08X\nweapon 0 position 0x%08X 0x4 0x%08X\n' "$header" \
        "$(fnv_bytes "${g[@]}")" "$header" "$(fnv_bytes "${p[@]}")"
}
{
    range "frame render" 0x80053BB4 0xF0
    range "gameplay render wait" 0x8009D828 0x1B8
    range "PutDrawEnv" 0x80018BB8 0xC0
    range "DrawOTag" 0x80018B48 0x70
    range "sp input layout" 0x80083C6C 0x144
    range "sp input layout tail" 0x80083DB0 0x54
    range "fp weapon routine" 0x800892E8 2672
    range "fp weapon tail" 0x8008DB98 180
    range "level vertex transformer" 0x80099960 0xB18
    range "scene draw bridge" 0x80090760 0xA74
    range "scene draw dispatcher" 0x80091854 0x348
    range "sp HUD builder" 0x8006C874 0x4CC
    range "sp HUD list" 0x8006B64C 0x2B4
    range "sp HUD finish" 0x8008F9F4 0xA4
    range "mp frame entry" 0x80054BC4 512
    range "mp camera" 0x80054E68 332
    range "mp scene" 0x8006E9D8 384
    range "mp shot camera" 0x8006C61C 656
    range "mp frustum" 0x80096EF4 144
    range "mp level" 0x80096AC8 1064
    range "mp actors" 0x80082598 580
    range "mp shot routine" 0x800486D0 1052
    range "mp shot basis" 0x8006C8B0 260
    model_digests 0x8009E000
} >"$A/osrv_digests.txt"

# The headset's controllers, scripted through the test runtime's control file (replaced whole).
CONTROL=$WORK/xr_control
controllers() {
    printf '%s\n' "$@" >"$CONTROL.new" && mv "$CONTROL.new" "$CONTROL"
}
controllers

# The game's routines lie where the program expects the code it was generated from: they are
# interpreted, as code written at run time is.
start_debug_run --unset=PSX_OPENXR --unset=PSX_VR_DESKTOP_MIRROR --unset=RECOMPLAUNCHER OSRV_VR_OPENXR=1 \
    PSX_STEREO_SHED=0 XR_RUNTIME_JSON="$XR_JSON" XRSTUB_CONTROL_FILE="$CONTROL" XRSTUB_VIEW_SIZE=512x240 \
    PSX_VR_MOVEMENT=1 PSX_VR_WEAPON_POSE=1 OSRV_VR_WEAPON_CALIBRATED=1 OSRV_VR_WEAPON_AIM=1 \
    PSX_VR_LASER=1 \
    PSX_FORCE_INTERP=1 PSX_RENDER_THREAD=0 PSX_NO_LAUNCHER=1 -- \
    --renderer opengl --disc "$WORK/game.cue" --mod-feature osrv.feature.vr/vr=on
active() { grep -q '^osrv-vr-diag: active bindings=20 ' "$A/run.out"; }
wait_for 900 active || { close_run $pid; fail "the VR plugin never activated: $(tail -5 "$A/run.out") $(tail -5 "$A/run.err")"; }
grep -q 'no digest table\|signature mismatch' "$A/run.out" &&
    { close_run $pid; fail "the digests were refused: $(grep -m2 'digest table\|mismatch' "$A/run.out")"; }

stat() { ask '"cmd":"openxr_stats","id":1' | member "$1"; }
projections() { echo $(($(stat submitted) - $(stat quad_submitted))); }
enough() { [ "$(projections)" -ge 30 ] 2>/dev/null; }
wait_for 900 enough || {
    close_run $pid
    fail "no stereo frames: $(ask '"cmd":"openxr_stats","id":2' | cut -c1-600) $(grep -m3 'stereo_proof\|OpenXR' "$A/run.out")"
}
grep -m1 '^osrv-vr-diag: stereo_proof attempt=1 ' "$A/run.out" | grep -q ' pairs=1 rendered=1 ' ||
    { close_run $pid; fail "the first pair: $(grep -m1 'stereo_proof' "$A/run.out")"; }
echo "stereo projection frames: $(projections)"

# The sticks move the player: the game reads the pad each frame and moves by its own response to
# the stick bytes, which the plugin makes from the controllers. The player's x, z and yaw words
# (signed, at 0x800B1020, 0x800B1028 and 0x800B102C) move only as the sticks say.
player() {
    local hex i w out=()
    hex=$(ask '"cmd":"read_ram","id":9,"addr":"0x800B1020","len":16' | sed -n 's/.*"hex":"\([0-9a-fA-F]*\)".*/\1/p')
    [ ${#hex} -eq 32 ] || return 1
    for i in 0 16 24; do
        w=$((16#${hex:i+6:2}${hex:i+4:2}${hex:i+2:2}${hex:i:2}))
        out+=($((w >= 2147483648 ? w - 4294967296 : w)))
    done
    echo "${out[@]}"
}
in_gameplay() { grep -q '^osrv-vr-input: mode=sp mp_player=0x00000000 sp_player=0x800B1000 ' "$A/run.out"; }
wait_for 300 in_gameplay ||
    { close_run $pid; fail "the controller source never saw the game: $(grep -m3 'osrv-vr-input' "$A/run.out")"; }
# still: the player stays where it is over a fifth of a second; its place is then x0 z0 yaw0.
still() {
    read -r x0 z0 yaw0 < <(player) || return 1
    sleep 0.2
    read -r x z yaw < <(player) && [ "$x $z $yaw" = "$x0 $z0 $yaw0" ]
}
still || { close_run $pid; fail "the player moved with the sticks centred: $x0 $z0 $yaw0 -> $x $z $yaw"; }
# moved WHAT: the one word the stick drives has gone past its start, the others are unchanged.
moved() {
    read -r x z yaw < <(player) || return 1
    case $1 in
    forward) [ "$z" -gt $((z0 + 500)) ] && [ "$x" = "$x0" ] && [ "$yaw" = "$yaw0" ] ;;
    turn) [ "$yaw" -gt $((yaw0 + 500)) ] && [ "$x" = "$x0" ] && [ "$z" = "$z0" ] ;;
    strafe) [ "$x" -lt $((x0 - 500)) ] && [ "$z" = "$z0" ] && [ "$yaw" = "$yaw0" ] ;;
    esac
}
check_stick() {
    local what=$1
    shift
    controllers "$@"
    wait_for 300 moved "$what" ||
        { close_run $pid; fail "$what: the player went $x0 $z0 $yaw0 -> $x $z $yaw $(grep -m3 'osrv-vr-input' "$A/run.out")"; }
    controllers 'action thumbstick 0 1 0 0' 'action thumbstick 1 1 0 0'
    wait_for 100 still || { close_run $pid; fail "$what: the player kept moving with the sticks centred"; }
}
check_stick forward 'action thumbstick 0 1 0 1'
check_stick turn 'action thumbstick 1 1 1 0'
check_stick strafe 'action thumbstick 0 1 -1 0'
echo "sticks moved the player to x=$x0 z=$z0 yaw=$yaw0"

# The held weapon follows the right grip in both eyes, and the weapon pose command turns it with
# no tracked hand. The game projects the weapon's vertices through the GTE, where the plugin has
# put the weapon's composed pose, and draws them as bright green triangles over the level: in
# each eye image the headset received, the mean of those pixels is the weapon's place.
# weapon IMAGE: "x y count" of the weapon's pixels in a dumped eye image (a binary PPM).
weapon() {
    od -An -v -tu1 "$1" | awk -v W=512 '
        { for (i = 1; i <= NF; i++) {
            if (lines < 3) { if ($i == 10) lines++; continue }
            c[k++ % 3] = $i
            if (k % 3) continue
            if (c[1] > 160 && c[0] < 96 && c[2] < 96) { sx += p % W; sy += int(p / W); n++ }
            p++
        } }
        END { if (n) printf "%d %d %d\n", sx / n, sy / n, n; else print "0 0 0" }'
}
# settle CONTROL...: the controllers set, and four headset frames passed since.
settle() {
    controllers "$@"
    local s0
    s0=$(stat submitted)
    frames_passed() { [ "$(stat submitted)" -ge $((s0 + 4)) ] 2>/dev/null; }
    wait_for 300 frames_passed || { close_run $pid; fail "no frames after the controllers changed"; }
}
DUMPS=0
# eyes CONTROL...: the controllers set, then four frames later both eye images dumped; sets EYES
# to "x0 y0 n0 x1 y1 n1": the weapon in the left and in the right eye.
eyes() {
    settle "$@"
    DUMPS=$((DUMPS + 1))
    local at=$WORK/eye$DUMPS
    rm -f "$at-0.ppm" "$at-1.ppm"
    controllers "$@" "dump $at"
    wait_for 300 eval "[ -s $at-0.ppm ] && [ -s $at-1.ppm ]" || { close_run $pid; fail "no eye images"; }
    EYES="$(weapon "$at-0.ppm") $(weapon "$at-1.ppm")"
}
# The right grip and aim poses at x, y, z metres (the head is at 1.6 m), tracked or lost.
grip_at() { GRIP=("hand 1 0 1 15 0 0 0 1 $*" "hand 1 1 1 15 0 0 0 1 $*"); }
GRIP_LOST=("hand 1 0 0 0 0 0 0 1 0 0 0" "hand 1 1 0 0 0 0 0 1 0 0 0")
# moved WHAT BEFORE AFTER: the weapon is in both eyes both times and went right in each.
moved_right() {
    local what=$1 b=($2) a=($3)
    ((b[2] > 20 && b[5] > 20 && a[2] > 20 && a[5] > 20)) ||
        { close_run $pid; fail "$what: the weapon is missing from an eye image: before ${b[*]} after ${a[*]}"; }
    ((a[0] > b[0] + 10 && a[3] > b[3] + 10)) ||
        { close_run $pid; fail "$what: the weapon did not move right in both eyes: before ${b[*]} after ${a[*]}"; }
    echo "$what: the weapon went from ${b[0]},${b[1]} to ${a[0]},${a[1]} (left eye), ${b[3]},${b[4]} to ${a[3]},${a[4]} (right eye)"
}
# moved_after WHAT BEFORE VAR DUMP CONTROL...: DUMP (eyes or scene_eyes) with the controllers, then
# moved_right on the weapon it leaves in VAR. An eye drawn while a slow host frame (a loaded
# machine) left the tracked pose older than the weapon takes shows the game's own weapon: dump
# again then, a few times at most.
moved_after() {
    local what=$1 before=$2 var=$3 dump=$4 tries b a
    shift 4
    b=($before)
    for tries in 1 2 3 4 5; do
        "$dump" "$@"
        a=(${!var})
        ((a[2] > 20 && a[5] > 20 && a[0] > b[0] + 10 && a[3] > b[3] + 10)) && break
    done
    moved_right "$what" "$before" "${!var}"
}
grip_at 0.10 1.40 -0.40
eyes "${GRIP[@]}"
near=$EYES
grip_at 0.20 1.40 -0.40
moved_after "the grip 0.1 m to the right" "$near" EYES eyes "${GRIP[@]}"
eyes "${GRIP_LOST[@]}"
lost=$EYES
got=$(ask '"cmd":"mod_cmd","id":10,"name":"osrv.vr.weapon.pose","args":"yaw=20000"')
case $got in *'"result":1'*'x=0 yaw_mdeg=20000 lost=0'*) ;; *) close_run $pid; fail "weapon pose: $got" ;; esac
moved_after "the weapon pose command's yaw of 20 degrees, no hand tracked" "$lost" EYES eyes "${GRIP_LOST[@]}"
got=$(ask '"cmd":"mod_cmd","id":11,"name":"osrv.vr.weapon.pose","args":"reset"')
case $got in *'"result":1'*'x=0 yaw_mdeg=0 lost=0'*) ;; *) close_run $pid; fail "weapon pose reset: $got" ;; esac

# The wrist panels: each pair the game's HUD is drawn alone over black and over white, and the
# matte of the two makes two panels, the health bar (orange) posed 6 cm above the left grip and the
# ammo counter (blue) above the right one, drawn into both eye images the headset receives. The
# game's own HUD stays in the screen's top corners (above row 48); below them, orange and blue
# pixels are the panels'.
# The game's prompt (a purple square from the player's input block, one of the HUD's elements)
# stays on the screen and is left out of the panels.
# panel IMAGE COLOUR [top]: "x y count" of that colour's pixels below the corners in a dumped eye
# image (with "top", in the corners).
panel() {
    od -An -v -tu1 "$1" | awk -v W=512 -v K="$2" -v T="${3:-}" '
        { for (i = 1; i <= NF; i++) {
            if (lines < 3) { if ($i == 10) lines++; continue }
            c[k++ % 3] = $i
            if (k % 3) continue
            r = c[0]; g = c[1]; b = c[2]
            if (K == "orange") hit = r > 200 && g > 150 && g < 225 && b < 90
            else if (K == "purple") hit = r > 100 && r < 160 && g < 64 && b > 200
            else hit = b > 200 && r < 90 && g > 150 && g < 225
            if (hit && (T == "top") == (p < 48 * W)) { sx += p % W; sy += int(p / W); n++ }
            p++
        } }
        END { if (n) printf "%d %d %d\n", sx / n, sy / n, n; else print "0 0 0" }'
}
hud() {
    ask '"cmd":"mod_cmd","id":17,"name":"osrv.vr.hud","args":""' |
        sed -n 's/.*\\"ready\\":\([0-9]*\),\\"replacement\\":\([0-9]*\),\\"captures\\":\([0-9]*\),\\"failures\\":\([0-9]*\)}.*/\1 \2 \3 \4/p'
}
# hud_reads "READY REPLACEMENT": the HUD command's current frame reads so (HUD set). A frame whose
# hand poses a slow host frame left older than the HUD takes places no panel: the next one does.
hud_reads() {
    HUD=($(hud))
    [ "${HUD[0]} ${HUD[1]}" = "$1" ]
}
# panels: both eyes dumped with the controllers given; PANELS is "left right" of each eye's
# panel(orange) and panel(blue), HUD the command's "ready replacement captures failures". Every
# case here leaves at least one hand tracked, so a dump with no panel at all is a frame whose hand
# poses a slow host frame left older than the HUD takes (a loaded machine): dump again then, a few
# times at most.
panels() {
    local tries q
    for tries in 1 2 3 4 5; do
        eyes "$@"
        PANELS="$(panel "$WORK/eye$DUMPS-0.ppm" orange) $(panel "$WORK/eye$DUMPS-0.ppm" blue)"
        PANELS="$PANELS $(panel "$WORK/eye$DUMPS-1.ppm" orange) $(panel "$WORK/eye$DUMPS-1.ppm" blue)"
        q=($PANELS)
        ((q[2] + q[5] + q[8] + q[11] > 0)) && break
    done
    PROMPT="$(panel "$WORK/eye$DUMPS-0.ppm" purple) $(panel "$WORK/eye$DUMPS-1.ppm" purple)"
    PROMPT="$PROMPT $(panel "$WORK/eye$DUMPS-0.ppm" purple top) $(panel "$WORK/eye$DUMPS-1.ppm" purple top)"
    HUD=($(hud))
}
# near X Y N WANT_X WANT_Y: a panel of at least 100 pixels within 8 pixels of where it should be.
near() { (($3 >= 100 && $1 - $4 <= 8 && $4 - $1 <= 8 && $2 - $5 <= 8 && $5 - $2 <= 8)); }
left_at() { LEFT=("hand 0 0 1 15 0 0 0 1 $*" "hand 0 1 1 15 0 0 0 1 $*"); }
LEFT_LOST=("hand 0 0 0 0 0 0 0 1 0 0 0" "hand 0 1 0 0 0 0 0 1 0 0 0")
h0=($(hud))
[ ${#h0[@]} -eq 4 ] || { close_run $pid; fail "osrv.vr.hud: $(ask '"cmd":"mod_cmd","id":17,"name":"osrv.vr.hud","args":""')"; }
# The grips 0.4 m ahead and 0.2 m below the eyes (which are 64 mm apart), 25 cm apart: 0.4 m away
# the 90-degree view is 0.8 m across 512 pixels. Each panel's coloured rectangle sits left of its
# panel's centre, and the right eye sees both 41 pixels further left.
left_at -0.15 1.40 -0.40
grip_at 0.10 1.40 -0.40
panels "${LEFT[@]}" "${GRIP[@]}"
p=($PANELS)
near ${p[@]:0:3} 166 137 && near ${p[@]:3:3} 322 159 && near ${p[@]:6:3} 125 137 && near ${p[@]:9:3} 281 159 ||
    { close_run $pid; fail "the wrist panels are not at the grips: $PANELS (hud ${HUD[*]})"; }
wait_for 100 hud_reads "3 3"
[ "${HUD[0]} ${HUD[1]} ${HUD[3]}" = "3 3 0" ] && ((HUD[2] > h0[2])) ||
    { close_run $pid; fail "osrv.vr.hud: ${h0[*]} then ${HUD[*]} (ready replacement captures failures)"; }
q=($PROMPT)
((q[2] == 0 && q[5] == 0 && q[8] >= 300 && q[11] >= 300)) ||
    { close_run $pid; fail "the prompt: in the panels, then on the screen, per eye: $PROMPT"; }
at=$PANELS
echo "wrist panels: health at ${p[0]},${p[1]} ammo at ${p[3]},${p[4]} (left eye), ${p[6]},${p[7]} and ${p[9]},${p[10]} (right eye); HUD captures ${h0[2]} -> ${HUD[2]}"
# The left grip 10 cm to the right: its panel follows it 64 pixels in both eyes, the other stays.
left_at -0.05 1.40 -0.40
panels "${LEFT[@]}" "${GRIP[@]}"
b=($at) p=($PANELS)
near ${p[@]:0:3} $((b[0] + 64)) ${b[1]} && near ${p[@]:6:3} $((b[6] + 64)) ${b[7]} &&
    near ${p[@]:3:3} ${b[3]} ${b[4]} && near ${p[@]:9:3} ${b[9]} ${b[10]} ||
    { close_run $pid; fail "the left panel did not follow its grip: $at then $PANELS"; }
# The left hand lost: no left panel, the right one stays.
panels "${LEFT_LOST[@]}" "${GRIP[@]}"
p=($PANELS)
wait_for 100 hud_reads "3 2"
((p[2] == 0 && p[8] == 0)) && near ${p[@]:3:3} ${b[3]} ${b[4]} && near ${p[@]:9:3} ${b[9]} ${b[10]} &&
    [ "${HUD[0]} ${HUD[1]}" = "3 2" ] ||
    { close_run $pid; fail "the left panel with its hand lost: $PANELS (hud ${HUD[*]})"; }
echo "the left panel followed its grip 10 cm to the right and went with its hand"

# The laser sight: with the right squeeze held, a red line from the tracked weapon ends in a dot
# on the synthetic level (a wall of two triangles in the level tree the level routine hands to
# the plugin's level role) in both eye images; released, no red is drawn.
# laser IMAGE: the number of the laser's red pixels in a dumped eye image.
laser() {
    od -An -v -tu1 "$1" | awk '
        { for (i = 1; i <= NF; i++) {
            if (lines < 3) { if ($i == 10) lines++; continue }
            c[k++ % 3] = $i
            if (k % 3) continue
            if (c[0] > 150 && c[1] < 60 && c[2] < 60) n++
        } }
        END { print n + 0 }'
}
grip_at 0.10 1.40 -0.40
eyes "${GRIP[@]}" 'action squeeze 1 1 1 0'
red=($(laser "$WORK/eye$DUMPS-0.ppm") $(laser "$WORK/eye$DUMPS-1.ppm"))
((red[0] >= 3 && red[1] >= 3)) || { close_run $pid; fail "no laser in an eye image: red pixels ${red[*]}"; }
for eye in 0 1; do
    got=$(ask "\"cmd\":\"mod_cmd\",\"id\":12,\"name\":\"osrv.vr.laser\",\"args\":\"eye=$eye\"")
    case $got in *'\"valid\":1,\"hit\":1,'*'\"levels\":1,\"level_valid\":1,\"weapon_valid\":1,\"grip\":1,'*) ;;
    *) close_run $pid; fail "the laser of eye $eye: $got" ;; esac
done
echo "laser held: red pixels ${red[0]} (left eye), ${red[1]} (right eye), a hit on the level in both"
eyes "${GRIP[@]}" 'action squeeze 1 1 0 0'
red=($(laser "$WORK/eye$DUMPS-0.ppm") $(laser "$WORK/eye$DUMPS-1.ppm"))
((red[0] == 0 && red[1] == 0)) || { close_run $pid; fail "a laser with the squeeze released: red pixels ${red[*]}"; }
# Each eye's laser reads as its last draw left it: cleared once nothing is drawn.
for eye in 0 1; do
    got=$(ask "\"cmd\":\"mod_cmd\",\"id\":20,\"name\":\"osrv.vr.laser\",\"args\":\"eye=$eye\"")
    case $got in *'\"valid\":0,\"hit\":0,'*) ;;
    *) close_run $pid; fail "the laser of eye $eye after the release: $got" ;; esac
done
echo "laser released: no red pixels, and both eyes' laser results read cleared"

# The single-player weapon path: asked through its request word, the game draws the weapon
# through the scene's draw instead (magenta), whose arena is too full for it. The plugin's filter
# on that draw runs it itself for each eye, lending it the spare end of the arena's other bank
# after walking the ordering table, with the tracked pose put into the GTE by its project hook;
# the arena's words are the game's again afterwards.
# magenta IMAGE: "x y count" of the scene weapon's pixels in a dumped eye image.
magenta() {
    od -An -v -tu1 "$1" | awk -v W=512 '
        { for (i = 1; i <= NF; i++) {
            if (lines < 3) { if ($i == 10) lines++; continue }
            c[k++ % 3] = $i
            if (k % 3) continue
            if (c[0] > 160 && c[2] > 160 && c[1] < 96) { sx += p % W; sy += int(p / W); n++ }
            p++
        } }
        END { if (n) printf "%d %d %d\n", sx / n, sy / n, n; else print "0 0 0" }'
}
counter() {
    ask '"cmd":"mod_counters","id":18' | grep -o "{\"name\":\"$1\",\"count\":[0-9]*" | sed 's/.*://' | grep . || echo 0
}
scene_eyes() {
    eyes "$@"
    SCENE="$(magenta "$WORK/eye$DUMPS-0.ppm") $(magenta "$WORK/eye$DUMPS-1.ppm")"
}
# game_request BITS: the game's request word (one hex digit).
game_request() { ask "\"cmd\":\"write_bulk\",\"id\":13,\"addr\":\"0x80160000\",\"hex\":\"0${1}000000\"" | grep -q '"ok":true'; }
spare0=$(counter osrv.vr.weapon.sp.spare_arena) apply0=$(counter osrv.vr.weapon.sp.apply)
game_request 4 || { close_run $pid; fail "cannot ask for the scene's weapon draw"; }
grip_at 0.10 1.40 -0.40
scene_eyes "${GRIP[@]}"
near_scene=$SCENE
s=($SCENE) e=($EYES)
((e[2] == 0 && e[5] == 0)) || { close_run $pid; fail "the player render's weapon is still drawn: $EYES"; }
grip_at 0.20 1.40 -0.40
moved_after "the scene-drawn weapon, the grip 0.1 m to the right" "$near_scene" SCENE scene_eyes "${GRIP[@]}"
spare=$(counter osrv.vr.weapon.sp.spare_arena) apply=$(counter osrv.vr.weapon.sp.apply)
((spare > spare0 && apply > apply0)) ||
    { close_run $pid; fail "the single-player path: spare arena $spare0 -> $spare, applied $apply0 -> $apply"; }
arena=$(ask '"cmd":"read_ram","id":19,"addr":"0x800A5358","len":8')
case $arena in *'"hex":"9cff1780ffff1780"'*) ;; *) close_run $pid; fail "the arena words after the pairs: $arena" ;; esac
echo "single-player path: spare arena lent $((spare - spare0)) times, the tracked pose applied $((apply - apply0)) times"
game_request 0 || { close_run $pid; fail "cannot clear the requests"; }

# A shot in a two-player match leaves along the weapon's direction: the game (asked through its
# request word) starts the match and then fires its first player's sidearm through its shot
# routine; the plugin aims the shot from the tracked weapon, writes the pose into the shot object
# and lists the shot. Turned 20 degrees to the left, the weapon turns the next shot with it.
shot() { ask "\"cmd\":\"mod_cmd\",\"id\":14,\"name\":\"osrv.vr.shot\",\"args\":\"$1\""; }
game_request 1 || { close_run $pid; fail "cannot start the two-player match"; }
camera_ready() { shot camera | grep -q '\\"valid\\":1,'; }
wait_for 300 camera_ready || { close_run $pid; fail "no shot camera in the two-player match: $(shot camera)"; }
got=$(shot start)
case $got in *'"result":1'*'\"capture\":1,\"count\":0,'*) ;; *) close_run $pid; fail "shot start: $got" ;; esac
# fire: the game fires; SHOT is the reply for the shot it listed, AIMED its aimed position and
# angles, and the shot object's own pose must be that aimed pose. A tracked pose older than the
# aim allows (a host frame slower than that on a loaded machine) makes the shot fall back to the
# game's own aim, counted as such (by the sidearm's aim, or by the hand-fixed weapon's once the
# weapon pose is on): the game fires again then, a few times at most.
LISTED=0
fallbacks() {
    echo $(($(counter osrv.vr.shot.sidearm.tracking_fallback) + $(counter osrv.vr.shot.weapon.tracking_fallback)))
}
fire() {
    local word hex i w pose=() tries fallback now
    fired() { word=$(ask '"cmd":"read_ram","id":15,"addr":"0x80160000","len":4'); case $word in *'"hex":"01000000"'*) return 0 ;; esac; return 1; }
    for tries in 1 2 3 4 5; do
        fallback=$(fallbacks)
        game_request 3 || { close_run $pid; fail "cannot fire"; }
        wait_for 300 fired || { close_run $pid; fail "the game did not fire"; }
        SHOT=$(shot "read=$LISTED")
        LISTED=$((LISTED + 1))
        case $SHOT in *'\"eligible\":1,'*'\"aimed\":1,'*) break ;; esac
        now=$(fallbacks)
        [ "$now" -gt "$fallback" ] && [ $tries -lt 5 ] ||
            { close_run $pid; fail "shot $((LISTED - 1)) was not aimed (try $tries, fallbacks $fallback -> $now): $SHOT"; }
        settle "${turned_or_straight[@]}"
    done
    AIMED=($(echo "$SHOT" | sed -n 's/.*aimed_position\\":\[\([-0-9,]*\)\],\\"aimed_angles\\":\[\([-0-9,]*\)\].*/\1,\2/p' | tr ',' ' '))
    [ ${#AIMED[@]} -eq 6 ] || { close_run $pid; fail "shot $((LISTED - 1)): no aimed pose in $SHOT"; }
    hex=$(ask '"cmd":"read_ram","id":16,"addr":"0x800B8220","len":40' | sed -n 's/.*"hex":"\([0-9a-f]*\)".*/\1/p')
    for i in 0 8 16 56 64 72; do
        w=$((16#${hex:i+6:2}${hex:i+4:2}${hex:i+2:2}${hex:i:2}))
        pose+=($((w >= 2147483648 ? w - 4294967296 : w)))
    done
    [ "${pose[*]}" = "${AIMED[*]}" ] || { close_run $pid; fail "shot $((LISTED - 1)) left with ${pose[*]}, aimed ${AIMED[*]}"; }
}
grip_at 0.10 1.40 -0.40
turned_or_straight=("${GRIP[@]}")
settle "${turned_or_straight[@]}"
fire
straight=("${AIMED[@]}")
# A quarter turn is 2^30 in the shot's angles: 20 degrees about the vertical is 238,609,294.
turned_grip=("hand 1 0 1 15 0 0.173648 0 0.984808 0.10 1.40 -0.40" "hand 1 1 1 15 0 0.173648 0 0.984808 0.10 1.40 -0.40")
turned_or_straight=("${turned_grip[@]}")
settle "${turned_or_straight[@]}"
fire
yaw=$((AIMED[4] - straight[4]))
((straight[3] == AIMED[3] && straight[5] == AIMED[5] && yaw > 190000000 && yaw < 290000000)) ||
    { close_run $pid; fail "the turned weapon's shot: angles ${straight[*]:3} then ${AIMED[*]:3}"; }
got=$(shot status)
case $got in *'\"capture\":1,\"count\":'$LISTED',\"overflow\":0'*) ;; *) close_run $pid; fail "shot status: $got" ;; esac
echo "shots aimed along the weapon: angles ${straight[*]:3}, then turned ${AIMED[*]:3}"

# The game's own pause menu (its guard words and flag written into RAM): the flat picture goes to
# the headset as a quad, and no pairs are rendered.
ask '"cmd":"write_bulk","id":3,"addr":"0x8006E958","hex":"0a80023cf070428c000000007b014014"' | grep -q '"ok":true' &&
    ask '"cmd":"write_bulk","id":4,"addr":"0x8006EA04","hex":"0a80023c01000324f07043ac"' | grep -q '"ok":true' &&
    ask '"cmd":"write_bulk","id":5,"addr":"0x800A70F0","hex":"01000000"' | grep -q '"ok":true' ||
    { close_run $pid; fail "cannot write the pause state"; }
q0=$(stat quad_submitted)
quads() { [ "$(stat quad_submitted)" -ge "$((q0 + 30))" ] 2>/dev/null; }
wait_for 900 quads || { close_run $pid; fail "no flat quad in the pause menu: $(ask '"cmd":"openxr_stats","id":6' | cut -c1-400)"; }
echo "pause menu quads: $(($(stat quad_submitted) - q0))"

got=$(ask '"cmd":"mod_cmd","id":7,"name":"osrv.vr.stereo.pose","args":"yaw=1000"')
case $got in *'"result":1'*'yaw_mdeg=1000'*) ;; *) close_run $pid; fail "stereo pose: $got" ;; esac

got=$(ask '"cmd":"quit","id":8')
case $got in *'"ok":true'*) ;; *) close_run $pid; fail "quit: $got" ;; esac
wait_for 200 eval "! kill -0 $pid 2>/dev/null" || { close_run $pid; fail "quit did not end the program"; }
wait $pid
# Read once the program has ended and its output is all written.
xr_validation_verdict "$A/run.out" "$A/run.err"
grep -q '^osrv-vr-menu: mode=sp paused=1 source=native$' "$A/run.out" || fail "no paused line"
echo "vr stereo program test: PASS"
remove_work "$WORK"
