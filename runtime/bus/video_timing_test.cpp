/*
 * Takes the process-wide video timing from NTSC to PAL and back, checking values and generation
 * after each real switch.
 */
#include "runtime/bus/video_timing.h"

#include <gtest/gtest.h>

TEST(VideoTiming, SwitchesAndCountsGenerations) {
    ASSERT_FALSE(psx_video_timing_is_pal());
    EXPECT_EQ(g_psx_vblank_cycles, 564480u);
    EXPECT_EQ(g_psx_hblank_cycles, 2146u);
    EXPECT_EQ(g_psx_lines_per_frame, 263u);
    // Later checks are relative to this value, so the count need not start at zero.
    u32 gen = psx_video_timing_generation();

    EXPECT_FALSE(psx_video_timing_set_pal(false));  // already NTSC
    EXPECT_EQ(psx_video_timing_generation(), gen);

    EXPECT_TRUE(psx_video_timing_set_pal(true));
    EXPECT_FALSE(psx_video_timing_set_pal(true));
    EXPECT_EQ(psx_video_timing_generation(), gen + 1);
    EXPECT_TRUE(psx_video_timing_is_pal());
    EXPECT_EQ(g_psx_vblank_cycles, 677376u);
    EXPECT_EQ(g_psx_hblank_cycles, 2157u);
    EXPECT_EQ(g_psx_lines_per_frame, 314u);

    // Going back counts as another switch, hence gen + 2, and leaves NTSC for later tests.
    EXPECT_TRUE(psx_video_timing_set_pal(false));
    EXPECT_EQ(psx_video_timing_generation(), gen + 2);
    EXPECT_EQ(g_psx_vblank_cycles, 564480u);
    EXPECT_EQ(g_psx_hblank_cycles, 2146u);
    EXPECT_EQ(g_psx_lines_per_frame, 263u);
}
