#!/bin/bash
# A disc whose boot executable is larger than the game's text, booted through the BIOS: its code
# past the game's text end (0x8003B800), and code it copies there, run interpreted as the code of
# any program that is not the game's. Without a configuration, with the game's configuration
# beside the program (another program's), and with one naming this program (whose text the
# configuration covers, but which is still not the executable the game's code was made from).
source "$(dirname "$0")/../../savestate/test/round_trip_common.sh"

expect_run() {
    local what=$1 app=$2
    cd "$WORK" || fail "no work folder"
    # Any unknown dispatch ends the run with a fatal report.
    PSX_FAIL_FAST_UNKNOWN_DISPATCH=1 "$app/halcyne" --headless --no-launcher --disc "$CUE" \
        >"$WORK/$what.out" 2>"$WORK/$what.err" &
    local pid=$!
    done_printing() { grep -q '^tty: beyond text: copied code' "$WORK/$what.err"; }
    wait_for 900 done_printing || { close_run $pid; fail "$what: the program did not finish: $(tail -5 "$WORK/$what.err")"; }
    kill -0 $pid 2>/dev/null || fail "$what: the program ended: $(tail -5 "$WORK/$what.err")"
    close_run $pid
    grep -q 'FATAL' "$WORK/$what.err" && fail "$what: $(grep -m1 'FATAL' "$WORK/$what.err")"
    grep -q "^halcyne: the disc's boot executable is not the game's: its code runs interpreted$" "$WORK/$what.out" ||
        fail "$what: no line saying the disc boots another program"
    main=$(sed -n 's/^tty: beyond text: main at \([0-9a-f]*\)$/\1/p' "$WORK/$what.err")
    [ -n "$main" ] && [ $((16#$main)) -ge $((0x8003B800)) ] || fail "$what: main at '$main', not past the game's text"
    grep -q '^tty: beyond text: sum 5050$' "$WORK/$what.err" || fail "$what: no sum"
    grep -q '^tty: beyond text: copied code at 8[0-9a-f]* gives 1234$' "$WORK/$what.err" || fail "$what: no copied code"
}

A=$WORK/bare
mkdir -p "$A/bios"
cp "$HALCYNE" "$A/halcyne"
cp "$BIOS" "$A/bios/dazedude.bin"
expect_run bare "$A"

G=$WORK/installed
new_app "$G"
[ -f "$G/game.toml" ] || fail "no game configuration to install"
expect_run installed "$G"

O=$WORK/own
new_app "$O"
guest_game_toml "$O" BEYOND
expect_run own "$O"
echo "PASS"
