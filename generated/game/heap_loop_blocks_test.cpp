// The guest heap's and the program loop's block tables (testdata/heap_loop_blocks.h) against the
// generated code and the game tables: every function's rows and code range, and per block what
// the recorded translation does when entered there: the slice with its word count and flag, the
// charge, the stores in order and where it goes next.
#include <gtest/gtest.h>

#include "generated/game/testdata/heap_loop_blocks.h"

#define HEAP_LOOP_FUNCTIONS(X)                                                                                   \
    X(80038190) X(80038198) X(800381B8) X(80038288) X(800382AC) X(80038418) X(80038430) X(80038438) X(8003845C) \
    X(800384DC) X(800386F8) X(80038744) X(8003885C) X(80038860) X(80038874) X(80038938) X(80038940)
#define DECLARE_FN(a) void R_func_##a(CPUState*);
HEAP_LOOP_FUNCTIONS(DECLARE_FN)
#undef DECLARE_FN

namespace game_heap_loop_blocks_test {

namespace {

using namespace heap_loop_blocks;

const Recorded k_recorded = {
#define ENTRY(a) {0x##a##u, R_func_##a},
    HEAP_LOOP_FUNCTIONS(ENTRY)
#undef ENTRY
};

TEST(HeapLoopBlocks, EachFunctionHasItsRowsAndOneCodeRange) { check_rows(k_functions, k_recorded); }

TEST(HeapLoopBlocks, EveryBlockSlicesChargesStoresAndLeavesAsItsTableSays) {
    check_blocks(k_functions, k_recorded, {0x10u, 0x18u, 0x1Cu});  // ra in the frames (sp 0)
}

}  // namespace

}  // namespace game_heap_loop_blocks_test
