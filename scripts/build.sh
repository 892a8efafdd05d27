#!/usr/bin/env bash
# Installs what is missing, configures and builds into build/ (or $HALCYNE_BUILD_DIR).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${HALCYNE_BUILD_DIR:-$root/build}"
bash "$root/scripts/deps.sh"
if [ ! -f "$build/build.ninja" ]; then
  options=()
  # CI runs the tests, which link the plain code, and no benchmark for figures: it leaves out
  # the whole-program links (and the link-time code in every runtime object). Nobody debugs a CI
  # build either: it is built at the same optimisation without debug information, which costs
  # compile and link time in every object. The translated BIOS and game code, checked by its tests
  # for what it does and never timed there, is built at -Og. The benchmarks no test runs are
  # compiled, not linked.
  if [ -n "${CI:-}" ]; then
    options+=(-DHALCYNE_LTO=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
              "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" -DHALCYNE_GENERATED_OPTIMIZE=-Og
              -DHALCYNE_LINK_BENCHMARKS=OFF)
  fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
fi
cmake --build "$build" "$@"
