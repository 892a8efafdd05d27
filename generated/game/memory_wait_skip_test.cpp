// The game's waits on memory skipped with their time charged: the loader spins at 0x80037C68 on a
// word the drive's completion clears, a loop inside one routine whose back edge gives the skip its
// round, with no store and no register access.
// The game disc's road to mode 0 (as game_disc_road_test.cpp runs it) made once with every round
// and once with the waits moved on whole rounds at a time must end at the same dispatch, at the
// same cycle, with the same memory, registers, devices and picture.
#include <gtest/gtest.h>

#include <vector>

#include "generated/test/boot_road_util.h"
#include "runtime/bus/dirty_ram.h"
#include "runtime/bus/cycles.h"
#include "runtime/bus/irq.h"
#include "runtime/cdrom/cdrom.h"
#include "runtime/devices/dma.h"
#include "runtime/devices/timers.h"
#include "runtime/gpu/gpu.h"
#include "runtime/hle/poll_skip.h"

namespace game_memory_wait_skip_test {

namespace {

constexpr u32 k_mode0_routine = 0x00064348u;

struct WaitRoad {
    bool mode0 = false;
    u32 back_at = 0;
};
WaitRoad g_wait_road;

// The pc sampler's samples: the cycle each is taken at and the periods it stands for.
std::vector<std::pair<u64, u32>> g_samples;
void note_sample(u64 now, u32 periods, u64) { g_samples.emplace_back(now, periods); }

struct MachineAtEnd {
    u64 cycles = 0;
    u32 back_at = 0, i_stat = 0, i_mask = 0;
    std::vector<u32> regs;
    std::vector<u8> ram, timers, dma, cdrom;
    std::vector<u16> vram;
    std::vector<std::pair<u64, u32>> samples;
    PsxPollSkipStats stats{};
};

class MemoryWaitSkip : public boot_road::BootRoad {
protected:
    void SetUp() override {
        BootRoad::SetUp();
        image_ = boot_road::read_file(HALCYNE_GAME_IMAGE_FILE);
        ASSERT_FALSE(image_.empty());
        saved_floor_ = g_overlay_region_floor;
        g_overlay_region_floor = 0x3B800u;
    }
    void TearDown() override {
        psx_cycle_sample_period = 0;
        psx_cycle_sample_hook = nullptr;
        g_psx_debug_hooks.dispatch_watch = nullptr;
        psx_poll_skip_set_enabled(true);
        g_overlay_region_floor = saved_floor_;
        BootRoad::TearDown();
    }

    MachineAtEnd run_road(bool skip, void (*dispatch_watch)(CPUState*, u32) = nullptr, u32 sample_period = 0) {
        g_wait_road = {};
        dirty_ram_register_text_image(0x10000u, image_.data(), static_cast<u32>(image_.size()));
        boot_road::g_dispatch_cap = 20000000;
        boot_road::g_watch = [](CPUState*, u32 phys) {
            if (phys == k_mode0_routine) g_wait_road.mode0 = true;
            // Back in the game's text after mode 0's routine: the road's end.
            if (g_wait_road.mode0 && phys >= 0x10000u && phys < 0x3B800u && !g_wait_road.back_at) {
                g_wait_road.back_at = phys;
                boot_road::g_seen.done = true;
                psx_request_return_to_lobby();
            }
        };
        psx_poll_skip_set_enabled(skip);
        g_psx_debug_hooks.dispatch_watch = dispatch_watch;
        g_samples.clear();
        psx_cycle_sample_hook = sample_period ? note_sample : nullptr;
        psx_cycle_sample_period = sample_period;
        MachineAtEnd m;
        EXPECT_TRUE(boot(HALCYNE_GAME_CUE_FILE)) << "mode 0 was not entered";
        g_psx_debug_hooks.dispatch_watch = nullptr;
        psx_cycle_sample_period = 0;
        psx_cycle_sample_hook = nullptr;
        m.samples = g_samples;
        m.stats = psx_poll_skip_stats();
        m.cycles = psx_get_cycle_count();
        m.back_at = g_wait_road.back_at;
        const u32* words = reinterpret_cast<const u32*>(&cpu);
        m.regs.assign(words, words + PSX_CPU_REGISTER_WORDS);
        m.ram.assign(g_psx_ram, g_psx_ram + g_psx_ram_mask + 1);
        psx_devices_mmio_sync();
        m.i_stat = i_stat;
        m.i_mask = i_mask;
        m.timers.resize(TIMERS_SNAPSHOT_BYTES);
        timers_snapshot_write(m.timers.data());
        m.dma.resize(dma_snapshot_bytes());
        dma_snapshot_write(m.dma.data());
        m.cdrom.resize(cdrom_snapshot_bytes());
        cdrom_snapshot_write(m.cdrom.data());
        for (u32 y = 0; y < 512; ++y)
            for (u32 x = 0; x < 1024; ++x) m.vram.push_back(gpu_vram_peek(x, y));
        return m;
    }

