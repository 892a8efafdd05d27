#!/usr/bin/env bash
# Sets up, builds and runs the program; arguments go to halcyne. Without --disc it boots the demo
# disc the build makes (build/demo/demo.cue: a drawing scene of our own behind SYSTEM.CNF).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${HALCYNE_BUILD_DIR:-$root/build}"
bash "$root/scripts/build.sh" --target halcyne halcyne_demo_disc
# Where the BIOS or the game still lacks a routine, end the run with a line naming it rather than
# a crash report (PSX_FAIL_FAST_UNKNOWN_DISPATCH=1 brings the report back).
export PSX_FAIL_FAST_UNKNOWN_DISPATCH="${PSX_FAIL_FAST_UNKNOWN_DISPATCH:-0}"
disc=()
case " $* " in
  *" --disc "*) ;;
  *) disc=(--disc "$build/demo/demo.cue") ;;
esac
exec "$build/halcyne" "${disc[@]}" "$@"
