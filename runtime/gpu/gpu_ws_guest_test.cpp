// A guest frame under widescreen: the GPU test scene sent by DMA with 16:9 native-wide
// configured, read back through the debug snapshot.
#include "runtime/devices/test/device_guest_test_util.h"
#include "runtime/gpu/gpu_sw_renderer.h"
#include "runtime/gpu/test/gpu_ws_test_util.h"

using namespace device_guest;

namespace {

class WsGuest : public GuestMachine {
protected:
    static constexpr u32 kState = 0x801FFF00u;  // above the program: a state word it never writes
    void SetUp() override {
        GuestMachine::SetUp();
        sw_renderer_set_scale(1);
        sw_wide_configure(0, 0);
        ws_reset_all_for_tests();
    }
    void TearDown() override {
        ws_reset_all_for_tests();
        GuestMachine::TearDown();
    }
};

TEST_F(WsGuest, NativeWideFrameReportsMarginGameplayAndDecision) {
    gpu_ws_configure(16, 9, 0, 0, 2);
    const u32 playing = 2;
    gpu_ws_set_gameplay_state_gate(kState, &playing, 1);
    gpu_ws_set_full_2d(1);
    psx_write_word(kState, 1);
    ASSERT_EQ(run_program(HALCYNE_GUEST_GPU_SCENE_EXE), 0u);

    // The program reset the GPU: a 256-wide display, so 43 extra pixels a side.
    GpuWsDebug d;
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.mode, 2);
    EXPECT_EQ(d.configured, 0) << "native-wide does not squash";
    EXPECT_EQ(d.x_margin, 43);
    EXPECT_EQ(d.activation_margin, 43);
    EXPECT_EQ(d.game_mode, 0) << "the state word says menu";
    EXPECT_EQ(d.present_native_43, 1);
    EXPECT_EQ(d.nw_extra, 0);

    psx_write_word(kState, 2);
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.game_mode, 1);
    EXPECT_EQ(d.present_native_43, 0);
    EXPECT_EQ(d.nw_extra, 86);
    EXPECT_EQ(d.view_left, 43);
    EXPECT_EQ(d.view_right, 43);
}

}  // namespace
