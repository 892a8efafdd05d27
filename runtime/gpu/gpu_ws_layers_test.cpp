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
