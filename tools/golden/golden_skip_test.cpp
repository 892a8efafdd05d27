// The golden runner's status waits skipped: each program run once with every round made and once
// with the waits skipped ends at the same cycle with the same picture, VRAM, RAM and result; every
// register read of the skipped run is one of the other's, at the same cycle with the same answer;
// and the counted waits of the scene program are skipped, not only made the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/bus/cycles.h"
#include "runtime/bus/machine_hooks.h"
#include "runtime/hle/poll_skip.h"
#include "tools/golden/golden_run.h"

namespace {

struct SkipRead {
    u64 cycle;
    u32 address, value;
};

std::vector<SkipRead>* s_reads = nullptr;

void record_read(u32 address, u32 value, u32) {
    if (s_reads) s_reads->push_back({psx_get_cycle_count(), address, value});
}

struct SkipRun {
    golden::RunResult r;
    PsxPollSkipStats stats{};
    std::vector<SkipRead> reads;
};

class GoldenSkip : public ::testing::Test {
protected:
    void TearDown() override {
        g_psx_debug_hooks.trace_mmio_read = nullptr;
        s_reads = nullptr;
        psx_poll_skip_set_enabled(true);
    }

    SkipRun run(const char* exe, bool skip) {
        SkipRun s;
        psx_poll_skip_set_enabled(skip, true);
        s_reads = &s.reads;
        g_psx_debug_hooks.trace_mmio_read = record_read;
        golden::RunRequest req;
        req.exe = exe;
        req.bios = HALCYNE_BIOS_IMAGE_FILE;
        std::string error;
        EXPECT_TRUE(golden::run(req, &s.r, &error)) << error;
        g_psx_debug_hooks.trace_mmio_read = nullptr;
        s_reads = nullptr;
        s.stats = psx_poll_skip_stats();
        return s;
    }

    // Runs exe both ways and compares what the machine left; returns the skipped run.
    SkipRun both_ways(const char* exe) {
        const SkipRun every = run(exe, false);
        const SkipRun skipped = run(exe, true);
        EXPECT_TRUE(every.r.finished) << exe;
        EXPECT_EQ(every.stats.skips, 0u) << exe;
        EXPECT_EQ(skipped.r.finished, every.r.finished) << exe;
        EXPECT_EQ(skipped.r.exit_value, every.r.exit_value) << exe;
        EXPECT_EQ(skipped.r.cycles, every.r.cycles) << exe;
        EXPECT_EQ(skipped.r.frames, every.r.frames) << exe;
        EXPECT_TRUE(skipped.r.rgb == every.r.rgb) << exe << ": the pictures differ";
        EXPECT_TRUE(skipped.r.vram == every.r.vram) << exe << ": VRAM differs";
        EXPECT_TRUE(skipped.r.ram == every.r.ram) << exe << ": RAM differs";
        // The skipped run's reads, in order, among the other's.
        size_t j = 0;
        for (size_t i = 0; i < skipped.reads.size(); ++i) {
            const SkipRead& a = skipped.reads[i];
            while (j < every.reads.size() && every.reads[j].cycle < a.cycle) ++j;
            const bool seen = j < every.reads.size() && every.reads[j].cycle == a.cycle &&
                              every.reads[j].address == a.address && every.reads[j].value == a.value;
            if (!seen) {
                ADD_FAILURE() << exe << ": read " << i << " of 0x" << std::hex << a.address << " = 0x" << a.value
                              << std::dec << " at cycle " << a.cycle << " is not made so with every round run";
                break;
            }
            ++j;
        }
        EXPECT_EQ(every.reads.size() - skipped.reads.size(), skipped.stats.rounds) << exe;
        return skipped;
    }
};

TEST_F(GoldenSkip, ProgramsEndTheSameWithTheirWaitsSkipped) {
    const SkipRun scene = both_ways(HALCYNE_GUEST_GOLDEN_SCENE_EXE);
    EXPECT_GT(scene.stats.tries, 100u);  // each frame's GPU and blank waits
    EXPECT_GT(scene.stats.rounds, 100000u);
    both_ways(HALCYNE_GUEST_GOLDEN_IRQ_EXE);
    both_ways(HALCYNE_GUEST_GOLDEN_MDEC_EXE);
}

TEST_F(GoldenSkip, CountedWaitsStopShortOfTheirCountAndLeaveOtherLoopsAlone) {
    const SkipRun s = both_ways(HALCYNE_GUEST_COUNTED_WAITS_EXE);
    const auto out = [&s](u32 i) {
        const u32 a = 0x180000u + 4 * i;
        return static_cast<u32>(s.r.ram[a]) | static_cast<u32>(s.r.ram[a + 1]) << 8 |
               static_cast<u32>(s.r.ram[a + 2]) << 16 | static_cast<u32>(s.r.ram[a + 3]) << 24;
    };
    EXPECT_EQ(out(0), 1u);  // saw the blank
    EXPECT_EQ(out(1), 0u);  // ran out of tries
    EXPECT_GT(out(2), 1000u);
    EXPECT_LT(out(2), 2000000u);
    EXPECT_EQ(out(5), 1u);
    // The two waits of the blank that count down to zero are skipped (the one that runs out of
    // tries may be too, short of its end); the loops that compare or store their count are not.
    EXPECT_GE(s.stats.tries, 2u);
}

}  // namespace
