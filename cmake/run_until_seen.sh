#!/bin/bash
# Runs a program that does not end by itself until its output shows what a test waits for, then
# cuts it off as a time limit does (SIGKILL): a run is as long as the machine needs, not a fixed
# number of seconds that a loaded machine may not reach and an idle one waits out.
#   run_until_seen.sh OUT ERR SECONDS [REGEX COUNT]... -- COMMAND...
# COMMAND's standard output goes to OUT and its errors to ERR. The run is cut off once every
# extended regular expression REGEX matches at least COUNT lines of OUT and ERR together, or after
# SECONDS. Exits with the command's own status when it ended by itself, 124 when it was cut off.
set -u
out=$1 err=$2 limit=$3
shift 3
patterns=() counts=()
while [ $# -ge 2 ] && [ "$1" != "--" ]; do
    patterns+=("$1") counts+=("$2")
    shift 2
done
[ "${1:-}" = "--" ] && [ $# -ge 2 ] || { echo "usage: $0 OUT ERR SECONDS [REGEX COUNT]... -- COMMAND..." >&2; exit 2; }
shift

# Emptied before the command starts, not by its own redirection: on a busy machine the first look
# below can come before the started command has opened them, and an earlier run's output left
# there would show what is waited for and cut the new run off at once.
: >"$out" && : >"$err" || exit 2
"$@" >>"$out" 2>>"$err" &
pid=$!
# The shell reaps the command as soon as it ends, and on a busy machine its number soon comes round
# to another process: the command is told apart by its start time, and only it is ever killed.
start_of() {
    local stat
    start=
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
    stat=${stat##*) }
    # shellcheck disable=SC2206
    local fields=($stat)
    start=${fields[19]}
}
start_of "$pid"
started=$start
running() { [ -n "$started" ] && start_of "$pid" && [ "$start" = "$started" ]; }
seen_all() {
    local i n
    for i in "${!patterns[@]}"; do
        n=$(cat "$out" "$err" | grep -Ec -- "${patterns[$i]}")
        [ "$n" -ge "${counts[$i]}" ] || return 1
    done
}
for ((tenth = 0; tenth < limit * 10; ++tenth)); do
    running || break
    seen_all && break
    sleep 0.1
done
# A run that ended on its own meanwhile keeps its status: only the kill's own mark means cut off.
running && kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
rc=$?
[ $rc -eq 137 ] && exit 124
exit $rc
