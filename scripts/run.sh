#!/usr/bin/env bash
# Sets up, builds and runs the program; arguments go to halcyne. Without --disc it boots the demo
# disc the build makes (build/demo/demo.cue: a drawing scene of our own behind SYSTEM.CNF). A
# game.toml beside the disc image is passed as --game unless one is given (the built game disc,
# build/game_disc/slus_900_00.cue, has one: with it the game's generated code runs). The game.toml
# the build puts beside the program binds only the game's disc, so the demo disc plays the boot
# shell's intro with its music.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${HALCYNE_BUILD_DIR:-$root/build}"
bash "$root/scripts/build.sh" --target halcyne halcyne_demo_disc halcyne_game_disc
# Where the BIOS or the game still lacks a routine, end the run with a line naming it rather than
# a crash report (PSX_FAIL_FAST_UNKNOWN_DISPATCH=1 brings the report back).
export PSX_FAIL_FAST_UNKNOWN_DISPATCH="${PSX_FAIL_FAST_UNKNOWN_DISPATCH:-0}"
disc=()
game=()
case " $* " in
  *" --disc "*) ;;
  *) disc=(--disc "$build/demo/demo.cue") ;;
esac
args=("$@")
for ((i = 0; i + 1 < ${#args[@]}; ++i)); do
  if [ "${args[i]}" = "--disc" ]; then
    beside="$(dirname -- "${args[i + 1]}")/game.toml"
    case " $* " in
      *" --game "*) ;;
      *) if [ -f "$beside" ]; then game=(--game "$beside"); fi ;;
    esac
  fi
done
exec "$build/halcyne" "${disc[@]}" "${game[@]}" "$@"
