// Native-wide presentation: the wide surfaces' width and target, the HUD shift to the wide
// edges and the stretch of full-screen backdrops, through GP0 packets.
#include "runtime/gpu/test/gpu_ws_test_util.h"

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

}  // namespace
