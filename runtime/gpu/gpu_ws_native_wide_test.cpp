// Native-wide presentation: the wide surfaces' width and target, the HUD shift to the wide
// edges and the stretch of full-screen backdrops, through GP0 packets.
#include <vector>

#include "runtime/gpu/gpu_ws_tags.h"
#include "runtime/gpu/test/gpu_ws_packet_util.h"
#include "runtime/gpu/test/gpu_ws_test_util.h"
#include "runtime/gte/pgxp.h"

namespace {

class WsNativeWide : public WsTest {
protected:
    void SetUp() override {
        WsTest::SetUp();
        gpu_ws_set_full_2d(1);  // every frame is gameplay
    }
    static void wide(int num, int den) { gpu_ws_configure(num, den, 0, 0, 2); }
};

TEST_F(WsNativeWide, SurfacesFollowTheAspect) {
    wide(4, 3);
    EXPECT_EQ(ws_nw_configured_offset(), 0);
    const GrRecord* c = gpu_record_last(kGrWideConfigure);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->a[0], 320);
    EXPECT_EQ(c->a[1], 0);

    struct Case {
        int num, den, W, offset;
    } cases[] = {{16, 9, 320, 53}, {21, 9, 320, 120}, {16, 9, 256, 43}};
    for (const Case& k : cases) {
        if (k.W == 256) {
            gpu_write_gp1(0x08000000u);
            gpu_write_gp1(0x06000000u | (0x260u + 256 * 10) << 12 | 0x260u);
        }
        wide(k.num, k.den);
        EXPECT_EQ(ws_nw_configured_offset(), k.offset) << k.num << ":" << k.den << " W " << k.W;
        c = gpu_record_last(kGrWideConfigure);
        EXPECT_EQ(c->a[0], k.W + 2 * k.offset);
        EXPECT_EQ(c->a[1], k.offset);
        EXPECT_EQ(ws_nw_present_width(), k.W + 2 * k.offset);
    }

    // The draw area over the displayed frame buffer is the wide target.
    display_320x240();
    wide(16, 9);
    gpu_record_clear();
    draw_area(0, 0, 319, 239);
    const GrRecord* t = gpu_record_last(kGrWideSetTarget);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->a[0], 0);
    draw_area(512, 256, 831, 495);  // off screen
    EXPECT_GT(gpu_record_count(kGrWideDisableTarget), 0);

    // Leaving native-wide releases the target and the view.
    gpu_record_clear();
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(gpu_record_count(kGrWideDisableTarget), 1);
    EXPECT_EQ(gpu_record_count(kGrWideSetView), 1);
}

TEST_F(WsNativeWide, HudSpritesMoveToTheWideEdges) {
    wide(16, 9);
    gpu_ws_set_nw_hud_corners(1);
    draw_area(0, 0, 319, 239);
    struct Case {
        int x, shift;  // 16 x 16 sprite at x: centre x + 8
    } cases[] = {{45, -53}, {206, 53}, {152, 0}, {0, -53}, {304, 53}};
    for (const Case& k : cases) {
        gpu_record_clear();
        gp0({0x7C808080u, 100u << 16 | static_cast<u32>(k.x), 0});  // 16 x 16 textured sprite
        const GrRecord* r = gpu_record_last(kGrDrawTexturedRect);
        ASSERT_NE(r, nullptr) << k.x;
        EXPECT_EQ(r->a[0], k.x + k.shift) << "sprite at " << k.x;
    }
    // Without the corner switch the HUD stays put.
    gpu_ws_set_nw_hud_corners(0);
    gpu_record_clear();
    gp0({0x7C808080u, 100u << 16 | 45u, 0});
    EXPECT_EQ(gpu_record_last(kGrDrawTexturedRect)->a[0], 45);
    EXPECT_EQ(ws_nw_hud_shift(45, 16), 0);
    // A packet in the left HUD range takes the corner rule anyway (only with a source address).
    gpu_ws_set_nw_left_hud_packet_range(0x80020000u, 0x80021000u);
    gp0_cmd_source_addr = 0x00020100u;
    EXPECT_EQ(ws_nw_hud_shift(45, 16), -53);
    gp0_cmd_source_addr = kGpuNoSource;
    gpu_ws_set_nw_left_hud_packet_range(0, 0);
    // At 4:3 nothing moves.
    gpu_ws_set_nw_hud_corners(1);
    gpu_ws_configure(4, 3, 0, 0, 2);
    EXPECT_EQ(ws_nw_hud_shift(45, 16), 0);
}

