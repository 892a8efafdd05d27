#!/bin/bash
# The VR plugin in the running program on the demo disc, which has no digest table beside the
# program: the bundled VR feature switched on, the plugin activates, says once why it stays flat,
# the game runs on, and the stereo pose, HUD, shot and marker commands answer over the debug
# server (a save-state load reaches the markers).
# Arguments: the program, the BIOS image, the demo disc and a work folder.
set -u
PROGRAM=$1 BIOS=$2 CUE=$3 WORK=$4
source "$(dirname "$0")/../../cmake/program_test_lib.sh"
source "$(dirname "$0")/../../cmake/debug_server_test_lib.sh"

rm -rf "$WORK"
A=$WORK/app
mkdir -p "$A/bios" "$A/mods/bundled" || fail "no work folder"
# A hard link where it can be: the program is large and only its folder matters.
ln "$PROGRAM" "$A/halcyne" 2>/dev/null || cp "$PROGRAM" "$A/halcyne"
cp "$BIOS" "$A/bios/dazedude.bin"
cp -r "$(dirname "$PROGRAM")/mods/bundled/osrv.feature.vr" "$A/mods/bundled/" || fail "no bundled VR package"

start_debug_run --unset=OSRV_VR_OPENXR --unset=PSX_OPENXR_ENABLE --unset=RECOMPLAUNCHER OSRV_VR_STEREO_PROOF=1 \
    PSX_VR_MOVEMENT=1 \
    PSX_RENDER_THREAD=0 PSX_NO_LAUNCHER=1 -- --renderer opengl --disc "$CUE" --mod-feature osrv.feature.vr/vr=on
active() { grep -q '^osrv-vr-diag: active bindings=20 ' "$A/run.out"; }
wait_for 900 active || { close_run $pid; fail "the VR plugin never activated: $(tail -5 "$A/run.out") $(tail -5 "$A/run.err")"; }
# The viewmodel hooks' line comes once, at the start of the run, not again with the activation.
vm=$(grep -c '^osrv-vr-weapon: viewmodel hooks enter=1 project=1 leave=1$' "$A/run.out")
[ "$vm" = 1 ] || { close_run $pid; fail "the run said the viewmodel hooks $vm times"; }
n=$(grep -c '^osrv-vr-diag: no digest table (' "$A/run.out")
[ "$n" = 1 ] || { close_run $pid; fail "want one line about the missing digest table, got $n"; }

got=$(ask '"cmd":"mod_cmd","id":1,"name":"osrv.vr.stereo.pose","args":"yaw=1000,pitch=-500"')
case $got in *'"result":1'*'yaw_mdeg=1000 pitch_mdeg=-500 head_milli=0,0,0'*) ;;
    *) close_run $pid; fail "stereo pose: $got" ;; esac
got=$(ask '"cmd":"mod_cmd","id":2,"name":"osrv.vr.weapon.camera-offset","args":"up=0.05"')
case $got in *'"result":1'*'\"up\":0.050000'*) ;; *) close_run $pid; fail "camera offset: $got" ;; esac
# The weapon pose drives the held weapon without a headset; nothing was captured on this disc.
got=$(ask '"cmd":"mod_cmd","id":8,"name":"osrv.vr.weapon.pose","args":"x=0x10,yaw=-90000"')
case $got in *'"result":1'*'x=16 yaw_mdeg=-90000 lost=0'*) ;; *) close_run $pid; fail "weapon pose: $got" ;; esac
got=$(ask '"cmd":"mod_cmd","id":9,"name":"osrv.vr.weapon.pose","args":"x=5 speed=1"')
case $got in *'"ok":false'*) ;; *) close_run $pid; fail "weapon pose with an unknown word: $got" ;; esac
got=$(ask '"cmd":"mod_cmd","id":10,"name":"osrv.vr.weapon.space","args":""')
case $got in *'"result":1'*'{\"valid\":false,\"sequence\":0}'*) ;; *) close_run $pid; fail "weapon space: $got" ;; esac
# Shots and aim markers: the capture starts empty, and a save-state load through the program's
# own path advances the marker generation.
got=$(ask '"cmd":"mod_cmd","id":11,"name":"osrv.vr.shot","args":"start"')
case $got in *'"result":1'*'{\"capture\":1,\"count\":0,\"overflow\":0}'*) ;; *) close_run $pid; fail "shot start: $got" ;; esac
got=$(ask '"cmd":"mod_cmd","id":12,"name":"osrv.vr.shot","args":"read=0"')
case $got in *'"ok":false'*) ;; *) close_run $pid; fail "shot read past the count: $got" ;; esac
got=$(ask '"cmd":"mod_cmd","id":13,"name":"osrv.vr.shot","args":"camera"')
case $got in *'"result":1'*'{\"valid\":0,\"owner\":0,\"cycle\":0,'*'\"native_position\":[0,0,0]}'*) ;;
    *) close_run $pid; fail "shot camera: $got" ;; esac
