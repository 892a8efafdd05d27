// The DMA costs guest program: what an MDEC-out transfer costs the channel with nothing decoded,
// against the console's figures.
#include "runtime/devices/test/device_guest_test_util.h"

using namespace device_guest;

namespace {

// Result indices of runtime/devices/guest/dma_costs.c.
enum : u32 { COST_MDEC_OUT = 0 };

class DmaCostsGuest : public GuestMachine {
protected:
    void SetUp() override {
        GuestMachine::SetUp();
        ASSERT_EQ(run_program(HALCYNE_GUEST_DEV_DMA_COSTS_EXE), 0u);
    }
};

// In sync mode 0 the channel does not wait for the MDEC's request: with nothing decoded an
// MDEC-out transfer reads the empty port and ends, on the console in 35 cycles for 1 word and
// 66 for 32.
TEST_F(DmaCostsGuest, MdecOutInSyncModeZeroWithNothingDecodedEnds) {
    struct Case {
        u32 words;
        u32 console_cycles;
    };
    const Case cases[] = {{1, 35}, {32, 66}};
    for (u32 i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].words);
        EXPECT_NEAR(static_cast<double>(result(COST_MDEC_OUT + i)), cases[i].console_cycles, 8.0);
    }
    EXPECT_GT(result(COST_MDEC_OUT + 1), result(COST_MDEC_OUT)) << "a word costs the bus's time";
}

}  // namespace