TEST_F(WsNativeWide, FullScreenBackdropQuadsStretch) {
    wide(16, 9);
    gpu_ws_set_nw_backdrop(1);
    struct Case {
        int x0, x1, y1;
        int out0, out1;  // stretched x of the left and right corners
    } cases[] = {
        {0, 320, 240, -53, 373},   // full screen: into both margins
        {24, 296, 240, -21, 341},  // 24 inside still counts
        {25, 320, 240, 25, 320},   // 25 inside: not a backdrop
        {0, 320, 63, 0, 320},      // too short
    };
    for (const Case& k : cases) {
        int x[4] = {k.x0, k.x1, k.x0, k.x1}, y[4] = {0, 0, k.y1, k.y1};
        ws_nw_backdrop_stretch_quad(x, y);
        EXPECT_EQ(x[0], k.out0) << k.x0 << ".." << k.x1;
        EXPECT_EQ(x[1], k.out1) << k.x0 << ".." << k.x1;
        EXPECT_EQ(x[2], k.out0);
    }
    // A vertex off the corners (a rotated quad) is left alone.
    int x[4] = {0, 320, 160, 320}, y[4] = {0, 0, 240, 240};
    ws_nw_backdrop_stretch_quad(x, y);
    EXPECT_EQ(x[0], 0);
    gpu_ws_set_nw_backdrop(0);
    int x2[4] = {0, 320, 0, 320}, y2[4] = {0, 0, 240, 240};
    ws_nw_backdrop_stretch_quad(x2, y2);
    EXPECT_EQ(x2[1], 320) << "switch off";
}

TEST_F(WsNativeWide, TaggedRepeatsFillTheMarginsOfAFullWidthArea) {
    wide(16, 9);
    draw_area(0, 0, 319, 239);
    put_packet(0x1000, {0x64808080u, xy(0, 50), 0, 8u << 16 | 32u});  // 32 x 8 strip at x 0
    gpu_ws_tag_repeat_rect(0x1000, 32);
    gpu_record_clear();
    send_packet(0x1000);
    std::vector<std::pair<i64, i64>> segs;
    for (const GrRecord& r : gpu_record_calls())
        if (r.slot == kGrDrawTexturedRect) segs.push_back({r.a[0], r.a[2]});
    const std::vector<std::pair<i64, i64>> want = {{0, 32}, {-53, 21}, {-32, 32}, {320, 32}, {352, 21}};
    EXPECT_EQ(segs, want);
    EXPECT_EQ(gpu_record_last(kGrDrawTexturedRect)->a[4], 0) << "u of the right copy";

    // A draw area narrower than the display: the strip alone.
    draw_area(0, 0, 255, 239);
    gpu_ws_tag_repeat_rect(0x1000, 32);
    gpu_record_clear();
    send_packet(0x1000);
    EXPECT_EQ(gpu_record_count(kGrDrawTexturedRect), 1);
}

TEST_F(WsNativeWide, RadialMasksAndRevealEdges) {
    wide(16, 9);
    draw_area(0, 0, 319, 239);
    put_packet(0x2000, {0x28FFFFFFu, xy(150, 110), xy(170, 110), xy(150, 130), xy(170, 130)});
    gpu_ws_tag_radial_screen_mask_quad(0x2000, 2.0f);
    gpu_record_clear();
    send_packet(0x2000);
    const GrRecord* t = nullptr;
    for (const GrRecord& r : gpu_record_calls())
        if (r.slot == kGrDrawFlatTriangle && !t) t = &r;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->a[0], 140);
    EXPECT_EQ(t->a[1], 100);
    EXPECT_EQ(t->a[2], 180);

    // A left edge quad at the display's left edge also fills the left margin.
    put_packet(0x2100, {0x28FFFFFFu, xy(0, 0), xy(40, 0), xy(0, 100), xy(40, 100)});
    gpu_ws_tag_reveal_edge_quad(0x2100, 1);
    gpu_record_clear();
    send_packet(0x2100);
    const GrRecord* f = gpu_record_last(kGrDrawFlatRect);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->a[0], -53);
    EXPECT_EQ(f->a[2], 53);
    next_frame(3);  // the tag has run out
    gpu_record_clear();
    send_packet(0x2100);
    EXPECT_EQ(gpu_record_count(kGrDrawFlatRect), 0);
}

