// Background layers: the host arena, the per-packet view and the streamer hooks.
#include "runtime/gpu/gpu_ws_layers.h"
#include "runtime/gpu/test/gpu_ws_packet_util.h"
#include "runtime/gpu/test/gpu_ws_test_util.h"

namespace {

class WsLayers : public WsTest {
protected:
    void SetUp() override {
        WsTest::SetUp();
        gpu_ws_set_full_2d(1);
        draw_area(0, 0, 319, 239);
    }
    void TearDown() override {
        gpu_ws_bg2d_set_host_arena(0, 0);
        gp0_cmd_source_addr = kGpuNoSource;
        WsTest::TearDown();
    }
};

TEST_F(WsLayers, WithoutAnArenaEveryPacketTakesTheCurrentView) {
    gpu_ws_configure(16, 9, 0, 0, 2);
    gp0_cmd_source_addr = 0x7004;
    EXPECT_EQ(ws_bg2d_host_packet(), 0u);
    WsView v, c;
    ws_view_packet(&v);
    ws_view_current(&c);
    EXPECT_EQ(v.left, c.left);
    EXPECT_EQ(v.right, c.right);
    EXPECT_EQ(v.left, 53);
    EXPECT_EQ(v.shift, 0);
}

TEST_F(WsLayers, HostArenaSizesAndRecords) {
    EXPECT_EQ(gpu_ws_bg2d_set_host_arena(0x80070010u, 64), 0u) << "base not 32-byte aligned";
    EXPECT_EQ(gpu_ws_bg2d_set_host_arena(0x80070000u, 31), 0u) << "smaller than one record";
    EXPECT_EQ(gpu_ws_bg2d_set_host_arena(0x80070000u, 64), 64u);
    EXPECT_EQ(g_bg2d_host_base, 0x00070000u);

    // A record at the second slot: packet at +4, marker M + 1 at +28, x 10, pads 3 and 5.
    const u32 rec = 0x70020;
    psx_write_word(rec + 28, g_bg2d_host_marker2 | 0x80000000u);
    psx_write_word(rec + 16, 0xFFFFu & static_cast<u32>(10));
    psx_write_word(rec + 20, 3);
    psx_write_word(rec + 24, 5);
    gp0_cmd_source_addr = rec + 4;
    EXPECT_EQ(ws_bg2d_host_packet(), rec);
    gpu_ws_configure(16, 9, 0, 0, 2);
    WsView v;
    ws_view_packet(&v);
    EXPECT_EQ(v.left, 10 + 53 - 3);
    EXPECT_EQ(v.right, 106 - v.left - 3 - 5);
    EXPECT_EQ(v.shift, 10);
    gp0_cmd_source_addr = rec + 8;  // not at a record boundary
    EXPECT_EQ(ws_bg2d_host_packet(), 0u);
}

TEST_F(WsLayers, StreamerHooksWidenByTheView) {
    gpu_ws_configure(16, 9, 0, 0, 2);
    gpu_ws_quorl_set_freshfix(0);
    EXPECT_EQ(psx_ws_bg2d_cols(21), 29) << "21 + ceil(53 / 16) + ceil(53 / 16)";
    EXPECT_EQ(psx_ws_bg2d_startx(100), 36) << "left 53 rounded up to 64";
    EXPECT_EQ(psx_ws_bg2d_stream_right(100), 164);
    EXPECT_EQ(psx_ws_bg2d_startcol(2, 63), (2 - 4) & 63);
    EXPECT_EQ(psx_ws_bg2d_undercap(999, 10), 1) << "the widened cap";
    EXPECT_EQ(psx_ws_quorl_bg_bufbase(0x1234u), 0x1234u);
    // Off native-wide the hooks answer their input.
    gpu_ws_configure(16, 9, 0, 0, 1);
    EXPECT_EQ(psx_ws_bg2d_cols(21), 21);
    EXPECT_EQ(psx_ws_bg2d_startx(100), 100);
    EXPECT_EQ(psx_ws_bg2d_undercap(999, 10), 0);
    gpu_ws_quorl_set_freshfix(1);
}

}  // namespace

namespace {

// A flat 16 x 16 rectangle at (10, 10), from guest address `source`.
void flat_rect_from(u32 source) {
    gpu_set_gp0_source(source);
    gpu_write_gp0(0x78FFFFFFu);
    gpu_set_gp0_source(source + 4);
    gpu_write_gp0(0x000A000Au);
}

}  // namespace

