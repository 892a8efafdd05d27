// The frame of bench_game, the benchmarks of the game's routines. Each area adds one file
// tools/bench/game/<area>.cpp with its cases:
//
//   #include "tools/bench/bench_game.h"
//   static const bench_game::Case k_case("face_builder", [](bench_game::Bench& b, int argc, char** argv) {
//       b.use_text();                        // the built game image, the generated tables
//       b.fresh([&] { /* the fixture */ });
//       ... time b.call(true, ...) against b.call(false, ...) ...
//       bench::last_line("bench_game_face_builder", figure, "unit", "interpreter", ratio);
//       return 0;     // non-zero: the case failed, e.g. its two runs differ (say why on stderr)
//   });
//
// `bench_game --list` names the cases, `bench_game CASE [ARGS]` runs one (run_all.sh runs each
// as a row of its own), `bench_game --check` runs every case's quick form.
#pragma once

#include <cstdio>
#include <functional>
#include <vector>

#include "generated/game/test/game_test_util.h"
#include "tools/bench/bench_report.h"

namespace bench_game {

// The console's CPU clock: guest cycles to guest seconds.
inline constexpr double k_cpu_hz = 33868800.0;

// The kit's fixture outside a test: the machine powered on once, the game text in RAM, a
// routine run generated or interpreted as many times as a case likes.
class Bench : public game_test::GameTest {
public:
    Bench() { SetUp(); }
    ~Bench() override { TearDown(); }
    void TestBody() override {}

    using GameTest::cpu;
    using GameTest::forget_calls;
    using GameTest::fresh;
    using GameTest::run;
    using GameTest::stand_in;
    using GameTest::use_text;
    using GameTest::word;
    static constexpr u32 k_return = GameTest::k_return;

    // One run from `start` to `stop`, its results left in the machine; returns the guest cycles
    // it took.
    u64 call(bool generated, u32 start, u32 stop = k_return) {
        u32 loads = 0;
        const u64 c0 = psx_get_cycle_count();
        advance(generated, start, stop, loads);
        forget_calls();
        return psx_get_cycle_count() - c0;
    }
};

using CaseFn = int (*)(Bench&, int argc, char** argv);

struct Case {
    Case(const char* name, CaseFn fn);
    const char* name;
    CaseFn fn;
};

const std::vector<const Case*>& cases();

// The end of a case timed two ways: against the console's rate for the same work, or against the
// interpreter's, which `interpreted()` measures only then (0: the run failed). Prints the last line
// of "bench_game_NAME" or "bench_game_NAME_console"; returns the case's exit status.
template <typename Interpreted>
int report_rate(const char* name, const char* unit, double generated, double console, bool against_console,
                Interpreted&& interpreted) {
    char line_name[96];
    if (against_console) {
        std::snprintf(line_name, sizeof line_name, "bench_game_%s_console", name);
        bench::last_line(line_name, generated, unit, "console", generated / console);
        return 0;
    }
    const double in = interpreted();
    if (in == 0) return 1;
    std::printf("generated %.0f %s, interpreted %.0f %s\n", generated, unit, in, unit);
    std::snprintf(line_name, sizeof line_name, "bench_game_%s", name);
    bench::last_line(line_name, generated, unit, "interpreter", generated / in);
    return 0;
}

// A routine's two cases, NAME against the interpreter and NAME_console against the console, both
// run by `Measure(bench, argc, argv, against_console)`.
template <int (*Measure)(Bench&, int, char**, bool)>
struct RatePair {
    RatePair(const char* name, const char* console_name)
        : plain(name, [](Bench& b, int argc, char** argv) { return Measure(b, argc, argv, false); }),
          console(console_name, [](Bench& b, int argc, char** argv) { return Measure(b, argc, argv, true); }) {}
    Case plain, console;
};

}  // namespace bench_game
