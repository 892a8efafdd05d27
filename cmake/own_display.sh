#!/usr/bin/env bash
# Runs a command on a virtual X server of its own, taking xvfb-run's form
# (own_display.sh [-a] [-s "SERVER ARGS"] COMMAND...). The server picks its display number itself
# and says it when it is ready (-displayfd): runs side by side never choose the same number, as
# xvfb-run -a can, whose loser runs its command on the winner's display without its cookie.
set -uo pipefail
server_args="-screen 0 1280x1024x24"
while [ $# -gt 0 ]; do
  case "$1" in
    -a) shift ;;
    -s) [ $# -ge 2 ] || break; server_args="$2"; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
# The X core fonts the project's set-up installs, and no others: the window system's boxes draw
# with them, the same on every machine, whatever else a desktop has installed.
fonts=/usr/share/fonts/X11/misc
if [ -f "$fonts/fonts.dir" ] && [[ " $server_args " != *" -fp "* ]]; then
  server_args="$server_args -fp $fonts,built-ins"
fi
if [ $# -eq 0 ]; then
  echo "usage: own_display.sh [-a] [-s SERVER_ARGS] COMMAND [ARG...]" >&2
  exit 2
fi
dir="$(mktemp -d "${TMPDIR:-/tmp}/own_display_XXXXXX")" || exit 1
server=""
finish() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
# The cookie holds for any display number (the wildcard family): the number is known only once
# the server runs, and the server reads its authority file as it starts.
: >"$dir/auth"
chmod 600 "$dir/auth"
if ! xauth -q -f "$dir/auth" nmerge - \
    <<<"ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 $(mcookie)"; then
  echo "own_display.sh: cannot write the display's cookie" >&2
  exit 1
fi
mkfifo "$dir/ready" || exit 1
# -noreset: the server keeps running when its last client goes. Otherwise it resets then, and a
# program that closes its display and opens it again, or the next run of a test's program, meets
# connections reset by the server mid-way (on a loaded machine, four in ten).
# The server's arguments are words, as xvfb-run takes them.
# shellcheck disable=SC2086
Xvfb -displayfd 3 -auth "$dir/auth" -nolisten tcp -noreset $server_args 3>"$dir/ready" >"$dir/server.log" 2>&1 &
server=$!
number=""
read -r number <"$dir/ready"
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
  echo "own_display.sh: the X server did not start:" >&2
  cat "$dir/server.log" >&2
  exit 1
fi
export DISPLAY=":$number" XAUTHORITY="$dir/auth"
"$@"