    std::vector<u8> image_;
    u32 saved_floor_ = 0;
};

// The machine at the road's end, with every round made and with the waits skipped, alike.
void expect_same_machine(const MachineAtEnd& skipped, const MachineAtEnd& every) {
    EXPECT_EQ(skipped.back_at, every.back_at);
    EXPECT_EQ(skipped.cycles, every.cycles);
    for (u32 i = 0; i < PSX_CPU_REGISTER_WORDS; ++i) EXPECT_EQ(skipped.regs[i], every.regs[i]) << "register word " << i;
    ASSERT_EQ(skipped.ram.size(), every.ram.size());
    for (size_t i = 0; i < every.ram.size(); ++i)
        ASSERT_EQ(skipped.ram[i], every.ram[i]) << "RAM byte 0x" << std::hex << i;
    EXPECT_EQ(skipped.i_stat, every.i_stat);
    EXPECT_EQ(skipped.i_mask, every.i_mask);
    EXPECT_EQ(skipped.timers, every.timers);
    EXPECT_EQ(skipped.dma, every.dma);
    EXPECT_EQ(skipped.cdrom, every.cdrom);
    EXPECT_TRUE(skipped.vram == every.vram) << "the picture differs";
}

TEST_F(MemoryWaitSkip, TheLoadersWaitSkippedEndsTheRoadAsEveryRoundMade) {
    const MachineAtEnd every = run_road(false);
    TearDown();
    SetUp();
    const MachineAtEnd skipped = run_road(true);

    ASSERT_EQ(every.back_at, 0x000183D0u) << "the loop's next call after the mode";
    EXPECT_EQ(every.stats.memory, 0u);
    EXPECT_GT(skipped.stats.memory, 0u) << "the loader's waits were skipped";
    EXPECT_GT(skipped.stats.rounds, 100 * skipped.stats.skips) << "each skip moved the wait on by many rounds";

    expect_same_machine(skipped, every);
}

// The pc sampler takes its samples at their own cycles: the waits are skipped up to each, every
// sample is taken at the cycle and with the weight it had with every round made, and the machine
// ends the same.
TEST_F(MemoryWaitSkip, WithThePcSamplerOnTheWaitsAreSkippedBetweenItsSamples) {
    const MachineAtEnd every = run_road(false, nullptr, 4096);
    TearDown();
    SetUp();
    const MachineAtEnd skipped = run_road(true, nullptr, 4096);
    EXPECT_GT(every.samples.size(), 1000u);
    EXPECT_GT(skipped.stats.memory, 0u);
    EXPECT_GT(skipped.stats.rounds, 100 * skipped.stats.skips);
    EXPECT_TRUE(skipped.samples == every.samples) << "the samples differ";
    expect_same_machine(skipped, every);
}

// A watch of every dispatch keeps every round of a wait on memory: none is skipped, and the road
// ends as without skips.
TEST_F(MemoryWaitSkip, ADispatchWatchKeepsEveryRoundOfTheWait) {
    const MachineAtEnd every = run_road(false);
    TearDown();
    SetUp();
    static u64 s_watched = 0;
    s_watched = 0;
    const MachineAtEnd watched = run_road(true, [](CPUState*, u32) { ++s_watched; });
    EXPECT_EQ(watched.stats.memory, 0u);
    EXPECT_GT(s_watched, 1000u);
    expect_same_machine(watched, every);
}

}  // namespace

}  // namespace game_memory_wait_skip_test
