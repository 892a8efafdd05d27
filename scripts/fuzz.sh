#!/usr/bin/env bash
# Runs the fuzzers with address and undefined-behaviour sanitizers.
#
#   scripts/fuzz.sh TARGET|all [SECONDS] [PARALLEL]
#   scripts/fuzz.sh check DIR
#
# "check" only configures the fuzz build in DIR and lets the compiler's driver parse every compile
# command of it (the test fuzz_build_options runs this), so a flag clang refuses shows at once.
#
# Fuzzes one target (or every target in turn) for SECONDS each (default 600), PARALLEL targets at
# a time (default 1). The fuzzers are built with clang into build-fuzz/ ($HALCYNE_FUZZ_BUILD_DIR);
# the seeds are written by the ordinary build's seed writer (build/, $HALCYNE_BUILD_DIR). Each
# target's corpus grows in build-fuzz/corpus/TARGET, its log is build-fuzz/logs/TARGET.log and
# every failing input is saved in build-fuzz/findings/TARGET/; once mended, copy it into
# tools/fuzz/regress/TARGET/. A table of executions, coverage and findings ends the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${HALCYNE_BUILD_DIR:-$root/build}"
fuzz="${HALCYNE_FUZZ_BUILD_DIR:-$root/build-fuzz}"
what="${1:?usage: scripts/fuzz.sh TARGET|all [SECONDS] [PARALLEL] | check DIR}"
seconds="${2:-600}"
parallel="${3:-1}"

# The fuzzers: everything built with coverage and the sanitizers.
flags="-g -O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link"
configure() {
  cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
    -DCMAKE_CXX_COMPILER=clang++-14 "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" -DHALCYNE_FUZZ=ON \
    -DHALCYNE_TESTS=OFF -DHALCYNE_LTO=OFF "${@:2}" >/dev/null
}

if [ "$what" = check ]; then
  dir="${2:?usage: scripts/fuzz.sh check DIR}"
  configure "$dir" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
  exec cmake "-DDB=$dir/compile_commands.json" -P "$root/tools/fuzz/check_options.cmake"
fi

bash "$root/scripts/deps.sh" fuzz
all=($(sed -n 's/^    {"\([a-z0-9_]*\)", fuzz_.*/\1/p' "$root/tools/fuzz/targets.cpp"))
if [ "$what" = all ]; then
  targets=("${all[@]}")
else
  case " ${all[*]} " in *" $what "*) targets=("$what") ;; *) echo "halcyne: fuzz: no target $what (targets: ${all[*]})" >&2; exit 2 ;; esac
fi

# Seeds from the ordinary build.
bash "$root/scripts/build.sh" -j 3 >/dev/null
seeds="$fuzz/seeds"
guest="$build/tools/psxexe"
"$build/tools/fuzz/halcyne-fuzz-seeds" "$seeds" --chdman "$(command -v chdman)" \
  --elf "$guest/guest_checksum/checksum.elf" --exe "$guest/checksum.exe" \
  --generator "$root/tools/recompiler/testdata/forms.toml" "$build/tools/recompiler/forms/forms.bin"

if [ ! -f "$fuzz/build.ninja" ]; then
  configure "$fuzz"
fi
cmake --build "$fuzz" -j 3 --target $(printf 'halcyne-fuzz-%s ' "${targets[@]}")

export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
mkdir -p "$fuzz/logs"
run_one() {
  local t="$1"
  mkdir -p "$fuzz/corpus/$t" "$fuzz/findings/$t"
  local inputs=("$fuzz/corpus/$t")
  for extra in "$seeds/$t" "$root/tools/fuzz/seeds/$t" "$root/tools/fuzz/regress/$t"; do
    [ -d "$extra" ] && inputs+=("$extra")
  done
  # A scratch folder of the fuzzer's own, in memory when the machine has one.
  local tmp="${TMPDIR:-/tmp}"
  [ -w /dev/shm ] && tmp=/dev/shm
  TMPDIR="$tmp" "$fuzz/tools/fuzz/halcyne-fuzz-$t" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2560 \
    -max_len=1048576 -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$fuzz/findings/$t/" "${inputs[@]}" \
    >"$fuzz/logs/$t.log" 2>&1 || true
}
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

printf '%-22s %12s %10s %9s\n' target executions coverage findings
for t in "${targets[@]}"; do
  log="$fuzz/logs/$t.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1 || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
  found=$(find "$fuzz/findings/$t" -type f | wc -l || true)
  printf '%-22s %12s %10s %9s\n' "$t" "${execs:-?}" "${cov:-?}" "$found"
done
