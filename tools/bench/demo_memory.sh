#!/usr/bin/env bash
# Peak resident memory of the windowed demo: the demo disc on OpenGL at 4x internal resolution
# (960 lines), in a window on a virtual X server of its own, for a number of seconds; the peak
# (VmHWM) is read from /proc while the program runs. Each run starts from a folder of its own
# with the program and the BIOS, so nothing is written beside the build.
#
#   tools/bench/demo_memory.sh [--runs N] [--seconds S] [--program PATH] [BUILD_DIR]
#
# Prints each run's peak with the load average at its end, then the median:
#   demo_memory: MEDIAN MB peak RSS at 4x over S s; limit 250 MB ratio R
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
runs=5 seconds=30 program=""
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    *) break ;;
  esac
done
build="${1:-${HALCYNE_BUILD_DIR:-$root/build}}"
build="$(cd "$build" && pwd)" || exit 1
[ -n "$program" ] || program="$build/halcyne"
for f in "$program" "$build/bios/dazedude.bin" "$build/demo/demo.cue"; do
  [ -f "$f" ] || { echo "demo_memory: missing $f" >&2; exit 1; }
done
[[ "$runs" =~ ^[1-9][0-9]*$ && "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "demo_memory: bad --runs or --seconds" >&2; exit 2; }

# On a display of its own: the script runs itself again under it.
if [ -z "${DEMO_MEMORY_DISPLAY:-}" ]; then
  DEMO_MEMORY_DISPLAY=1 exec bash "$root/cmake/own_display.sh" bash "$0" --runs "$runs" --seconds "$seconds" \
    --program "$program" "$build"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/demo_memory_XXXXXX")" || exit 1
trap 'rm -rf "$work"' EXIT
peaks=()
for ((r = 1; r <= runs; r++)); do
  app="$work/run$r"
  mkdir -p "$app/bios"
  cp "$program" "$app/halcyne"
  cp "$build/bios/dazedude.bin" "$app/bios/"
  (cd "$app" && exec env PSX_NO_LAUNCHER=1 PSX_INTERNAL_RESOLUTION=960 ./halcyne --renderer opengl \
    --disc "$build/demo/demo.cue" >"$app/out" 2>"$app/err") &
  pid=$!
  peak=0
  end=$((SECONDS + seconds))
  while [ $SECONDS -lt $end ] && kill -0 "$pid" 2>/dev/null; do
    v=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
    [ -n "$v" ] && peak=$v
    sleep 0.25
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  load=$(cut -d' ' -f1 /proc/loadavg)
  mb=$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')
  grep -q "internal scale 4x" "$app/out" || echo "demo_memory: run $r did not draw at 4x" >&2
  echo "run $r: $mb MB peak RSS (load $load)"
  peaks+=("$mb")
done
median=$(printf '%s\n' "${peaks[@]}" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
ratio=$(awk -v m="$median" 'BEGIN { printf "%.2f", m / 250 }')
echo "demo_memory: $median MB peak RSS at 4x over $seconds s; limit 250 MB ratio $ratio"
