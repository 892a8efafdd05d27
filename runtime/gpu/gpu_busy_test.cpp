// The drawing engine's busy span at the edges the guest program cannot reach: the exact end
// cycle, commands queued behind a drawing, the pixel count's limits, a state load, guest time
// going back, and a render pass.
#include "runtime/gpu/gpu_pass.h"
#include "runtime/gpu/test/gpu_test_util.h"

#include "psx_cycles.h"

namespace {

using gpu_internal::g_gpu_busy;

// Ready for a command (bit 26); with DMA off, bit 28 stays set while the engine draws.
constexpr u32 k_busy_bits = 1u << 26;

u32 pos(int x, int y) { return static_cast<u32>(static_cast<u16>(y)) << 16 | static_cast<u16>(x); }

class GpuBusyTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        saved_count_ = psx_cycle_count;
        psx_cycle_count = 1000000;
        open_draw_area();
    }
    void TearDown() override { psx_cycle_count = saved_count_; }
    static bool busy() { return (gpu_read_gpustat() & k_busy_bits) == 0; }
    static u64 span() { return g_gpu_busy.end - g_gpu_busy.begin; }

private:
    u64 saved_count_ = 0;
};

TEST_F(GpuBusyTest, DrawingEndsAtItsCycleAndQueuedCommandsFollowIt) {
    const u64 t = psx_cycle_count;
    gp0({0x02000000u, 0, pos(320, 240)});  // 6,000 cycles
    psx_cycle_count = t + 5999;
    EXPECT_TRUE(busy());
    psx_cycle_count = t + 6000;
    EXPECT_FALSE(busy());

    // A rectangle sent while a second fill draws starts where the fill ends.
    psx_cycle_count = t + 10000;
    gp0({0x02000000u, 0, pos(320, 240)});
    psx_cycle_count = t + 12000;
    gp0({0x60000000u, 0, pos(100, 100)});  // 5,000 more behind it
    psx_cycle_count = t + 10000 + 6000 + 4999;
    EXPECT_TRUE(busy());
    psx_cycle_count = t + 10000 + 6000 + 5000;
    EXPECT_FALSE(busy());
}

TEST_F(GpuBusyTest, PixelCountsAtTheConsolesLimits) {
    struct Case {
        const char* name;
        std::initializer_list<u32> words;
        u64 cycles;
    };
    const Case cases[] = {
        {"fill width 0x3F1 rounds up to 1024", {0x02000000u, 0, 0x000103F1u}, 1024 * 5 / 64},
        {"fill width 0 draws nothing", {0x02000000u, 0, 0x00100000u}, 0},
        {"copy of size 0 is the whole VRAM", {0x80000000u, 0, 0, 0}, 1024 * 512 * 85 / 64},
        {"semi-transparent rectangle reads the pixels behind", {0x62000000u, 0, pos(64, 64)}, 64 * 64 * 51 / 64},
        {"textured triangle", {0x24808080u, pos(0, 0), 0, pos(64, 0), 0, pos(0, 64), 0}, 64 * 64 / 2 * 178 / 64},
        {"triangle 1024 wide is dropped", {0x20000000u, pos(-512, 0), pos(512, 0), pos(-512, 10)}, 0},
        {"triangle 1023 wide is drawn", {0x20000000u, pos(0, 0), pos(1023, 0), pos(0, 10)}, (1023 * 10 / 2 + 1) / 2},
        {"line 1024 wide is dropped", {0x40000000u, pos(-512, 0), pos(512, 0)}, 0},
        {"textured 16 x 16 sprite", {0x7C808080u, pos(0, 0), 0}, 256},
        {"half the rectangle left of the area", {0x60000000u, pos(-50, 0), pos(100, 10)}, 50 * 10 / 2},
        {"rectangle wholly outside the area", {0x60000000u, pos(-200, 0), pos(100, 10)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gpu_write_gp1(0x01000000u);
        gp0(c.words);
        EXPECT_EQ(c.cycles ? span() : 0u, c.cycles);
        EXPECT_EQ(busy(), c.cycles != 0);
    }
}

TEST_F(GpuBusyTest, StateLoadAndTimeGoingBackLeaveTheEngineIdle) {
    u8 blob[kGpuSnapshotBytes];
    ASSERT_EQ(gpu_snapshot_write(blob), kGpuSnapshotBytes);
    gp0({0x02000000u, 0, pos(320, 240)});
    ASSERT_TRUE(busy());
    ASSERT_EQ(gpu_snapshot_read(blob, sizeof blob), 1);
    EXPECT_FALSE(busy()) << "the blob holds no drawing time";

    const u64 t = psx_cycle_count;
    gp0({0x02000000u, 0, pos(320, 240)});
    psx_cycle_count = t - 1;  // an earlier point of guest time
    EXPECT_FALSE(busy());
}

TEST_F(GpuBusyTest, RenderPassPutsTheBusySpanBack) {
    const u64 t = psx_cycle_count;
    gp0({0x02000000u, 0, pos(320, 240)});
    ASSERT_EQ(gpu_pass_checkpoint_save(), 1);
    psx_cycle_count = t + 40000;  // the pass draws later, in frozen guest time
    gp0({0x02000000u, 0, pos(320, 240)});
    gpu_pass_checkpoint_restore();
    psx_cycle_count = t + 6000;
    EXPECT_FALSE(busy()) << "the pass's drawing left nothing behind";
    psx_cycle_count = t + 5999;
    EXPECT_TRUE(busy());
}

}  // namespace
