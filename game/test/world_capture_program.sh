#!/bin/bash
# The world capture in the running program: the bundled VR feature switched on,
# OSRV_SP_WORLD_CAPTURE naming the capture file, a headless run of a disc whose program prints its
# pad every frame. The activation prints the armed line; the debug
# server's mod_cmd "osrv.vr.world-capture" with "write" writes the file (an ordinary one, the
# header lines and the two code dumps) and replies, result 0, with the one-line state; a second
# write changes nothing; a command cannot name the file.
source "$(dirname "$0")/../../runtime/savestate/test/round_trip_common.sh"

A=$WORK/app
new_app "$A"
mkdir -p "$A/mods/bundled"
cp -r "$(dirname "$HALCYNE")/mods/bundled/osrv.feature.vr" "$A/mods/bundled/" || fail "no bundled VR package"

source "$(dirname "$0")/../../cmake/debug_server_test_lib.sh"
CAPTURE=$WORK/capture.txt
start_debug_run OSRV_SP_WORLD_CAPTURE="$CAPTURE" OSRV_SP_WORLD_CAPTURE_FACES=7 -- --headless --disc "$CUE" \
    --memcard-dir "$A/cards" --mod-feature osrv.feature.vr/vr=on
armed() { grep -q "^osrv-vr-world-capture: armed path=$CAPTURE draws=3 faces=7\$" "$A/run.out"; }
wait_for 600 armed || { close_run $pid; fail "not armed: $(tail -5 "$A/run.out") $(tail -5 "$A/run.err")"; }

state='\"draws\":0,\"faces\":0,\"draw_limit\":3,\"face_limit\":7}'
got=$(ask '"cmd":"mod_cmd","id":1,"name":"osrv.vr.world-capture","args":"write '"$WORK/elsewhere"'"')
want="{\"id\":1,\"ok\":true,\"result\":0,\"reply\":\"{\\\"enabled\\\":0,\\\"written\\\":1,$state\"}"
[ "$got" = "$want" ] || { close_run $pid; fail "write: got '$got', want '$want'"; }
[ -f "$CAPTURE" ] || { close_run $pid; fail "no capture file"; }
[ ! -e "$WORK/elsewhere" ] || { close_run $pid; fail "the argument named a file"; }
mode=$(printf %o $((0666 & ~$(umask))))
[ "$(stat -c %a "$CAPTURE")" = "$mode" ] || { close_run $pid; fail "mode $(stat -c %a "$CAPTURE"), want $mode"; }
grep -q "^osrv-vr-world-capture: wrote $CAPTURE draws=0 faces=0\$" "$A/run.out" ||
    { close_run $pid; fail "no wrote line"; }
cp "$CAPTURE" "$WORK/first.txt"
got=$(ask '"cmd":"mod_cmd","id":2,"name":"osrv.vr.world-capture","args":"write"')
want="{\"id\":2,\"ok\":true,\"result\":0,\"reply\":\"{\\\"enabled\\\":0,\\\"written\\\":1,$state\"}"
[ "$got" = "$want" ] || { close_run $pid; fail "second write: got '$got'"; }
close_run $pid
cmp -s "$CAPTURE" "$WORK/first.txt" || fail "the second write changed the file"

lines=$(wc -l <"$CAPTURE")
[ "$lines" -eq 4 ] || fail "$lines lines, want the header, the counts and two code dumps"
[ "$(sed -n 1p "$CAPTURE")" = "OSRV-SP-WORLD-CAPTURE 1" ] || fail "header: $(sed -n 1p "$CAPTURE")"
[ "$(sed -n 2p "$CAPTURE")" = "draws=0 faces=0 draw_limit=3 face_limit=7" ] || fail "counts: $(sed -n 2p "$CAPTURE")"
sed -n 3p "$CAPTURE" | grep -Eq '^caller_base=0x8009A480 caller_code=[0-9a-f]{512}$' || fail "caller dump"
sed -n 4p "$CAPTURE" | grep -Eq '^builder_base=0x80010CF0 builder_code=[0-9a-f]{3680}$' || fail "builder dump"
echo "PASS"
remove_work "$WORK"
