#include "runtime/gpu/test/gpu_sw_test_util.h"

namespace {

constexpr u32 kBlack = 0xFF000000u;

int backdrop_yes() { return 1; }

class SwWideTest : public SwTest {
protected:
    // One surface row (1x row y; at scale s its first scaled row) as 32-bit pixels.
    static std::vector<u32> wide_row(int base, int y, int sub = 0) {
        const int s = sw_renderer_scale();
        const int W = sw_wide_width() * s;
        std::vector<u32> rows(static_cast<size_t>(W) * s, 0);
        if (sw_render_wide_display(rows.data(), W * 4, base, y, 1, static_cast<int>(rows.size())) == 0) return {};
        return std::vector<u32>(rows.begin() + static_cast<long>(sub) * W, rows.begin() + static_cast<long>(sub + 1) * W);
    }
    static bool has_surface(int base) {
        std::vector<u32> row(static_cast<size_t>(std::max(sw_wide_width(), 1)) * 16);
        return sw_render_wide_display(row.data(), 0, base, 0, 1, static_cast<int>(row.size())) > 0;
    }
    // The columns [first, end) of a row that hold colour c; everything else black.
    static void expect_span(const std::vector<u32>& row, int first, int end, u16 c) {
        ASSERT_FALSE(row.empty());
        for (int x = 0; x < static_cast<int>(row.size()); ++x)
            ASSERT_EQ(row[x], (x >= first && x < end) ? argb(c) : kBlack) << "column " << x;
    }
};

TEST_F(SwWideTest, FrameBufferLeftEdgeLandsAtTheMargin) {
    for (int s : {1, 2}) {
        sw_renderer_set_scale(s);
        sw_wide_configure(384, 32);
        ASSERT_NE(sw_wide_set_target(320), nullptr);
        sw_draw_flat_triangle(320, 10, 328, 10, 320, 18, 0x001F);
        expect_span(wide_row(320, 10), 32 * s, 40 * s, 0x001F);
        EXPECT_EQ(px(320, 10), 0x001F);  // and in VRAM
        sw_draw_flat_rect(316, 20, 8, 1, 0x03E0);
        expect_span(wide_row(320, 20, s - 1), 28 * s, 36 * s, 0x03E0);
    }
}

// A wide tile lands in the current wide surface alone, mapped as any primitive, and is cut at
// the frame's 240th row rather than at the drawing area; its modulation stays set after it.
TEST_F(SwWideTest, WideTilesDrawIntoTheSurfaceWithinAFramesRows) {
    for (int i = 0; i < 16; ++i) px(512 + i, 0) = 0x001F;  // a 15-bit texel row at page x 8
    for (int j = 1; j < 16; ++j)
        for (int i = 0; i < 16; ++i) px(512 + i, j) = 0x001F;
    sw_wide_configure(384, 32);
    ASSERT_NE(sw_wide_set_target(0), nullptr);
    sw_set_draw_area(0, 0, 319, 100);
    const u16 page = 8 | 2u << 7;
    sw_wide_emit_tile(-20, 230, 0, 0, 0, 0, page, 128, 128, 128, 1, -1);
    expect_span(wide_row(0, 230), 12, 28, 0x001F);  // x -20 lands at column 32 - 20
    expect_span(wide_row(0, 239), 12, 28, 0x001F);
    expect_span(wide_row(0, 240), 0, 0, 0);          // past the frame's rows
    EXPECT_EQ(px(0, 230), 0) << "VRAM is not drawn";
    // The raw flag it set stays: a sprite drawn next at half modulation keeps the full texel.
    sw_draw_textured_rect(40, 50, 1, 1, 0, 0, 0, 0, page);
    EXPECT_EQ(px(40, 50), 0x001F);
    sw_wide_disable_target();
    sw_wide_emit_tile(0, 0, 0, 0, 0, 0, page, 64, 64, 64, 0, -1);  // no target: state only
    sw_draw_textured_rect(41, 50, 1, 1, 0, 0, 0, 0, page);
    EXPECT_EQ(px(41, 50), 0x000F);
}

TEST_F(SwWideTest, FourSlotsAndAFifthBaseGetsNone) {
    sw_wide_configure(384, 32);
    void* first = sw_wide_set_target(0);
    ASSERT_NE(first, nullptr);
    sw_draw_flat_rect(0, 0, 4, 1, 0x7C00);
    void* others[3] = {sw_wide_set_target(320), sw_wide_set_target(640), sw_wide_set_target(100)};
    for (void* p : others) {
        EXPECT_NE(p, nullptr);
        EXPECT_NE(p, first);
    }
    EXPECT_EQ(sw_wide_set_target(200), nullptr);
    sw_draw_flat_rect(200, 2, 4, 1, 0x7C00);  // VRAM only
    EXPECT_EQ(px(200, 2), 0x7C00);
    sw_wide_clear(200, 0, 512, 0x1111);      // a fifth base is not created by a clear either
    EXPECT_FALSE(has_surface(200));
    EXPECT_EQ(sw_wide_set_target(0), first);  // reselected with its contents
    expect_span(wide_row(0, 0), 32, 36, 0x7C00);
}

TEST_F(SwWideTest, WidthChangeDropsSurfacesMarginChangeKeepsThem) {
    sw_wide_configure(384, 32);
    sw_wide_set_target(0);
    sw_draw_flat_rect(0, 3, 2, 1, 0x001F);
    sw_wide_configure(384, 16);  // same width: kept, target kept, new margin used
    expect_span(wide_row(0, 3), 32, 34, 0x001F);
    sw_draw_flat_rect(0, 4, 2, 1, 0x001F);
    expect_span(wide_row(0, 4), 16, 18, 0x001F);
    sw_wide_configure(400, 32);
    EXPECT_FALSE(has_surface(0));
    ASSERT_NE(sw_wide_set_target(0), nullptr);
    expect_span(wide_row(0, 3), 0, 0, 0);  // zero-filled
    EXPECT_TRUE(has_surface(0));
    sw_renderer_set_scale(2);             // a scale change drops them too
    EXPECT_FALSE(has_surface(0));
    sw_wide_configure(0, 32);
    EXPECT_EQ(sw_wide_width(), 0);
    EXPECT_EQ(sw_wide_set_target(0), nullptr);
}

TEST_F(SwWideTest, ClearsAndMargins) {
    sw_wide_configure(384, 32);
    sw_wide_clear(0, 10, 2, 0x0421);  // created on demand
    expect_span(wide_row(0, 10), 0, 384, 0x0421);
    expect_span(wide_row(0, 12), 0, 0, 0);
    sw_wide_clear_margins(0, 20, 1, 0x7FFF, 3);
    const std::vector<u32> row = wide_row(0, 20);
    for (int x = 0; x < 384; ++x) ASSERT_EQ(row[x], (x < 32 || x >= 352) ? 0xFFFFFFFFu : kBlack) << x;
    sw_wide_clear_margins(0, 21, 1, 0x7FFF, 2);
    expect_span(wide_row(0, 21), 352, 384, 0x7FFF);
    sw_wide_configure(384, 0);
    sw_wide_clear_margins(0, 22, 1, 0x7FFF, 3);  // no margin: nothing
    expect_span(wide_row(0, 22), 0, 0, 0);
}

TEST_F(SwWideTest, ReadBackAndDump) {
    sw_wide_configure(384, 32);
    std::vector<u32> out(384 * 4, 0x12345678u);
    EXPECT_EQ(sw_render_wide_display(out.data(), 384 * 4, 640, 0, 2, 384 * 4), 0);  // never targeted
    for (u32 v : out) ASSERT_EQ(v, 0x12345678u);
    sw_renderer_set_scale(2);
    sw_wide_configure(384, 32);
    sw_wide_set_target(0);
    sw_draw_flat_rect(0, 511, 1, 1, 0x001F);
    const int W = 768, H = 1024;
    std::vector<u32> full(static_cast<size_t>(W) * H);
    int w = 0, h = 0;
    EXPECT_EQ(sw_wide_dump_full(full.data(), W * H - 1, &w, &h, 0), 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(sw_wide_dump_full(full.data(), W * H, &w, &h, 0), W * H);
    EXPECT_EQ(w, W);
    EXPECT_EQ(h, H);
    EXPECT_EQ(full[static_cast<size_t>(1023) * W + 65], argb(0x001F));
    EXPECT_EQ(full[static_cast<size_t>(1023) * W + 66], kBlack);
    // Rows past the bottom are clamped to the last one.
    EXPECT_EQ(sw_render_wide_display(out.data(), W * 4, 0, 511, 1, static_cast<int>(out.size())), W * 2);
    EXPECT_EQ(sw_render_wide_display(full.data(), W * 4, 0, 511, 2, W * H), W * 4);
    EXPECT_EQ(full[static_cast<size_t>(3) * W + 64], argb(0x001F));
    // A buffer sized for the native picture receives only the rows that fit whole.
    std::vector<u32> small(static_cast<size_t>(384) * 3, 0x12345678u);
    EXPECT_EQ(sw_render_wide_display(small.data(), W * 4, 0, 0, 3, static_cast<int>(small.size())), W);
    EXPECT_EQ(sw_render_wide_display(small.data(), W * 4, 0, 0, 3, W - 1), 0);
}

TEST_F(SwWideTest, BackdropStretchAboutTheCentre) {
    sw_wide_configure(384, 32);  // 4:3 width 320, factor 384 / 320 = 1.2
    sw_wide_set_target(0);
    struct Case {
        int on, pct, backdrop, first, end;
    };
    // x 40 and 280 become (x - 160) F + 160: 16 and 304 at 1.2, -20 and 340 at 1.5.
    const Case cases[] = {{1, 0, 1, 48, 336}, {1, 150, 1, 12, 372}, {1, 0, 0, 72, 312}, {0, 0, 1, 72, 312}};
    for (const Case& c : cases) {
        g_ws_bd_stretch_on = c.on;
        g_ws_bd_stretch_pct = c.pct;
        sw_set_backdrop_query(c.backdrop ? backdrop_yes : nullptr);
        sw_wide_clear(0, 0, 512, 0);
        sw_draw_flat_triangle(40, 10, 280, 10, 40, 20, 0x001F);
        expect_span(wide_row(0, 10), c.first, c.end, 0x001F);
        sw_draw_flat_rect(40, 30, 240, 2, 0x03E0);
        expect_span(wide_row(0, 31), c.first, c.end, 0x03E0);
        sw_draw_line(40, 40, 279, 40, 0x7C00);  // lines are never stretched
        expect_span(wide_row(0, 40), 72, 312, 0x7C00);
    }
    // Textured sprites become stretched sprites of the same texture area.
    g_ws_bd_stretch_on = 1;
    g_ws_bd_stretch_pct = 0;
    sw_set_backdrop_query(backdrop_yes);
    for (int u = 0; u < 240; ++u) px(512 + u, 0) = static_cast<u16>(u + 1);
    sw_set_color_modulation(128, 128, 128, 1);
    sw_draw_textured_rect(40, 50, 240, 1, 0, 0, 0, 0, 8 | 2 << 7);
    const std::vector<u32> row = wide_row(0, 50);
    EXPECT_EQ(row[47], kBlack);
    EXPECT_EQ(row[48], argb(1));
    EXPECT_EQ(row[335], argb(240));  // last pixel: u = trunc(287 * 240 / 288) = 239
    EXPECT_EQ(row[336], kBlack);
    // Precise triangles keep their own positions.
    sw_set_precise_triangle(1, 40 << 16, 60 << 16, 280 << 16, 60 << 16, 40 << 16, 70 << 16);
    sw_draw_flat_triangle(40, 60, 280, 60, 40, 70, 0x001F);
    expect_span(wide_row(0, 60), 72, 312, 0x001F);
}

TEST_F(SwWideTest, FullWidthRectanglesReachTheMargins) {
    sw_wide_configure(384, 32);
    sw_wide_set_target(320);
    sw_draw_flat_rect(320, 5, 320, 1, 0x001F);
    expect_span(wide_row(320, 5), 0, 384, 0x001F);
    sw_draw_flat_rect(321, 6, 320, 1, 0x001F);  // starts inside the image: drawn where it is
    expect_span(wide_row(320, 6), 33, 353, 0x001F);
    sw_draw_flat_rect(300, 7, 330, 1, 0x001F);  // ends short of the 4:3 width
    expect_span(wide_row(320, 7), 12, 342, 0x001F);
}

TEST_F(SwWideTest, ViewShiftAndPadsClip) {
    sw_wide_configure(384, 32);
    sw_wide_set_target(0);
    sw_wide_set_view(1, 10, 40, 0);
    sw_draw_flat_rect(0, 5, 16, 1, 0x001F);  // columns 42 .. 57, all right of the pad
    expect_span(wide_row(0, 5), 42, 58, 0x001F);
    sw_draw_flat_rect(-12, 6, 16, 1, 0x001F);  // columns 30 .. 45, cut at 40
    expect_span(wide_row(0, 6), 40, 46, 0x001F);
    sw_wide_set_view(0, 10, 40, 0);  // off: shift and pads are 0
    sw_draw_flat_rect(-12, 7, 16, 1, 0x001F);
    expect_span(wide_row(0, 7), 20, 36, 0x001F);
}

TEST_F(SwWideTest, FeedbackSprite) {
    sw_wide_configure(384, 32);
    sw_wide_set_target(320);
    sw_draw_flat_rect(320, 5, 2, 1, rgb15(10, 20, 30));  // source pixels at columns 32, 33
    sw_wide_set_target(0);
    sw_wide_clear(0, 40, 1, rgb15(1, 1, 1));
    sw_wide_feedback_rect(320, 320, 5, 0, 40, 3, 1, 128, 255, 64, 0, -1);
    const std::vector<u32> row = wide_row(0, 40);
    EXPECT_EQ(row[32], argb(rgb15(10, 31, 15)));  // modulated: 20 * 31 >> 4 = 38 is clamped to 31
    EXPECT_EQ(row[33], argb(rgb15(10, 31, 15)));
    EXPECT_EQ(row[34], argb(rgb15(1, 1, 1)));     // a zero source pixel is skipped
    // Additive, raw; the previous semi-transparency state comes back afterwards.
    sw_wide_feedback_rect(320, 320, 5, 0, 40, 1, 1, 0, 0, 0, 1, 1);
    EXPECT_EQ(wide_row(0, 40)[32], argb(rgb15(20, 31, 31)));
    px(0, 41) = rgb15(5, 5, 5);
    sw_draw_flat_rect(0, 41, 1, 1, rgb15(1, 1, 1));
    EXPECT_EQ(px(0, 41), rgb15(1, 1, 1));
    // A source equal to the current target draws nothing.
    sw_wide_set_target(320);
    sw_wide_feedback_rect(320, 320, 5, 2, 5, 2, 1, 128, 128, 128, 1, -1);
    expect_span(wide_row(320, 5), 32, 34, rgb15(10, 20, 30));
}

TEST_F(SwWideTest, OneCallDrawsIntoAllThreeTargets) {
    sw_renderer_set_scale(2);
    sw_wide_configure(384, 32);
    sw_wide_set_target(0);
    sw_draw_flat_triangle(0, 0, 4, 0, 0, 4, 0x001F);
    EXPECT_EQ(px(3, 0), 0x001F);
    EXPECT_EQ(hires_px(7, 0), argb(0x001F));
    expect_span(wide_row(0, 0), 64, 72, 0x001F);
}

}  // namespace
