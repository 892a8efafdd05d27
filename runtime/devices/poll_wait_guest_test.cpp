// Waits skipped with their time charged: a guest program spins on the serial port's status, on
// the interrupt lines and on the GPU's status while it draws, with nothing else in its loops. Run
// once with every round made and once with the waits skipped, the two must end at the same cycle
// with the same results and device state, and the skipped run's register reads must be the
// other's with whole rounds of the polled register left out: every read made is made at the same
// cycle and answers the same, and every change of a polled value is seen at the cycle it was seen
// before.
#include <vector>

#include "runtime/bus/machine_hooks.h"
#include "runtime/hle/poll_skip.h"
#include "runtime/devices/test/device_guest_test_util.h"

using namespace device_guest;

namespace {

enum { PW_PAD_RX = 0, PW_GPU_WAITS = 7, PW_TIMER_WAITS = 8, PW_SUM = 9 };

struct PollWaitRead {
    u64 cycle;
    u32 address, value, width;
    bool operator==(const PollWaitRead&) const = default;
};

std::vector<PollWaitRead>* s_poll_wait_trace = nullptr;

void poll_wait_record(u32 address, u32 value, u32 width) {
    if (s_poll_wait_trace) s_poll_wait_trace->push_back({psx_get_cycle_count(), address, value, width});
}

struct PollWaitRun {
    std::vector<PollWaitRead> reads;
    u64 cycles = 0;
    u32 results[10] = {}, regs[32] = {}, i_stat = 0;
    std::vector<u8> timers;
    PsxPollSkipStats stats{};
};

class PollWaitGuest : public GuestMachine {
protected:
    void SetUp() override {
        GuestMachine::SetUp();
        sio_set_pad_connected(0, 1);
        sio_set_pad_state_slot(0, 0xBFF7);
    }
    void TearDown() override {
        g_psx_debug_hooks.trace_mmio_read = nullptr;
        s_poll_wait_trace = nullptr;
        g_poll_skip_cpu = nullptr;
        psx_poll_skip_set_enabled(true);
        sio_set_pad_connected(0, 0);
        GuestMachine::TearDown();
    }

    PollWaitRun run_waits(bool skip) {
        PollWaitRun r;
        psx_poll_skip_set_enabled(skip, true);
        psx_poll_skip_reset();
        g_poll_skip_cpu = &cpu;
        s_poll_wait_trace = &r.reads;
        g_psx_debug_hooks.trace_mmio_read = poll_wait_record;
        EXPECT_EQ(run_program(HALCYNE_GUEST_DEV_POLL_WAIT_EXE), 0u);
        g_psx_debug_hooks.trace_mmio_read = nullptr;
        s_poll_wait_trace = nullptr;
        g_poll_skip_cpu = nullptr;
        r.stats = psx_poll_skip_stats();
        r.cycles = psx_get_cycle_count();
        for (u32 i = 0; i < 10; ++i) r.results[i] = result(i);
        for (u32 i = 0; i < 32; ++i) r.regs[i] = cpu.gpr[i];
        psx_devices_mmio_sync();
        r.i_stat = i_stat;
        r.timers.resize(TIMERS_SNAPSHOT_BYTES);
        timers_snapshot_write(r.timers.data());
        return r;
    }
};

TEST_F(PollWaitGuest, SkippedWaitsEndAsEveryRoundMadeWithTheSameReadsAtTheSameCycles) {
    const PollWaitRun every = run_waits(false);
    TearDown();
    SetUp();
    const PollWaitRun skipped = run_waits(true);

    // The digital pad's answer and the counter waits, so the waits ran as meant.
    const u32 pad[5] = {0xFF, 0x41, 0x5A, 0xF7, 0xBF};
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(every.results[PW_PAD_RX + i], pad[i]) << "pad byte " << i;
    EXPECT_EQ(every.results[PW_TIMER_WAITS], 6u);
    EXPECT_EQ(every.results[PW_GPU_WAITS], 4u);
    EXPECT_EQ(every.stats.skips, 0u);
    EXPECT_GT(skipped.stats.skips, 10u);
    EXPECT_GT(skipped.stats.rounds, 1000u);

    EXPECT_EQ(skipped.cycles, every.cycles);
    for (u32 i = 0; i < 10; ++i) EXPECT_EQ(skipped.results[i], every.results[i]) << "result " << i;
    for (u32 i = 0; i < 32; ++i) EXPECT_EQ(skipped.regs[i], every.regs[i]) << "register " << i;
    EXPECT_EQ(skipped.i_stat, every.i_stat);
    EXPECT_EQ(skipped.timers, every.timers);

    // Each skipped round is one read of the polled register left out, and nothing else is.
    ASSERT_EQ(every.reads.size() - skipped.reads.size(), skipped.stats.rounds);
    size_t j = 0;
    for (size_t i = 0; i < every.reads.size(); ++i) {
        const PollWaitRead& a = every.reads[i];
        const bool seen = j < skipped.reads.size() && skipped.reads[j] == a;
        if (seen) {
            ++j;
            continue;
        }
        // Left out: a read of a status that answered the same the read before.
        ASSERT_GT(i, 0u);
        const PollWaitRead& prev = every.reads[i - 1];
        ASSERT_TRUE(prev.address == a.address && prev.value == a.value)
            << "read " << i << " of 0x" << std::hex << a.address << " at cycle " << std::dec << a.cycle
            << " is missing though it saw the status change";
    }
    EXPECT_EQ(j, skipped.reads.size()) << "the skipped run made a read the other did not";

    // The GPU's waits were skipped too, not only made the same.
    auto gpustat_reads = [](const PollWaitRun& r) {
        size_t n = 0;
        for (const PollWaitRead& e : r.reads) n += e.address == 0x1F801814u;
        return n;
    };
    EXPECT_GT(gpustat_reads(every), 100u);
    EXPECT_LT(gpustat_reads(skipped) * 10, gpustat_reads(every));
}

}  // namespace