got=$(ask '"cmd":"mod_cmd","id":14,"name":"osrv.vr.marker","args":"freeze"')
case $got in *'"result":1'*'{\"enabled\":0,\"frozen\":1,\"valid\":0,\"generation\":0,\"expected_generation\":0,'*) ;;
    *) close_run $pid; fail "marker freeze: $got" ;; esac
got=$(ask '"cmd":"savestate","id":15,"op":"save","slot":3')
case $got in *'"ok":true'*) ;; *) close_run $pid; fail "save: $got" ;; esac
wait_for 300 grep -q '^savestate: SAVED slot 3 ' "$A/run.err" || { close_run $pid; fail "no save: $(grep savestate "$A/run.err")"; }
got=$(ask '"cmd":"savestate","id":16,"op":"load","slot":3')
case $got in *'"ok":true'*) ;; *) close_run $pid; fail "load: $got" ;; esac
loaded() { ask '"cmd":"mod_cmd","id":17,"name":"osrv.vr.marker","args":"status"' | grep -q '\\"loads\\":1,'; }
wait_for 300 loaded || { close_run $pid; fail "the load did not reach the markers: $(grep savestate "$A/run.err")"; }
got=$(ask '"cmd":"mod_cmd","id":18,"name":"osrv.vr.marker","args":"status"')
case $got in *'"result":1'*'\"frozen\":1,\"valid\":0,\"generation\":0,\"expected_generation\":1,'*) ;;
    *) close_run $pid; fail "marker status after the load: $got" ;; esac
got=$(ask '"cmd":"mod_cmd","id":19,"name":"osrv.vr.marker","args":"origins"')
case $got in *'"result":1'*'{\"count\":0,\"overflow\":0}'*) ;; *) close_run $pid; fail "marker origins: $got" ;; esac
got=$(ask '"cmd":"mod_cmd","id":20,"name":"osrv.vr.shot","args":"stop"')
case $got in *'"result":1'*'{\"capture\":0,\"count\":0,\"overflow\":0}'*) ;; *) close_run $pid; fail "shot stop: $got" ;; esac
# The laser and the muzzle capture answer; on this disc no eye was drawn and nothing was stored.
got=$(ask '"cmd":"mod_cmd","id":21,"name":"osrv.vr.laser","args":""')
case $got in *'"result":1'*'{\"valid\":0,\"hit\":0,\"eye\":0,'*'\"control\":[0,0,0,0,0,0,0,0]}'*) ;;
    *) close_run $pid; fail "laser: $got" ;; esac
got=$(ask '"cmd":"mod_cmd","id":22,"name":"osrv.vr.laser","args":"level=8"')
case $got in *'"result":0'*) ;; *) close_run $pid; fail "laser level 8: $got" ;; esac
got=$(ask '"cmd":"mod_cmd","id":23,"name":"osrv.vr.muzzle","args":"capture"')
case $got in *'"result":1'*'{\"enabled\":1,\"requested\":1,\"valid\":0,\"stored_valid\":0,\"sequence\":0,'*) ;;
    *) close_run $pid; fail "muzzle capture: $got" ;; esac
got=$(ask '"cmd":"mod_cmd","id":24,"name":"osrv.vr.muzzle","args":"read=0"')
case $got in *'"ok":false'*) ;; *) close_run $pid; fail "muzzle read without a stored pair: $got" ;; esac
got=$(ask '"cmd":"mod_cmd","id":25,"name":"osrv.vr.muzzle","args":"stop"')
case $got in *'"result":1'*'{\"enabled\":0,'*) ;; *) close_run $pid; fail "muzzle stop: $got" ;; esac
# Movement puts the VR controllers on port 0; without the digest table the layout check refuses
# and the source says so once.
grep -q '^osrv-vr-input: enabled=1 ' "$A/run.out" || { close_run $pid; fail "movement did not install the source"; }
polled() { grep -q '^osrv-vr-input: callback stereo=0 input=' "$A/run.out"; }
wait_for 600 polled || { close_run $pid; fail "the controller source was never polled"; }

