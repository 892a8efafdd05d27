#!/bin/bash
# VR started from the debug server in the program itself, on the demo disc, as a player would:
# `halcyne` in a window on OpenGL with nothing of VR in its environment but the OpenXR test
# runtime's manifest (XR_RUNTIME_JSON). "openxr_control" {"enable":1} must start the module: the
# flat picture goes to the headset as a head-locked panel, the session reaches "running" and
# quads are submitted; {"enable":0} turns VR off again and the quads stop. Then twice more with
# the enable refused by what the player has: no headset (the test runtime's XRSTUB_NO_HEADSET)
# and no runtime (a manifest that does not exist): VR turns off with one log line saying why.
# Arguments: halcyne, the BIOS image, the demo disc, the test runtime's manifest, a work folder.
set -u
PROGRAM=$1 BIOS=$2 CUE=$3 XR_JSON=$4 WORK=$5
source "$(dirname "$0")/../../../cmake/program_test_lib.sh"
source "$(dirname "$0")/../../../cmake/debug_server_test_lib.sh"

rm -rf "$WORK"
A=$WORK/app
mkdir -p "$A/bios" || fail "no work folder"
ln "$PROGRAM" "$A/halcyne" 2>/dev/null || cp "$PROGRAM" "$A/halcyne"
cp "$BIOS" "$A/bios/dazedude.bin"

stat() { ask '"cmd":"openxr_stats","id":90' | member "$1"; }
# run_vr MANIFEST [NAME=VALUE]...: the program on the demo disc, playing, with VR off.
run_vr() {
    local manifest=$1
    shift
    start_debug_run --unset=PSX_OPENXR --unset=PSX_OPENXR_ENABLE --unset=OSRV_VR_OPENXR --unset=RECOMPLAUNCHER \
        --unset=PSX_VR_DESKTOP_MIRROR XR_RUNTIME_JSON="$manifest" PSX_NO_LAUNCHER=1 "$@" -- --renderer opengl \
        --disc "$CUE"
    playing() { [ "$(ask '"cmd":"frame","id":91' | member frame)" -ge 30 ] 2>/dev/null; }
    wait_for 900 playing || { close_run $pid; fail "the demo does not play: $(tail -5 "$A/run.out")"; }
    local got
    got=$(ask '"cmd":"openxr_stats","id":92')
    case $got in *'"enabled":0'*'"stage":"off"'*) ;; *) close_run $pid; fail "VR on before the request: ${got:0:300}" ;; esac
}
quit_run() {
    local got
    got=$(ask '"cmd":"quit","id":99')
    case $got in *'"ok":true'*) ;; *) close_run $pid; fail "quit: $got" ;; esac
    wait_for 200 eval "! kill -0 $pid 2>/dev/null" || { close_run $pid; fail "quit did not end the program"; }
    wait $pid
    local rc=$?
    [ $rc -eq 0 ] || fail "quit ended the program with $rc: $(tail -5 "$A/run.err")"
    xr_validation_verdict "$A/run.out" "$A/run.err" "${NO_RUNTIME:-}"
}

# ---- The test runtime: VR starts and runs ----
run_vr "$XR_JSON"
got=$(ask '"cmd":"openxr_control","id":1,"enable":1')
case $got in *'"ok":true'*'"enabled":1'*'"stage":"requested"'*) ;; *) close_run $pid; fail "openxr_control: ${got:0:300}" ;; esac
quads() { [ "$(stat quad_submitted)" -ge 20 ] 2>/dev/null; }
wait_for 900 quads || {
    got=$(ask '"cmd":"openxr_stats","id":2' | cut -c1-600)
    close_run $pid
    fail "VR did not start: $got $(grep -m3 -A2 'VALID_ERROR' "$A/run.out")"
}
got=$(ask '"cmd":"openxr_stats","id":3')
for want in '"enabled":1' '"initialized":1' '"running":1' '"session_generation":1' '"submitted_layer":2' \
    '"submitted_source":2' '"quad_distance_m":2.000000' '"quad_width_m":2.000000' '"losses":0' '"failures":0'; do
    case $got in *"$want"*) ;; *) close_run $pid; fail "openxr_stats: got '${got:0:900}', want '$want'" ;; esac
done
case $got in *'"runtime":""'*) close_run $pid; fail "no runtime name: ${got:0:400}" ;; esac
echo "VR running on the test runtime: $(member quad_submitted <<<"$got") quads, state $(member state <<<"$got")"
got=$(ask '"cmd":"openxr_control","id":4,"enable":0')
case $got in *'"ok":true'*'"enabled":0'*'"running":0'*'"stage":"off"'*) ;; *) close_run $pid; fail "VR off: ${got:0:300}" ;; esac
grep -q 'VR cannot start' "$A/run.err" && { close_run $pid; fail "a refusal line: $(grep 'VR cannot start' "$A/run.err")"; }
quit_run

# ---- No headset, then no runtime: VR turns itself off with one line ----
# refused WHY STAGE [NAME=VALUE]...: enabled, then off again with stage STAGE and one line WHY.
refused() {
    local why=$1 stage=$2 manifest=$3
    shift 3
    run_vr "$manifest" "$@"
    got=$(ask '"cmd":"openxr_control","id":5,"enable":1')
    case $got in *'"ok":true'*'"enabled":1'*) ;; *) close_run $pid; fail "openxr_control: ${got:0:300}" ;; esac
    off() { ask '"cmd":"openxr_stats","id":6' | grep -q '"enabled":0,"initialized":0,"running":0'; }
    wait_for 900 off || { close_run $pid; fail "VR did not turn off ($why): $(ask '"cmd":"openxr_stats","id":7' | cut -c1-400)"; }
    got=$(ask '"cmd":"openxr_stats","id":8')
    case $got in *"\"stage\":\"$stage\""*"\"last_failure\":\"$stage\""*) ;; *) close_run $pid; fail "stats ($why): ${got:0:400}" ;; esac
    # The frames go on.
    f0=$(ask '"cmd":"frame","id":9' | member frame)
    more() { [ "$(ask '"cmd":"frame","id":10' | member frame)" -gt "$((f0 + 10))" ] 2>/dev/null; }
    wait_for 600 more || { close_run $pid; fail "the demo stopped ($why)"; }
    quit_run
    n=$(grep -cF "halcyne: VR cannot start: $why; the game plays flat in the window" "$A/run.err")
    [ "$n" = 1 ] || fail "want one line saying '$why', got $n: $(grep 'VR cannot start' "$A/run.err")"
    grep 'VR cannot start' "$A/run.err"
}
refused "no headset is connected to the OpenXR runtime" system "$XR_JSON" XRSTUB_NO_HEADSET=1
NO_RUNTIME=no-runtime
refused "no OpenXR runtime is installed or active (the loader found none to load)" extensions \
    "$WORK/no-such-runtime.json"
echo "openxr control program test: PASS"
remove_work "$WORK"
