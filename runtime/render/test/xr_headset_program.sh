#!/bin/bash
# The headset in the running program on the demo disc, behind the real OpenXR loader and the test
# runtime: VR requested by environment, a test package switching on the test plugin of the program
# variant (its activation turns the flat-picture panel on), then "openxr_control" {"enable":1}
# over the debug server. The flat picture must go to the headset as a head-locked quad, and the
# quad's swapchain image must show the window's picture of the same swap, upright. Then the plugin
# renders stereo pairs (each eye paints its own colours): the projection layer carries both eye
# images, and the window mirrors the left one.
# Arguments: the program variant, the BIOS image, the demo disc, the test package's folder, the
# test runtime's manifest and a work folder.
set -u
PROGRAM=$1 BIOS=$2 CUE=$3 PACKAGE=$4 XR_JSON=$5 WORK=$6
source "$(dirname "$0")/../../../cmake/program_test_lib.sh"
source "$(dirname "$0")/../../../cmake/debug_server_test_lib.sh"

rm -rf "$WORK"
A=$WORK/app
mkdir -p "$A/bios" "$A/mods/installed/halcyne.test.xr-headset/1.0.0" || fail "no work folder"
cp "$PROGRAM" "$A/halcyne"
cp "$BIOS" "$A/bios/dazedude.bin"
cp "$PACKAGE/manifest.toml" "$A/mods/installed/halcyne.test.xr-headset/1.0.0/"

start_debug_run --unset=PSX_OPENXR --unset=PSX_VR_DESKTOP_MIRROR PSX_OPENXR_ENABLE=1 XR_RUNTIME_JSON="$XR_JSON" \
    PSX_RENDER_THREAD=0 PSX_NO_LAUNCHER=1 -- --renderer opengl --disc "$CUE" \
    --mod-feature halcyne.test.xr-headset/xr-headset=on
# The plugin's command answers once the session has activated it.
activated() { ask '"cmd":"mod_cmd","id":1,"name":"xr_test_quad"' | grep -q 'activated=1'; }
wait_for 900 activated || { close_run $pid; fail "the test plugin never ran: $(tail -5 "$A/run.out") $(tail -5 "$A/run.err")"; }
got=$(ask '"cmd":"mod_cmd","id":2,"name":"xr_test_quad"')
case $got in *native_on=1*) ;; *) close_run $pid; fail "the native surface was refused: $got" ;; esac

# Nothing goes to a headset until VR is enabled.
got=$(ask '"cmd":"openxr_stats","id":3')
case $got in *'"enabled":0'*'"quad_submitted":0'*) ;; *) close_run $pid; fail "VR on before the request: ${got:0:300}" ;; esac
got=$(ask '"cmd":"openxr_control","id":4,"enable":1')
case $got in *'"ok":true'*'"enabled":1'*) ;; *) close_run $pid; fail "openxr_control: ${got:0:300}" ;; esac

quads() { ask '"cmd":"openxr_stats","id":5' | member quad_submitted; }
enough_quads() { [ "$(quads)" -ge 30 ] 2>/dev/null; }
wait_for 900 enough_quads || { close_run $pid; fail "no quads: $(ask '"cmd":"openxr_stats","id":6')"; }
got=$(ask '"cmd":"openxr_stats","id":7')
for want in '"running":1' '"submitted_layer":2' '"submitted_source":2' '"quad_distance_m":1.500000' \
    '"quad_width_m":1.200000' '"quad_height_m":0.900000'; do
    case $got in *"$want"*) ;; *) close_run $pid; fail "openxr_stats: got '${got:0:900}', want '$want'" ;; esac
done
[ "$(member native_submitted <<<"$got")" -ge 30 ] || { close_run $pid; fail "native quads not counted: $got"; }

captured() { ask '"cmd":"mod_cmd","id":8,"name":"xr_test_quad"' | grep -q 'captured=1'; }
wait_for 600 captured || { close_run $pid; fail "no window shot with its quad"; }
got=$(ask '"cmd":"mod_cmd","id":9,"name":"xr_test_quad"')
echo "quad against window: $got"
diff=$(sed -n 's/.* diff=\([0-9.]*\) .*/\1/p' <<<"$got")
flipped=$(sed -n 's/.* flipped=\([0-9.]*\) .*/\1/p' <<<"$got")
spread=$(sed -n 's/.* spread=\([0-9.]*\).*/\1/p' <<<"$got")
[ -n "$diff" ] && [ -n "$flipped" ] && [ -n "$spread" ] || { close_run $pid; fail "no comparison: $got"; }
# The 16 x 12 cells' mean colours differ by little on average (bilinear against box filtering), on
# a picture that varies. The demo's scene is nearly the same upside down, so the orientation is
# the pairs' check below.
awk -v d="$diff" -v s="$spread" 'BEGIN { exit !(d <= 4 && s >= 40) }' ||
    { close_run $pid; fail "the quad does not show the window's picture: $got"; }

# Stereo pairs: the native surface goes off and every frame renders a pair.
ask '"cmd":"mod_cmd","id":10,"name":"xr_test_quad","args":"pairs"' >/dev/null
pairs_captured() { ask '"cmd":"mod_cmd","id":11,"name":"xr_test_pairs"' | grep -q 'captured=1'; }
wait_for 900 pairs_captured ||
    { close_run $pid; fail "no pairs: $(ask '"cmd":"mod_cmd","id":12,"name":"xr_test_pairs"') $(ask '"cmd":"render_stereo_stats","id":13')"; }
got=$(ask '"cmd":"mod_cmd","id":14,"name":"xr_test_pairs"')
echo "window against the eyes: $got"
case $got in *' layer=1 '*) ;; *) close_run $pid; fail "no projection layer: $got" ;; esac
left=$(sed -n 's/.* left=\([0-9.]*\) .*/\1/p' <<<"$got")
right=$(sed -n 's/.* right=\([0-9.]*\) .*/\1/p' <<<"$got")
flipped=$(sed -n 's/.* flipped=\([0-9.]*\).*/\1/p' <<<"$got")
[ -n "$left" ] && [ -n "$right" ] && [ -n "$flipped" ] || { close_run $pid; fail "no comparison: $got"; }
# The window is the left eye's picture; the right eye's and the left one upside down are far off.
awk -v l="$left" -v r="$right" -v f="$flipped" 'BEGIN { exit !(l <= 4 && r >= 40 && f >= 40) }' ||
    { close_run $pid; fail "the eyes and the mirrored window do not match: $got"; }
got=$(ask '"cmd":"quit","id":16')
case $got in *'"ok":true'*) ;; *) close_run $pid; fail "quit: $got" ;; esac
wait_for 200 eval "! kill -0 $pid 2>/dev/null" || { close_run $pid; fail "quit did not end the program"; }
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "quit ended the program with $rc: $(tail -5 "$A/run.err")"
xr_validation_verdict "$A/run.out" "$A/run.err"
echo "xr headset program test: PASS"
remove_work "$WORK"
