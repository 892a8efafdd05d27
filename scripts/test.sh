#!/usr/bin/env bash
# Sets up, builds and runs every test, on a virtual display (Xvfb) of the suite's own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${HALCYNE_BUILD_DIR:-$root/build}"
bash "$root/scripts/build.sh"
# Twice the cores: many tests wait on a window, a child program or a guest's frames rather than
# on the CPU (on two cores a run of one job per core kept them busy 70% of the time).
jobs="$(($(nproc) * 2))"
cd "$build"
# A display of the suite's own even on a desktop: the same server and fonts on every machine, and
# no test window on the player's screen.
if command -v Xvfb >/dev/null 2>&1; then
  exec bash "$root/cmake/own_display.sh" ctest --output-on-failure -j "$jobs" "$@"
fi
exec ctest --output-on-failure -j "$jobs" "$@"