TEST_F(WsLayers, EachCommandHandsTheRendererItsView) {
    gpu_ws_configure(16, 9, 0, 0, 2);
    // No view configured: commands leave the renderer's view alone.
    gpu_record_clear();
    flat_rect_from(0x80020000u);
    EXPECT_EQ(gpu_record_count(kGrWideSetView), 0);

    // A manual view: its shift, no padding; a command of the left-HUD packet range is centred.
    gpu_ws_set_manual_view_anchor(1, -20);
    gpu_ws_set_nw_left_hud_packet_range(0x00030000u, 0x00030100u);
    struct Case {
        u32 source;
        i64 shift;
    };
    for (const Case& c : {Case{0x80020000u, -20}, Case{0x80030010u, 0}, Case{0x80030100u, -20}}) {
        gpu_record_clear();
        flat_rect_from(c.source);
        const GrRecord* r = gpu_record_last(kGrWideSetView);
        ASSERT_NE(r, nullptr) << std::hex << c.source;
        EXPECT_EQ(r->a[0], 1) << std::hex << c.source;
        EXPECT_EQ(r->a[1], c.shift) << std::hex << c.source;
        EXPECT_EQ(r->a[2], 0);
        EXPECT_EQ(r->a[3], 0);
        EXPECT_EQ(gpu_record_count(kGrWideClearMargins), 0) << "no padding, nothing to clear";
    }
    gpu_ws_set_nw_left_hud_packet_range(0, 0);
    gpu_ws_set_manual_view_anchor(0, 0);

    // A camera view with padding: the first primitive into a displayed buffer at a drawing-area
    // top clears that buffer's margins from the top down, once a frame.
    const u32 cam = 0x80010100u, mn = 0x80010102u, mx = 0x80010104u, act = 0x80010106u;
    gpu_ws_set_view_anchor(cam, mn, mx, act);
    psx_write_half(mn, 100);
    psx_write_half(mx, 150);
    psx_write_byte(act, 1);
    psx_write_half(cam, 120);
    ws_view_sample();
    draw_area(0, 16, 319, 239);
    gpu_record_clear();
    flat_rect_from(0x80020000u);
    flat_rect_from(0x80020008u);
    ASSERT_EQ(gpu_record_count(kGrWideClearMargins), 1);
    const GrRecord* clear = gpu_record_last(kGrWideClearMargins);
    EXPECT_EQ(clear->a[0], 0);
    EXPECT_EQ(clear->a[1], 16);
    EXPECT_EQ(clear->a[2], 224);
    EXPECT_EQ(clear->a[4], 3);
    const GrRecord* view = gpu_record_last(kGrWideSetView);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->a[1], -5);  // left 20 + pad 28 - 53
    EXPECT_EQ(view->a[2], 28);
    EXPECT_EQ(view->a[3], 28);
    next_frame();
    ws_view_sample();
    gpu_record_clear();
    flat_rect_from(0x80020000u);
    EXPECT_EQ(gpu_record_count(kGrWideClearMargins), 1) << "a new frame clears again";
    gpu_ws_set_view_anchor(0, 0, 0, 0);
}

// A 16 x 16 textured host sprite is drawn without transforms, but one wholly outside the
// drawing area is dropped before the renderer.
TEST_F(WsLayers, HostSpritesOutsideTheDrawingAreaAreDropped) {
    const u32 rec = 0x70000;
    psx_write_word(rec + 28, g_bg2d_host_marker2);
    psx_write_word(rec + 16, 0);  // no texture bank
    gpu_ws_bg2d_set_host_arena(0x80070000u, 64);
    const struct Case {
        u32 pos;
        int drawn;
    } cases[] = {{0x00200040u, 1}, {0x00200810u, 0}, {0x01200040u, 0}};
    for (const Case& c : cases) {
        gpu_record_clear();
        gpu_set_gp0_source(0x80000000u | (rec + 4));
        gpu_write_gp0(0x7C808080u);
        gpu_write_gp0(c.pos);
        gpu_write_gp0(0);
        gpu_set_gp0_source(kGpuNoSource);
        EXPECT_EQ(gpu_record_count(kGrDrawTexturedRect), c.drawn) << std::hex << c.pos;
    }
}

TEST_F(WsLayers, HostPacketVerticesKeepTheirFullX) {
    // A 16 x 16 flat sprite at x 0x0810: 16 as the console's 11 bits, 2,064 as a host packet's
    // full 16 bits.
    const u32 rec = 0x70000;
    psx_write_word(rec + 28, g_bg2d_host_marker2);
    auto sprite_x = [](u32 source) {
        gpu_record_clear();
        gpu_set_gp0_source(source);
        gpu_write_gp0(0x78FFFFFFu);
        gpu_set_gp0_source(source + 4);
        gpu_write_gp0(0x00200810u);
        const GrRecord* r = gpu_record_last(kGrDrawFlatRect);
        return r ? r->a[0] : -99999;
    };
    EXPECT_EQ(sprite_x(0x80000000u | (rec + 4)), 16) << "no host area configured";
    gpu_ws_bg2d_set_host_arena(0x80070000u, 64);
    EXPECT_EQ(sprite_x(0x80000000u | (rec + 4)), 2064);
    EXPECT_EQ(sprite_x(0x80000000u | (rec + 8)), 16) << "not at a record boundary";
    EXPECT_EQ(sprite_x(0x80020000u), 16) << "outside the arena";
}