# The HUD dump goes into a folder of the debug output folder (the working folder here), and
# nowhere else; it makes no folder of its own.
got=$(ask '"cmd":"mod_cmd","id":5,"name":"osrv.vr.hud","args":"dump=x"')
case $got in *'"result":1'*'\"dumped\":0'*) ;; *) close_run $pid; fail "hud dump without its folder: $got" ;; esac
[ ! -e "$A/x" ] || { close_run $pid; fail "the hud dump made its folder"; }
mkdir "$A/x"
got=$(ask '"cmd":"mod_cmd","id":6,"name":"osrv.vr.hud","args":"dump=x"')
case $got in *'"result":1'*'\"dumped\":1'*) ;; *) close_run $pid; fail "hud dump: $got" ;; esac
for f in hud-black.rgba:491520 hud-white.rgba:491520 hud-left.rgba:50176 hud-right.rgba:21760; do
    size=$(stat -c %s "$A/x/${f%%:*}" 2>/dev/null)
    [ "$size" = "${f##*:}" ] || { close_run $pid; fail "hud dump ${f%%:*}: size ${size:-none}"; }
done
got=$(ask '"cmd":"mod_cmd","id":7,"name":"osrv.vr.hud","args":"dump=../x"')
case $got in *'"result":0'*'\"dumped\":0'*) ;; *) close_run $pid; fail "hud dump outside the folder: $got" ;; esac
[ ! -e "$WORK/x" ] || { close_run $pid; fail "hud dump left the debug output folder"; }

# The game runs flat: frames go on and no role was hooked.
frames() { ask '"cmd":"frame","id":3' | member frame; }
f0=$(frames)
more_frames() { [ "$(frames)" -gt "$((f0 + 30))" ] 2>/dev/null; }
wait_for 600 more_frames || { close_run $pid; fail "the game stopped: $(ask '"cmd":"frame","id":4')"; }
if grep -q 'stereo_proof attempt=\|verified role=' "$A/run.out"; then
    close_run $pid
    fail "a role was used without its digest: $(grep -m3 'stereo_proof\|verified role' "$A/run.out")"
fi

got=$(ask '"cmd":"quit","id":5')
case $got in *'"ok":true'*) ;; *) close_run $pid; fail "quit: $got" ;; esac
wait_for 200 eval "! kill -0 $pid 2>/dev/null" || { close_run $pid; fail "quit did not end the program"; }
wait $pid
grep "^osrv-vr" "$A/run.out" | head -12

# VR asked of the headset where no OpenXR runtime can be loaded: the program's own line says so,
# alone, and the game runs on flat.
(cd "$A" && exec env --unset=PSX_HEADLESS --unset=PSX_LOAD_SLOT --unset=RECOMPLAUNCHER PSX_NO_LAUNCHER=1 \
    PSX_FAIL_FAST_UNKNOWN_DISPATCH=0 SDL_AUDIODRIVER=dummy OSRV_VR_OPENXR=1 XR_RUNTIME_JSON="$WORK/no_runtime.json" \
    XDG_DATA_HOME="$A/data" ./halcyne --renderer opengl --disc "$CUE" --mod-feature osrv.feature.vr/vr=on \
    >xr.out 2>xr.err) &
pid=$!
said() { grep -q '^halcyne: VR cannot start: .*; the game plays flat in the window$' "$A/xr.err"; }
wait_for 900 said || { close_run $pid; fail "no line of the program's own when VR cannot start: $(grep -v '^tty' "$A/xr.err" | tail -5)"; }
sleep 2
kill -0 $pid 2>/dev/null || fail "the run ended when VR could not start: $(tail -3 "$A/xr.err")"
close_run $pid
[ "$(grep -c '^halcyne: VR cannot start: ' "$A/xr.err")" = 1 ] || fail "the line was said more than once"
# Its line is all the player reads of it: the OpenXR loader's own messages stay unsaid.
grep -qi 'openxr-loader' "$A/xr.err" "$A/xr.out" &&
    fail "the OpenXR loader's messages came too: $(grep -i 'openxr-loader' "$A/xr.err" "$A/xr.out" | head -5)"
echo "vr program test: PASS"
remove_work "$WORK"
