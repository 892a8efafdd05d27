#!/usr/bin/env bash
# Runs the console's outside test programs on the program and prints how they compare with what
# they did on real consoles (see the README).
#   scripts/conformance.sh [DIR] [--out OUT] [--only NAME,...] [--jobs N] [--check LIST] [--write-list LIST]
#                          [--software-only]
# DIR defaults to $HALCYNE_CONFORMANCE_SUITE, else ../shared/conformance/ps1-tests beside the project. The table, each program's
# text and the pictures of VRAM differences go to OUT (build/conformance). Each VRAM is drawn by the
# software rasterizer and by the OpenGL renderer, which needs a display; --software-only leaves the
# OpenGL runs out on a machine without one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${HALCYNE_BUILD_DIR:-$root/build}"
suite="${HALCYNE_CONFORMANCE_SUITE:-$root/../shared/conformance/ps1-tests}"
out=""
program=""
if_present=0
pass=()
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out="$2"; shift 2 ;;
    --program) program="$2"; shift 2 ;;
    # The suite's test: without the programs there is nothing to run (status 77, a skip).
    --if-present) if_present=1; shift ;;
    --only|--jobs|--check|--write-list) pass+=("$1" "$2"); shift 2 ;;
    --software-only) pass+=("$1"); shift ;;
    -*) echo "conformance.sh: unknown option $1" >&2; exit 2 ;;
    *) suite="$1"; shift ;;
  esac
done
if [ ! -f "$suite/tests.tsv" ]; then
  echo "conformance.sh: no test programs in $suite" >&2
  echo "conformance.sh: put the suite there (tests.tsv, exe/NAME.exe, expected/NAME.log and NAME.vram.png)" >&2
  echo "conformance.sh: or name its folder: scripts/conformance.sh DIR" >&2
  [ "$if_present" = 1 ] && exit 77
  exit 2
fi
if [ -z "$program" ]; then
  bash "$root/scripts/build.sh" --target halcyne-conformance >/dev/null
  program="$build/tools/conformance/halcyne-conformance"
fi
if [ -z "$out" ]; then
  # The test's run keeps its results in the test's own folder.
  if [ "$if_present" = 1 ]; then out="${TMPDIR:-/tmp}/conformance"; else out="$build/conformance"; fi
fi
exec "$program" --suite "$suite" --out "$out" "${pass[@]}"
