// The triangle subdivider on one near triangle split to depth 2 by three-way splits
// ("triangle_subdivider", against the interpreter; "triangle_subdivider_console", against the
// console's time for the same call). The case's frame: subdivider_case.h.
#include "tools/bench/game/subdivider_case.h"

namespace {

using namespace triangle_fixture;

// Slot 1 near: at every level that splits again just one midpoint is near.
const subdivider_case::Triangle k_triangle{"triangle_subdivider", k_deep, k_deep_limit, 2, 2, k_deep_packets};

int measure(bench_game::Bench& b, int argc, char** argv, bool against_console) {
    return subdivider_case::measure(b, argc, argv, against_console, k_triangle);
}

const bench_game::RatePair<measure> k_split("triangle_subdivider", "triangle_subdivider_console");

}  // namespace
