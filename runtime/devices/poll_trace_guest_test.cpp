// Device scheduling seen from the guest: a program polls every device's status in a tight loop
// while counters, DMA, the drive and the serial port raise their events. Every register read is
// recorded with its cycle, once with the root counters stepped at every device step (as before
// their lazy count) and once as the machine runs them; the two traces, the cycles and the device
// state at the end must be the same.
#include <vector>

#include "runtime/core/machine_hooks.h"
#include "runtime/devices/test/device_guest_test_util.h"

using namespace device_guest;

namespace {

enum { R_LOOPS, R_IRQ_SEEN, R_OTC_DONE, R_CD_ANSWERS, R_SIO_BYTES };

struct Read {
    u64 cycle;
    u32 address, value, width;
    bool operator==(const Read&) const = default;
};

std::vector<Read>* s_trace = nullptr;

void record_read(u32 address, u32 value, u32 width) {
    if (s_trace) s_trace->push_back({psx_get_cycle_count(), address, value, width});
}

struct TracedRun {
    std::vector<Read> reads;
    u64 cycles = 0;
    u32 results[5] = {};
    u8 timers[TIMERS_SNAPSHOT_BYTES] = {};
};

class PollTraceGuest : public GuestMachine {
protected:
    void TearDown() override {
        g_psx_debug_hooks.trace_mmio_read = nullptr;
        s_trace = nullptr;
        timers_set_lazy_for_tests(true);
        GuestMachine::TearDown();
    }

    TracedRun run_traced(bool lazy) {
        TracedRun r;
        timers_set_lazy_for_tests(lazy);
        s_trace = &r.reads;
        g_psx_debug_hooks.trace_mmio_read = record_read;
        EXPECT_EQ(run_program(HALCYNE_GUEST_DEV_POLL_TRACE_EXE), 0u);
        g_psx_debug_hooks.trace_mmio_read = nullptr;
        s_trace = nullptr;
        r.cycles = psx_get_cycle_count();
        for (u32 i = 0; i < 5; ++i) r.results[i] = result(i);
        timers_snapshot_write(r.timers);
        return r;
    }
};

TEST_F(PollTraceGuest, LazyCountersReadTheSameAtTheSameCycles) {
    const TracedRun before = run_traced(false);
    TearDown();
    SetUp();
    const TracedRun now = run_traced(true);

    // The program saw the events it is meant to: every counter line, DMA, the drive's answers.
    EXPECT_EQ(before.results[R_LOOPS], 4000u);
    EXPECT_EQ(before.results[R_IRQ_SEEN] & 0x78u, 0x78u) << std::hex << before.results[R_IRQ_SEEN];
    EXPECT_GT(before.results[R_OTC_DONE], 10u);
    EXPECT_GT(before.results[R_CD_ANSWERS], 0u);
    EXPECT_GT(before.reads.size(), 40000u);


    EXPECT_EQ(now.cycles, before.cycles);
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(now.results[i], before.results[i]) << i;
    EXPECT_EQ(std::vector<u8>(now.timers, now.timers + TIMERS_SNAPSHOT_BYTES),
              std::vector<u8>(before.timers, before.timers + TIMERS_SNAPSHOT_BYTES));
    ASSERT_EQ(now.reads.size(), before.reads.size());
    for (size_t i = 0; i < now.reads.size(); ++i) {
        const Read &a = before.reads[i], &b = now.reads[i];
        ASSERT_TRUE(a == b) << "read " << i << " of 0x" << std::hex << a.address << ": cycle " << std::dec
                            << a.cycle << " value 0x" << std::hex << a.value << " before, 0x" << b.address
                            << " cycle " << std::dec << b.cycle << " value 0x" << std::hex << b.value << " now";
    }
}

}  // namespace
