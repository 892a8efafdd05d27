#!/usr/bin/env bash
# Builds and runs every benchmark (quick mode where one has it) and prints one table of their
# last lines: benchmark, figure, the in-run reference and the ratio to it.
#
#   tools/bench/run_all.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${HALCYNE_BUILD_DIR:-$root/build}"
bash "$root/scripts/build.sh" >/dev/null

declare -A quick=([bench_interp]="--quick")
# Benchmarks that give more figures in other modes: one more row for each mode listed.
declare -A extra=([bench_codegen]="--game" [bench_interp]="--plugins --mkb" [bench_disc_read]="--hash"
               [bench_launcher]="--cards --binds --platform-binds --netplay --lobby --lobby-mods" [bench_debug]="--capture --rings --dumps"
               [bench_frame_filters]="--blend" [bench_frame_gen]="--reproject")
extra[bench_world]="--hit"
# The whole-machine runs with every round of the guest's device waits run.
extra[bench_game_disc]="--no-skip"
extra[bench_golden]="--no-skip"
# In-between render passes of one guest frame against plain frames.
extra[bench_render_pass]="--frame"
runs=()
for exe in "$build"/tools/bench/bench_*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  name="$(basename "$exe")"
  # The game routines' benchmarks: a row per case.
  if [ "$name" = bench_game ]; then
    while read -r case_name; do runs+=("$exe|$case_name|$name $case_name"); done < <("$exe" --list)
    continue
  fi
  runs+=("$exe|${quick[$name]:-}|$name")
  for mode in ${extra[$name]:-}; do runs+=("$exe|$mode|$name $mode"); done
done
rows=()
count=0
for run in "${runs[@]}"; do
  IFS='|' read -r exe args name <<<"$run"
  echo "halcyne: running $name" >&2
  if ! out="$(cd "$build" && "$exe" $args 2>&1)"; then
    rows+=("$name|failed (exit status $?)||")
    count=$((count + 1))
    continue
  fi
  last="$(printf '%s\n' "$out" | tail -n 1)"
  # NAME: FIGURE UNIT; REF_NAME ratio R
  if [[ "$last" =~ ^[a-z_]+:\ (.*)\;\ (.*)\ ratio\ ([^ ]+)$ ]]; then
    rows+=("$name|${BASH_REMATCH[1]}|${BASH_REMATCH[2]}|${BASH_REMATCH[3]}")
  else
    rows+=("$name|(no result line: $last)||")
  fi
  count=$((count + 1))
done

printf '%-22s  %-52s  %-20s  %s\n' benchmark figure reference ratio
for r in "${rows[@]}"; do
  IFS='|' read -r n f ref ratio <<<"$r"
  printf '%-22s  %-52s  %-20s  %s\n' "$n" "$f" "$ref" "$ratio"
done
echo "$count benchmarks run"