TEST_F(WsNativeWide, RoleTaggedHudMovesWithoutTheCornerRule) {
    wide(16, 9);
    draw_area(0, 0, 319, 239);
    put_packet(0x3000, {0x7C808080u, xy(100, 20), 0});
    gpu_ws_tag_hud_primitive(0x3000, 1);
    gpu_record_clear();
    send_packet(0x3000);
    EXPECT_EQ(gpu_record_last(kGrDrawTexturedRect)->a[0], 153);
    // An explicit HUD anchor moves by the offset too.
    put_packet(0x3100, {0x7C808080u, xy(100, 20), 0});
    gpu_ws_tag_hud_prim(0x3100, -1);
    gpu_record_clear();
    send_packet(0x3100);
    EXPECT_EQ(gpu_record_last(kGrDrawTexturedRect)->a[0], 47);
}

struct Projected {
    int calls = 0;
    GpuProjectedVertex v[3];
};
Projected s_projected;

void record_projected(const GpuProjectedVertex v[3], u32, u32, u32, int, int, int) {
    ++s_projected.calls;
    for (int i = 0; i < 3; ++i) s_projected.v[i] = v[i];
}

TEST_F(WsNativeWide, ClampedTexturedPolygonsAreRedrawnProjected) {
    wide(16, 9);
    draw_area(0, 0, 319, 239);
    gr_set_backend_table(&GPU_RECORD_BACKEND, 1);
    g_gpu_precision_renderer.draw_projected_triangle = record_projected;
    pgxp_set_enabled(1);
    psx_mod_set_native_wide_projection_correction(1);
    s_projected = Projected{};

    const u32 base = 0x4000;
    const int vx[3] = {1023, 100, 50}, vy[3] = {10, 10, 80};
    put_packet(base, {0x24808080u, xy(vx[0], vy[0]), 0, xy(vx[1], vy[1]), 0, xy(vx[2], vy[2]), 0});
    for (int i = 0; i < 3; ++i) {
        const u32 word = xy(vx[i], vy[i]);
        pgxp_gte_push_sxy(vx[i] << 16, vy[i] << 16, 100, word);
        const float proj[4] = {static_cast<float>(vx[i] + 60), static_cast<float>(vy[i]), 1.0f, 0.5f};
        pgxp_gte_set_projection(proj);
        pgxp_store_gte_reg(base + 8 + 8 * static_cast<u32>(i), 14);
    }
    gpu_record_clear();
    send_packet(base);
    EXPECT_EQ(s_projected.calls, 1);
    EXPECT_DOUBLE_EQ(s_projected.v[0].x, 1083.0);
    EXPECT_EQ(gpu_record_count(kGrDrawTexturedTriangle), 0) << "not drawn a second time";

    // With the correction off the polygon takes the normal path.
    s_projected = Projected{};
    psx_mod_set_native_wide_projection_correction(0);
    gpu_record_clear();
    send_packet(base);
    EXPECT_EQ(s_projected.calls, 0);
    EXPECT_EQ(gpu_record_count(kGrDrawTexturedTriangle), 1);

    g_gpu_precision_renderer.draw_projected_triangle = nullptr;
    pgxp_invalidate_all();
    pgxp_set_enabled(0);
    gr_set_backend_table(&GPU_RECORD_BACKEND);
}

