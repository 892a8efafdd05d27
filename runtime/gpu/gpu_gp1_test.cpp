/*
 * Sends display control words through gpu_write_gp1 and checks what they leave in GPUSTAT, the
 * GPUREAD latch, the video timing and the module's shared variables. GP0 words are used where a
 * test first needs drawing state, a half-sent command or a pending read-back. The presentation
 * tests step frames with gpu_vblank_tick and count host frames through a callback. Status reads
 * advance a poll counter, so the number of reads matters in the tests that check it. Tests that
 * install a callback or an environment variable remove it again at their end.
 */
#include <cstdlib>

#include "runtime/bus/video_timing.h"
#include "runtime/common/env.h"
#include "runtime/gpu/test/gpu_test_util.h"

namespace {

class Gp1Test : public GpuTest {};

TEST_F(Gp1Test, StatusAfterResetHasOnlyDisabledAndReadyBits) {
    // These writes set draw mode, mask, display mode and DMA bits first, so the reset has
    // something to clear.
    gp0({0xE10007FFu, 0xE6000003u});
    gpu_write_gp1(0x08000077u);
    gpu_write_gp1(0x04000003u);
    gpu_write_gp1(0x00000000u);
    // Bit 23 is the disabled display; bits 26 and 28 come from the busy status of an idle engine.
    EXPECT_EQ(gpu_read_gpustat(), 0x14800000u);
}

TEST_F(Gp1Test, CommandNumberIgnoresTopBits) {
    // Three of the quad's twelve words leave the collector waiting, so state 0 afterwards shows
    // that the reset took effect.
    gp0({0x3C000000u, 0, 0});
    gpu_write_gp1(0x41000000u);  // acts as 01h
    EXPECT_EQ(gp0_state, 0u);
    gpu_write_gp1(0xC4000002u);  // acts as 04h
    EXPECT_EQ((gpu_read_gpustat() >> 29) & 3, 2u);
}

TEST_F(Gp1Test, DmaDirectionBits) {
    gpu_write_gp1(0x04000000u);
    EXPECT_EQ(gpu_read_gpustat() & (1u << 25), 0u);
    gpu_write_gp1(0x04000003u);
    const u32 s = gpu_read_gpustat();
    EXPECT_FALSE(s & (1u << 25)) << "direction 3 requests only while VRAM waits to be read";
    EXPECT_EQ((s >> 29) & 3, 3u);
    // Starts a read-back of one pixel at (0, 0); the data now waiting raises the request bit under
    // direction 3.
    gp0({0xC0000000u, 0, 0x00010001u});
    EXPECT_TRUE(gpu_read_gpustat() & (1u << 25));
}

TEST_F(Gp1Test, InformationLatch) {
    gpu_write_gp1(0x10000007u);
    EXPECT_EQ(gpu_read_gpuread(), 2u);
    gpu_write_gp1(0x10000000u);  // parameter 0 keeps the latch
    EXPECT_EQ(gpu_read_gpuread(), 2u);
    // Area top 7 and left 5; offset y = -1 and x = 3. The latch must give y back as the 11-bit
    // 0x7FF, without sign bits above it.
    gp0({0xE3000000u | 7u << 10 | 5u, 0xE5000000u | (0x7FFu << 11) | 3u});
    gpu_write_gp1(0x10000003u);
    EXPECT_EQ(gpu_read_gpuread(), 7u << 10 | 5u);
    gpu_write_gp1(0x10000005u);
    EXPECT_EQ(gpu_read_gpuread(), (0x7FFu << 11) | 3u);
}

TEST_F(Gp1Test, DisplayFramebufferList) {
    ws_fb_n = 0;
    gpu_write_gp1(0x05000000u | 320u);
    // A repeated origin must not take a second slot.
    gpu_write_gp1(0x05000000u | 320u);
    EXPECT_EQ(ws_fb_n, 1u);
    // With 320 that makes five distinct origins for four slots, so 320, the oldest, is pushed out.
    for (u32 x : {0u, 640u, 100u, 200u}) gpu_write_gp1(0x05000000u | x);
    ASSERT_EQ(ws_fb_n, 4u);
    EXPECT_EQ(ws_fb_base[0], 0u);
    EXPECT_EQ(ws_fb_base[1], 640u);
    EXPECT_EQ(ws_fb_base[2], 100u);
    EXPECT_EQ(ws_fb_base[3], 200u);
}

TEST_F(Gp1Test, UnknownCommandsAreCountedNoOps) {
    const u32 before = gpu_read_gpustat();
    const u64 n = gp1_unknown_count;
    gpu_write_gp1(0x0A000001u);
    // 20h lies just past the information commands 10h-1Fh and must not act as one of them.
    gpu_write_gp1(0x20000123u);
    gpu_write_gp1(0x3F000000u);
    EXPECT_EQ(gp1_unknown_count, n + 3);
    EXPECT_EQ(gpu_read_gpustat(), before);
}

TEST_F(Gp1Test, DisplayModeSwitchesVideoTiming) {
    gpu_write_gp1(0x08000008u);
    EXPECT_TRUE(psx_video_timing_is_pal());
    EXPECT_TRUE(gpu_read_gpustat() & (1u << 20));
    gpu_write_gp1(0x00000000u);  // reset returns to NTSC until the next 08h
    EXPECT_FALSE(psx_video_timing_is_pal());
}

// The callback takes no argument, so its count lives here; each test that uses it sets it to 0
// first.
int s_frames = 0;
void count_frame() { ++s_frames; }

TEST_F(Gp1Test, VblankTogglesFieldAndRunsHostFrame) {
    s_frames = 0;
    gpu_set_vblank_callback(count_frame);
    const u32 s0 = gpu_read_gpustat() >> 31;
    gpu_vblank_tick();
    EXPECT_EQ(gpu_read_gpustat() >> 31, s0 ^ 1);
    EXPECT_EQ(s_frames, 1);
    // The one read is in the bit 31 check above; another status read after the tick would change
    // this count.
    EXPECT_EQ(gpustat_poll_count, 1u);  // reset by the tick, one read since
    gpu_vblank_tick();
    EXPECT_EQ(s_frames, 2);
    EXPECT_EQ(gpu_vblank_present_pending(), 0);  // never deferred without netplay
    gpu_set_vblank_callback(nullptr);
}

TEST_F(Gp1Test, DeferredPresentFlush) {
    s_frames = 0;
    gpu_set_vblank_callback(count_frame);
    // Arming only marks a present as pending; the host frame runs at the flush.
    EXPECT_EQ(gpu_vblank_arm_deferred_present(), 0);
    EXPECT_EQ(gpu_vblank_present_pending(), 1);
    gpu_vblank_flush_present();
    EXPECT_EQ(s_frames, 1);
    EXPECT_EQ(gpu_vblank_present_pending(), 0);
    gpu_vblank_arm_deferred_present();
    // Dropping the pending present makes the following flush do nothing, so the count stays at 1.
    gpu_vblank_clear_deferred_present();
    gpu_vblank_flush_present();
    EXPECT_EQ(s_frames, 1);
    gpu_set_vblank_callback(nullptr);
}

TEST_F(Gp1Test, VerticalRangeChangeHoldsTwentyFourBitPresent) {
    gpu_write_gp1(0x08000011u);  // 24-bit, 320 wide
    gpu_write_gp1(0x07000000u | (256u << 10) | 16u);
    // A non-zero edge, so that its clearing can be seen. The height then goes from 240 to 234
    // lines.
    s_d24_upload_x1 = 500;
    gpu_write_gp1(0x07000000u | (250u << 10) | 16u);  // a different height
    EXPECT_EQ(s_d24_upload_x1, 0);
    // The hold of 3 covers three ticks, and the fourth presents again.
    for (int i = 0; i < 3; ++i) {
        gpu_vblank_tick();
        EXPECT_EQ(gpu_depth24_present_hold_tick(), 1) << i;
    }
    gpu_vblank_tick();
    EXPECT_EQ(gpu_depth24_present_hold_tick(), 0);

    // Going back to 240 lines is a change as well and starts a new hold, which the state load then
    // ends early.
    gpu_write_gp1(0x07000000u | (256u << 10) | 16u);
    gpu_vblank_tick();
    EXPECT_EQ(gpu_depth24_present_hold_tick(), 1);
    gpu_depth24_on_savestate_loaded();  // a state load presents at once
    EXPECT_EQ(gpu_depth24_present_hold_tick(), 0);
    gpu_vblank_tick();
    EXPECT_EQ(gpu_depth24_present_hold_tick(), 0);
}

TEST_F(Gp1Test, PollHackRaisesSyntheticVblank) {
    // The order matters: set the variable, drop the cached environment, then start up so that the
    // switch is read afresh.
    setenv("PSX_POLLHACK_VBLANK", "1", 1);
    psx_env_reset_for_tests();
    gpu_init();  // the switch is read at the first need after start-up
    const u64 before = s_pollhack_vblanks;
    const u32 field = gpu_read_gpustat() >> 31;
    // With the read above this makes 999, one short of the wrap.
    for (int i = 0; i < 998; ++i) gpu_read_gpustat();
    EXPECT_EQ(s_pollhack_vblanks, before);
    EXPECT_EQ(gpu_read_gpustat() >> 31, field ^ 1);  // the 1,000th read
    EXPECT_EQ(s_pollhack_vblanks, before + 1);
    // Undone in the same order, so later tests run with the hack off.
    unsetenv("PSX_POLLHACK_VBLANK");
    psx_env_reset_for_tests();
    gpu_init();
}

}  // namespace
