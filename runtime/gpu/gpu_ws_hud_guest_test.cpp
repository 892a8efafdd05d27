// A game-like frame from a guest program (backdrop, world quad, HUD boxes at both edges, sent by
// a DMA ordering table) drawn by the software rasterizer, as a player would see it: at 16:9
// native-wide the backdrop fills the revealed margins and the HUD sits at the wide edges; at
// 16:9 X-squash with automatic placement the HUD keeps its edges in the squashed frame.
#include <vector>

#include "runtime/devices/test/device_guest_test_util.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_ws_tags.h"
#include "runtime/gpu/test/gpu_ws_test_util.h"

using namespace device_guest;

namespace {

constexpr u16 kRed = 0x001F, kGreen = 0x03E0, kBlue = 0x7C00;

class WsHudGuest : public GuestMachine {
protected:
    void SetUp() override {
        GuestMachine::SetUp();
        sw_renderer_set_scale(1);
        sw_wide_configure(0, 0);
        ws_reset_all_for_tests();
        gpu_ws_set_full_2d(1);  // every frame is gameplay
    }
    void TearDown() override {
        gpu_ws_set_auto_ui_squash(0);
        ws_reset_all_for_tests();
        sw_wide_configure(0, 0);
        GuestMachine::TearDown();
    }
};

TEST_F(WsHudGuest, NativeWideHudAtTheWideEdgesOverTheBackdrop) {
    gpu_ws_set_nw_backdrop(1);
    gpu_ws_set_nw_hud_corners(1);
    gpu_ws_configure(16, 9, 0, 0, 2);
    ASSERT_EQ(run_program(HALCYNE_GUEST_GPU_WS_HUD_EXE), 0u);
    EXPECT_EQ(result(0), 1u);
    ASSERT_EQ(sw_wide_width(), 426);
    const std::vector<u32> top = sw_wide_row(10), hud = sw_wide_row(108);
    ASSERT_EQ(hud.size(), 426u);
    EXPECT_EQ(top[0], argb_of15(kRed)) << "the backdrop reaches the left margin";
    EXPECT_EQ(top[425], argb_of15(kRed)) << "and the right one";
    EXPECT_EQ(hud[4], argb_of15(kGreen)) << "left HUD at the wide left edge";
    EXPECT_EQ(hud[55 + 4], argb_of15(kRed)) << "nothing left at its 4:3 place";
    EXPECT_EQ(hud[408 + 4], argb_of15(kBlue)) << "right HUD at the wide right edge";
    EXPECT_EQ(hud[355 + 4], argb_of15(kRed));
}

TEST_F(WsHudGuest, XSquashPlacesTheHudFromThePrepass) {
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_auto_ui_squash(1);
    ASSERT_EQ(run_program(HALCYNE_GUEST_GPU_WS_HUD_EXE), 0u);
    EXPECT_EQ(ws_ui_prepass_rank, 7);
    EXPECT_EQ(ws_auto_ui_transform_count, 2u);
    GpuWsDebug d;
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.auto_ui.configured, 1);
    EXPECT_EQ(d.auto_ui.transforms, 2u);
    EXPECT_EQ(d.auto_ui.ot_rank, -1) << "the list has ended";
    // Each box is 12 wide after the squash and keeps its screen edge: 2..13 and 306..317.
    EXPECT_EQ(gr_vram_read(2, 108), kGreen);
    EXPECT_EQ(gr_vram_read(13, 108), kGreen);
    EXPECT_EQ(gr_vram_read(14, 108), kRed);
    EXPECT_EQ(gr_vram_read(305, 108), kRed);
    EXPECT_EQ(gr_vram_read(306, 108), kBlue);
    EXPECT_EQ(gr_vram_read(317, 108), kBlue);
}

}  // namespace