// A tagged textured edge quad fills the margins it touches with its first texel, as a flat one
// does with its colour; one covering the whole display has no margins of its own to fill.
TEST_F(WsNativeWide, TexturedEdgeQuadsFillTheMarginsWithTheirFirstTexel) {
    wide(16, 9);
    draw_area(0, 0, 319, 239);
    struct Case {
        int y1;
        int strips;
    } const cases[] = {{100, 2}, {240, 0}};
    u32 addr = 0x2200;
    for (const Case& c : cases) {
        const u32 uv = 0x00000305u;  // every vertex samples texel (5, 3)
        put_packet(addr, {0x2C808080u, xy(0, 0), uv, xy(320, 0), uv, xy(0, c.y1), uv, xy(320, c.y1), uv});
        gpu_ws_tag_reveal_edge_quad(addr, 3);
        gpu_record_clear();
        send_packet(addr);
        std::vector<std::vector<i64>> strips;
        for (const GrRecord& r : gpu_record_calls())
            if (r.slot == kGrDrawTexturedRectScaled) strips.push_back({r.a[0], r.a[2], r.a[4], r.a[5], r.a[6], r.a[7]});
        ASSERT_EQ(static_cast<int>(strips.size()), c.strips) << "quad 320 x " << c.y1;
        if (c.strips) {
            EXPECT_EQ(strips[0], (std::vector<i64>{-53, 53, 5, 3, 6, 4}));
            EXPECT_EQ(strips[1], (std::vector<i64>{320, 53, 5, 3, 6, 4}));
        }
        addr += 0x40;
    }
}

// A tagged screen mask that touches a display edge reaches into that margin with a flat strip;
// without the tag the same quad draws no strip.
TEST_F(WsNativeWide, TaggedScreenMasksFillTheMarginsTheyTouch) {
    wide(16, 9);
    draw_area(0, 0, 319, 239);
    struct Case {
        int x0, x1;
        bool tag;
        std::vector<std::pair<i64, i64>> strips;  // x and width of each flat strip
    } const cases[] = {
        {0, 40, true, {{-53, 53}}},
        {280, 320, true, {{320, 53}}},
        {0, 320, true, {{-53, 53}, {320, 53}}},  // full width, 100 high: both margins
        {100, 140, true, {}},                    // touches no edge
        {0, 40, false, {}},
    };
    u32 addr = 0x2400;
    for (const Case& c : cases) {
        put_packet(addr, {0x28000000u, xy(c.x0, 0), xy(c.x1, 0), xy(c.x0, 100), xy(c.x1, 100)});
        if (c.tag) gpu_ws_tag_screen_mask_quad(addr);
        gpu_record_clear();
        send_packet(addr);
        std::vector<std::pair<i64, i64>> strips;
        for (const GrRecord& r : gpu_record_calls())
            if (r.slot == kGrDrawFlatRect) strips.push_back({r.a[0], r.a[2]});
        EXPECT_EQ(strips, c.strips) << c.x0 << ".." << c.x1 << (c.tag ? " tagged" : "");
        EXPECT_EQ(gpu_record_count(kGrDrawFlatTriangle), 2) << "the mask itself";
        addr += 0x40;
    }
}

// A rectangle tagged for reveal clearing clears both margins of the wide surface over its rows,
// within the drawing area; an untagged one clears nothing.
TEST_F(WsNativeWide, RevealClearRectanglesClearTheMarginsOverTheirRows) {
    wide(16, 9);
    draw_area(0, 0, 319, 239);
    struct Case {
        int y, h;
        bool tag;
        int top, rows;  // rows 0: no clear
    } const cases[] = {{50, 20, true, 50, 20}, {230, 20, true, 230, 10}, {50, 20, false, 0, 0}};
    u32 addr = 0x2800;
    for (const Case& c : cases) {
        put_packet(addr, {0x64808080u, xy(10, c.y), 0, static_cast<u32>(c.h) << 16 | 16u});
        if (c.tag) gpu_ws_tag_black_reveal_rect(addr);
        gpu_record_clear();
        send_packet(addr);
        const GrRecord* m = gpu_record_last(kGrWideClearMargins);
        if (c.rows == 0) {
            EXPECT_EQ(m, nullptr) << c.y;
        } else {
            ASSERT_NE(m, nullptr) << c.y;
            EXPECT_EQ(m->a[0], 0);  // the displayed buffer's surface
            EXPECT_EQ(m->a[1], c.top);
            EXPECT_EQ(m->a[2], c.rows);
            EXPECT_EQ(m->a[3], 0);
            EXPECT_EQ(m->a[4], 3);
        }
        EXPECT_EQ(gpu_record_count(kGrDrawTexturedRect), 1) << "the rectangle itself";
        addr += 0x40;
    }
}

