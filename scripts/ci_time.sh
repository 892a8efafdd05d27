#!/usr/bin/env bash
# Times what CI does on a 2-core machine: a clean build and the whole suite of a fresh clone,
# pinned to two CPUs, without a compiler cache. Prints build minutes, test minutes, CPU-minutes,
# CPU-minutes per 10,000 lines of code and the 20 slowest tests.
#   scripts/ci_time.sh [COMMIT] [WORK_DIR]
# COMMIT defaults to HEAD of this checkout; WORK_DIR (default: a new folder under /tmp) receives
# the clone, the build and the logs. HALCYNE_CI_CPUS picks the CPUs (default "0,1").
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
commit="$(git -C "$root" rev-parse "${1:-HEAD}")"
work="${2:-$(mktemp -d /tmp/halcyne-ci-time.XXXXXX)}"
cpus="${HALCYNE_CI_CPUS:-0,1}"
jobs="$(awk -F, '{ n = 0; for (i = 1; i <= NF; i++) { split($i, r, "-"); n += (r[2] == "" ? 1 : r[2] - r[1] + 1) } print n }' <<<"$cpus")"

mkdir -p "$work"
src="$work/src"
logs="$work/logs"
mkdir -p "$logs"
rm -rf "$src"
git clone -q --no-local "$root" "$src"
git -C "$src" checkout -q --detach "$commit"

# CI has no compiler cache: no launcher, and ccache told to stay out should one be wired in.
export CCACHE_DISABLE=1
export CI=true
unset CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER
export HALCYNE_BUILD_DIR="$src/build"

# %e wall seconds, %U user seconds, %S system seconds (children included).
timed() {
  local out="$1"
  shift
  /usr/bin/time -f '%e %U %S' -o "$out" taskset -c "$cpus" "$@"
}

echo "halcyne: building $commit on CPUs $cpus with -j$jobs (log: $logs/build.log)"
build_rc=0
# The README's build: the package check, CI's configuration and the build.
timed "$logs/build.time" bash "$src/scripts/build.sh" -j "$jobs" >"$logs/build.log" 2>&1 || build_rc=$?
cp "$src/build/.ninja_log" "$logs/ninja_log" 2>/dev/null || true

test_rc=0
if [ "$build_rc" -eq 0 ]; then
  echo "halcyne: running the suite (log: $logs/test.log)"
  # The README's test command: it builds (nothing left to do) and runs CTest under Xvfb.
  timed "$logs/test.time" bash "$src/scripts/test.sh" >"$logs/test.log" 2>&1 || test_rc=$?
else
  echo "0 0 0" >"$logs/test.time"
fi

# time(1) puts "Command exited with non-zero status N" before its figures when the command fails.
read -r bw bu bs < <(tail -n 1 "$logs/build.time")
read -r tw tu ts < <(tail -n 1 "$logs/test.time")
lines="$(cd "$src" && git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' '*.S' | xargs -0 cat | wc -l)"
summary="$(grep -E '^[0-9]+% tests passed' "$logs/test.log" || true)"
awk -v bw="$bw" -v bu="$bu" -v bs="$bs" -v tw="$tw" -v tu="$tu" -v ts="$ts" -v lines="$lines" \
    -v commit="$commit" -v cpus="$cpus" -v summary="$summary" 'BEGIN {
  cpu = (bu + bs + tu + ts) / 60
  printf "halcyne: commit %s, CPUs %s\n", commit, cpus
  printf "halcyne: build %.1f min wall, %.1f CPU-min (%.1f user + %.1f system)\n", bw / 60, (bu + bs) / 60, bu / 60, bs / 60
  printf "halcyne: tests %.1f min wall, %.1f CPU-min (%.1f user + %.1f system)\n", tw / 60, (tu + ts) / 60, tu / 60, ts / 60
  printf "halcyne: total %.1f min wall, %.1f CPU-min\n", (bw + tw) / 60, cpu
  printf "halcyne: %d lines of C, C++ and assembly: %.2f CPU-min per 10,000 lines\n", lines, cpu * 10000 / lines
  if (summary != "") printf "halcyne: %s\n", summary
}'
echo "halcyne: the 20 slowest tests (seconds):"
# awk reads the whole list: a reader that stops early would end the script on SIGPIPE (pipefail)
# before it reports the build's and the suite's exit.
sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.*.* ([0-9.]+) sec$/\2 \1/p' "$logs/test.log" |
  sort -rn | awk 'NR <= 20 { printf "  %8.2f  %s\n", $1, $2 }'
if [ "$build_rc" -ne 0 ] || [ "$test_rc" -ne 0 ]; then
  echo "halcyne: build exit $build_rc, test exit $test_rc"
  exit 1
fi
