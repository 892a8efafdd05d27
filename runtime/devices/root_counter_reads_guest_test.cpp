// The count a load of a root counter finds, instruction by instruction after the store that sets
// it (runtime/devices/guest/root_counter_reads.c). The console: the count reads 0 at the
// instruction after the store and one more each instruction after it (n instructions later,
// n - 1); with reset at the target it shows 0..target, counter 2 on the system clock showing 0
// for two ticks (its target 10 run shows 0 twice as often as each of 1..10).
#include "runtime/devices/test/device_guest_test_util.h"

#include <vector>

using namespace device_guest;

namespace root_counter_reads {

enum : u32 { R_COUNT_WRITE = 0, R_MODE_WRITE = 8, R_SYNCED = 16, R_TARGET2 = 18, R_TARGET0 = 29, R_END = 40 };

class RootCounterReadsGuest : public GuestMachine {};

TEST_F(RootCounterReadsGuest, CountReadsAsTheConsoleAfterAStore) {
    ASSERT_EQ(run_program(HALCYNE_GUEST_DEV_ROOT_COUNTER_READS_EXE), 0u);
    ASSERT_EQ(result(R_END), 0x600Du);
    struct Case {
        const char* what;
        u32 base;
        std::vector<u32> console;  // the load 1, 2, ... instructions after the store
    };
    const Case cases[] = {
        {"count written 0", R_COUNT_WRITE, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"mode written", R_MODE_WRITE, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"counter 2, then 1, sync on, 4 later", R_SYNCED, {3, 3}},
        {"counter 2, target 3, reset", R_TARGET2, {0, 1, 2, 3, 0, 0, 1, 2, 3, 0, 0}},
        {"counter 0, target 3, reset", R_TARGET0, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        for (u32 k = 0; k < c.console.size(); ++k)
            EXPECT_EQ(result(c.base + k), c.console[k]) << c.what << ", " << k + 1 << " instructions later";
    }
}

}  // namespace root_counter_reads
