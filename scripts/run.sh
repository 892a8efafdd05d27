#!/usr/bin/env bash
# Sets up, builds and runs the program; arguments go to halcyne.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${HALCYNE_BUILD_DIR:-$root/build}"
bash "$root/scripts/build.sh" --target halcyne
exec "$build/halcyne" "$@"
