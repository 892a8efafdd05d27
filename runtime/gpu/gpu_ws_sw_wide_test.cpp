// A frame drawn at 16:9 native-wide on the software rasterizer, as a user sees it: the backdrop
// fills the revealed margins and the HUD sits at the wide edges of the wide surface.
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/gpu_ws_tags.h"
#include "runtime/gpu/test/gpu_ws_packet_util.h"
#include "runtime/gpu/test/gpu_ws_test_util.h"

namespace {

class WsSwWide : public WsTest {
protected:
    void SetUp() override {
        WsTest::SetUp();
        gr_set_backend_table(nullptr);
        gpu_init();
        sw_renderer_set_scale(1);
        display_320x240();
        ws_reset_all_for_tests();
    }
    void TearDown() override {
        ws_reset_all_for_tests();
        sw_wide_configure(0, 0);
        WsTest::TearDown();
    }
};

TEST_F(WsSwWide, HudAtTheWideEdgesOverAStretchedBackdrop) {
    gpu_ws_set_full_2d(1);
    gpu_ws_set_nw_backdrop(1);
    gpu_ws_set_nw_hud_corners(1);
    gpu_ws_configure(16, 9, 0, 0, 2);
    ASSERT_EQ(ws_nw_extra(), 106);
    draw_area(0, 0, 319, 239);
    ASSERT_EQ(sw_wide_width(), 426);

    gp0({0x280000F8u, 0, 320, 240u << 16, 240u << 16 | 320u});  // red backdrop quad over 4:3
    gp0({0x6000F800u, 100u << 16 | 2u, 16u << 16 | 16u});        // green HUD box at the left
    gp0({0x60F80000u, 100u << 16 | 302u, 16u << 16 | 16u});      // blue HUD box at the right
    gp0({0x60F8F8F8u, 200u << 16 | 152u, 16u << 16 | 16u});      // white box in the middle

    const u16 red = 0x001F, green = 0x03E0, blue = 0x7C00, white = 0x7FFF;
    const std::vector<u32> top = sw_wide_row(10), hud = sw_wide_row(108), mid = sw_wide_row(208);
    ASSERT_EQ(top.size(), 426u);
    EXPECT_EQ(top[0], argb_of15(red)) << "backdrop reaches the left margin";
    EXPECT_EQ(top[425], argb_of15(red)) << "and the right one";
    EXPECT_EQ(hud[2], argb_of15(green)) << "left HUD moved to the wide left edge";
    EXPECT_EQ(hud[55], argb_of15(red)) << "nothing left at its 4:3 place";
    EXPECT_EQ(hud[408], argb_of15(blue)) << "right HUD at the wide right edge";
    EXPECT_EQ(hud[355], argb_of15(red));
    EXPECT_EQ(mid[152 + 53], argb_of15(white)) << "the middle stays centred";
}

TEST_F(WsSwWide, BackgroundTaggedPacketsStretchIntoTheMargins) {
    // A plugin tags the left half of a backdrop; while the tag is current and the packet unchanged
    // the rasterizer stretches it across the wide surface, into the left margin.
    gpu_ws_set_full_2d(1);
    gpu_ws_configure(16, 9, 0, 0, 2);
    draw_area(0, 0, 319, 239);
    ASSERT_EQ(sw_wide_width(), 426);
    constexpr u32 kQuad = 0x80030000u;
    struct Case {
        const char* name;
        bool tag;
        u32 frames_later;
        bool changed, stretched;
    };
    const Case cases[] = {
        {"untagged", false, 0, false, false},
        {"tagged", true, 0, false, true},
        {"tagged two frames ago", true, 2, false, true},
        {"tagged three frames ago", true, 3, false, false},
        {"changed since tagging", true, 0, true, false},
    };
    for (const Case& c : cases) {
        sw_wide_clear(0, 0, 240, 0);
        put_packet(kQuad, {0x280000F8u, xy(0, 0), xy(160, 0), xy(0, 240), xy(160, 240)});
        if (c.tag) gpu_ws_tag_background_prim(kQuad);
        next_frame(c.frames_later);
        if (c.changed) psx_write_word(kQuad + 4, 0x2800F800u);
        send_packet(kQuad);
        const std::vector<u32> row = sw_wide_row(100);
        ASSERT_EQ(row.size(), 426u) << c.name;
        EXPECT_NE(row[100], 0xFF000000u) << c.name << ": drawn";
        EXPECT_EQ(row[10] != 0xFF000000u, c.stretched) << c.name;
        next_frame(10);
    }
}

}  // namespace
