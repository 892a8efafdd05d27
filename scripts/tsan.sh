#!/usr/bin/env bash
# Runs the render-thread tests on a real OpenGL context (the recorder, the executor, the control
# and present thread, the scenes with the thread on) under ThreadSanitizer.
#
#   scripts/tsan.sh [GTEST_FILTER]
#
# Builds the render tests with -fsanitize=thread into build-tsan/ ($HALCYNE_TSAN_BUILD_DIR; the
# first build compiles the whole machine, so it is not part of the CI run: the ring and slot tests
# run under ThreadSanitizer there as render_thread_tsan_test) and runs them under Xvfb. Mesa's
# software driver is not instrumented: the races it reports on its own locks are suppressed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${HALCYNE_TSAN_BUILD_DIR:-$root/build-tsan}"
filter="${1:-*RenderThread*:*GlRt*:*PresentThread*:*Rth*}"

bash "$root/scripts/deps.sh"
if [ ! -f "$build/build.ninja" ]; then
  flags="-fsanitize=thread -fno-omit-frame-pointer"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALCYNE_LTO=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target runtime_render_tests

supp="$build/tsan.supp"
printf 'race:swrast_dri.so\nrace:libGLX_mesa.so\n' > "$supp"
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$supp"
bash "$root/cmake/own_display.sh" "$build/runtime/runtime_render_tests" --gtest_filter="$filter"
# The present cadence's lock-free reader racing a present thread.
cmake --build "$build" -j "$(nproc)" --target debug_rings_tsan_tests
"$build/runtime/debug_rings_tsan_tests"
