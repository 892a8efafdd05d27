#!/bin/bash
# The launcher window over a scripted netplay host (netplay_program.cpp), driven by LNG_SCRIPT at
# 1100 x 880: the LAN card, the lobby list, "Host Lobby" and "Create Lobby" on a port found free
# just before, the row's "Join", back to the mode page and the online card, a chat line typed with
# blanks around it and sent, and the launch the host settles after it ends the launcher with play.
# Arguments: the program, a folder of its own.
set -u
PROGRAM=$(readlink -f "$1")
WORK=$2
rm -rf "$WORK"
mkdir -p "$WORK/saves/netplay"
source "$(dirname "$0")/../../cmake/program_test_lib.sh"

printf 'FILE "game.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n' >"$WORK/game.cue"
head -c 2352000 /dev/zero >"$WORK/game.bin"
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("0.0.0.0", 0)); print(s.getsockname()[1])')
printf 'lobby_url=ws://127.0.0.1:8765\npreferred_port=%s\n' "$port" >"$WORK/saves/netplay/network settings"

lan_card="click:230,250"
host_lobby="click:98,789"
create_lobby="click:524,593"
join_row="click:1035,165"
online_card="click:677,250"
chat_field="click:500,745"
send="click:1038,745"
script="size:1100x880;wait:10;view:netplay_mode;wait:5;$lan_card;wait:10;$host_lobby;wait:10"
script="$script;$create_lobby;wait:10;$join_row;wait:10;view:netplay_mode;wait:5;$online_card;wait:10"
script="$script;$chat_field;wait:3;text:   hello there   ;wait:3;$send;wait:30;quit"
(cd "$WORK" && exec env LNG_SCRIPT="$script" timeout "$(test_span 90)" "$PROGRAM" "$WORK/game.cue" \
    >"$WORK/out.txt" 2>"$WORK/err.txt")
rc=$?
out=$(cat "$WORK/out.txt")
[ $rc -eq 0 ] || fail "the launcher did not end with play ($rc): $out $(grep -v '^ALSA' "$WORK/err.txt" | tail -5)"
grep -qxF "halcyne: hosted Tester's Lobby 127.0.0.1:$port lan 1" "$WORK/out.txt" ||
    fail "the LAN lobby was not hosted on the free port $port: $out"
    grep -q '^halcyne: joined lan:127.0.0.1:7790 0\.0\.0\.0:[0-9][0-9]*$' "$WORK/out.txt" ||
    fail "the listed lobby was not joined with a guest bind address: $out"
grep -qxF "halcyne: chat hello there" "$WORK/out.txt" || fail "the chat line did not reach the host trimmed: $out"
grep -qxF "halcyne: outcome 0 session 4242 seat 1 media $WORK/game.cue" "$WORK/out.txt" ||
    fail "the settled launch was not handed back with play: $out"
settings=$(cat "$WORK/saves/netplay/network settings")
[ "$settings" = "$(printf 'lobby_url=ws://127.0.0.1:8765\npreferred_ip=127.0.0.1\npreferred_port=%s' "$port")" ] ||
    fail "the network settings after hosting: $settings"
echo "PASS: LAN picked, lobbies listed, a lobby hosted on a free port and one joined, a chat line sent, the launch played"
rm -rf "$WORK"
