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

}  // namespace bench_game
