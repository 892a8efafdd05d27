// The four-way subdivider on a triangle with two near vertices, split to depth 2 through the
// triangle subdivider's rotation table, its children by three-way and four-way splits
// ("four_way_subdivider", against the interpreter; "four_way_subdivider_console", against the
// console's time for the same call). The case's frame: subdivider_case.h.
#include "tools/bench/game/subdivider_case.h"

namespace {

using namespace triangle_fixture;

// Slots 0 and 1 near: the far slot 2 becomes A. Mab and Mbc are nearer than 4 x 275.
constexpr Vertex k_two_near[3] = {
    {-3, 5, 600, 0x0201, 0x000010FFu}, {2, -7, 1000, 0x0402, 0x00FFF000u}, {40, 30, 1400, 0x1010, 0x00123456u}};

const subdivider_case::Triangle k_triangle{"four_way_subdivider", k_two_near, 275, 3, 2, 45};

int measure(bench_game::Bench& b, int argc, char** argv, bool against_console) {
    return subdivider_case::measure(b, argc, argv, against_console, k_triangle);
}

const bench_game::RatePair<measure> k_split("four_way_subdivider", "four_way_subdivider_console");

}  // namespace