// A tagged screen-copy effect over the whole display width replays its margin parts from the
// wide surface of the buffer it samples; one sampling outside a displayed buffer does not.
TEST_F(WsNativeWide, FeedbackRectanglesReplayTheirMarginsFromTheWideSurface) {
    wide(16, 9);
    draw_area(0, 0, 319, 239);
    gp0({0xE1000000u | 2u << 7});  // 15-bit page at x 0
    struct Case {
        int x, w, u;
        bool tag;
        std::vector<std::vector<i64>> pieces;  // source x, destination x
    } const cases[] = {
        {0, 256, 0, true, {{-53, -53}}},
        {64, 256, 64, true, {{64 + 256, 320}}},
        {0, 320, 0, true, {{-53, -53}, {320, 320}}},
        {0, 320, 0, false, {}},
    };
    u32 addr = 0x2C00;
    for (const Case& c : cases) {
        put_packet(addr, {0x66804020u, xy(c.x, 20), 5u << 8 | static_cast<u32>(c.u),
                          40u << 16 | static_cast<u32>(c.w)});
        if (c.tag) gpu_ws_tag_feedback_rect(addr);
        gpu_record_clear();
        send_packet(addr);
        std::vector<std::vector<i64>> pieces;
        for (const GrRecord& r : gpu_record_calls()) {
            if (r.slot != kGrWideFeedbackRect) continue;
            pieces.push_back({r.a[1], r.a[3]});
            EXPECT_EQ(r.a[0], 0);                                 // source surface
            EXPECT_EQ(r.a[2], 5);                                 // source y
            EXPECT_EQ(r.a[4], 20);                                // destination y
            EXPECT_EQ(r.a[5], 53);                                // width: the offset
            EXPECT_EQ(r.a[6], 40);
            EXPECT_EQ((std::vector<i64>{r.a[7], r.a[8], r.a[9]}), (std::vector<i64>{0x20, 0x40, 0x80}));
            EXPECT_EQ(r.a[10], 0);                                // modulated
            EXPECT_EQ(r.a[11], 0) << "semi-transparent: mode 0";
        }
        EXPECT_EQ(pieces, c.pieces) << c.x << " " << c.w << (c.tag ? " tagged" : "");
        addr += 0x40;
    }
}

// A triangle wider than 1,023 pixels only because the GTE clamped a screen x to -1024 is kept
// while native-wide projection correction runs on OpenGL and every vertex's shadow agrees.
TEST_F(WsNativeWide, TrianglesTooWideOnlyByTheClampAreKept) {
    wide(16, 9);
    draw_area(0, 0, 319, 239);
    pgxp_set_enabled(1);
    const u32 base = 0x5000;
    const int vx[3] = {-1024, 100, 50}, vy[3] = {10, 10, 80};
    put_packet(base, {0x20FFFFFFu, xy(vx[0], vy[0]), xy(vx[1], vy[1]), xy(vx[2], vy[2])});
    const struct Case {
        const char* what;
        int correction, backend;
        double x1;  // precise x of the second vertex
        int drawn;
    } cases[] = {
        {"every shadow agrees", 1, 1, 100.25, 1},
        {"a vertex's shadow disagrees", 1, 1, 150.0, 0},
        {"correction off", 0, 1, 100.25, 0},
        {"software back end", 1, 0, 100.25, 0},
    };
    for (const Case& c : cases) {
        gr_set_backend_table(&GPU_RECORD_BACKEND, c.backend);
        psx_mod_set_native_wide_projection_correction(c.correction);
        const double px[3] = {-1100.0, c.x1, 50.5};
        for (int i = 0; i < 3; ++i) {
            pgxp_gte_push_sxy(static_cast<i32>(px[i] * 65536.0), vy[i] << 16, 100, xy(vx[i], vy[i]));
            pgxp_store_gte_reg(base + 8 + 4 * static_cast<u32>(i), 14);
        }
        gpu_record_clear();
        send_packet(base);
        EXPECT_EQ(gpu_record_count(kGrDrawFlatTriangle), c.drawn) << c.what;
    }
    psx_mod_set_native_wide_projection_correction(0);
    pgxp_invalidate_all();
    pgxp_set_enabled(0);
    gr_set_backend_table(&GPU_RECORD_BACKEND);
}

}  // namespace
